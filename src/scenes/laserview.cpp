#include "scenes/laserview.h"

#include "config/localconfig.h"
#include "scenes/staticmethods.h"

#include <QPainter>

#include <algorithm>

double LaserView::dotDiameter(double height, qint64 scale) { return std::max(height * diameterFactor(scale) * 0.2, 10.0); }

QRectF LaserView::dotRect(QPointF centre, double height, qint64 scale)
{
    const double d = dotDiameter(height, scale);
    return {centre.x() - d / 2, centre.y() - d / 2, d, d};
}

void LaserView::viewDidLoad()
{
    scale_ = services_.config->scaleLevelLaser();
    gray_ = services_.config->grayLevelSpotlight();
    color_ = StaticMethods::laserNSColor(services_.config->laserColor());
    SceneEffectView::viewDidLoad();
}

void LaserView::updateScale(qint64 level)
{
    scale_ = level;
    const QRectF next = dotRect(spotInView(), height(), scale_);
    updateBetween(dot_, next);
    dot_ = next;
}

void LaserView::updateColor(const QColor& color)
{
    color_ = color;
    updateBetween(dot_, dot_);
}

void LaserView::sceneOpen(qint64)
{
    scale_ = services_.config->scaleLevelLaser();
    gray_ = services_.config->grayLevelSpotlight();
    dot_ = dotRect(spotInView(), height(), scale_);
    updateColor(StaticMethods::laserNSColor(services_.config->laserColor()));
    update();
}

void LaserView::sceneRefresh()
{
    const QRectF next = dotRect(spotInView(), height(), scale_);
    updateBetween(dot_, next);
    dot_ = next;
    applyBlankCursor(false);
}

void LaserView::paint(QPainter& painter, const QRect& dirty)
{
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(dirty, Qt::transparent);
    if (!dot_.intersects(QRectF(dirty)))
        return;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QColor fill = color_;
    fill.setAlphaF(0.9f);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(dot_);
}
