/*
 * Draws the laser dot in color_ with alpha 0.9. Its position comes from spotInView and its size
 * from the height and scale_. sceneRefresh and updateScale move dot_ and repaint only the old and
 * new dot areas through updateBetween. paint clears the dirty area and copies a cached sprite of
 * the dot.
 */
#include "scenes/laserview.h"

#include "config/localconfig.h"
#include "scenes/staticmethods.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

// The 10-point floor keeps the dot visible however small the view or the scale factor.
double LaserView::dotDiameter(double height, qint64 scale) { return std::max(height * diameterFactor(scale) * 0.2, 10.0); }

QRectF LaserView::dotRect(QPointF centre, double height, qint64 scale)
{
    const double d = dotDiameter(height, scale);
    return {centre.x() - d / 2, centre.y() - d / 2, d, d};
}

void LaserView::reset()
{
    scale_ = services_.config->scaleLevelLaser();
    gray_ = services_.config->grayLevelSpotlight();
    color_ = StaticMethods::laserColor(services_.config->laserColor());
    SceneEffectView::reset();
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
    updateColor(StaticMethods::laserColor(services_.config->laserColor()));
    invalidate();
}

void LaserView::sceneRefresh()
{
    const QRectF next = dotRect(spotInView(), height(), scale_);
    updateBetween(dot_, next);
    dot_ = next;
    applyBlankCursor(false);
}

const QImage& LaserView::sprite(qreal dpr)
{
    QColor fill = color_;
    fill.setAlphaF(0.9f);
    const double d = dot_.width();
    // The sprite has one device pixel of margin on each side so the antialiased edge is not cut.
    // For example, d = 20 at ratio 1.5 gives ceil(30) + 2 = 32 pixels.
    const int side = static_cast<int>(std::ceil(d * dpr)) + 2;
    // The sprite is redrawn only when its pixel size, pixel ratio or colour has changed.
    if (sprite_.width() != side || sprite_.devicePixelRatio() != dpr || spriteColor_ != fill) {
        sprite_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        sprite_.fill(Qt::transparent);
        sprite_.setDevicePixelRatio(dpr);
        spriteColor_ = fill;
        QPainter p(&sprite_);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(1 / dpr, 1 / dpr, d, d));
    }
    return sprite_;
}

void LaserView::paint(QPainter& painter, const QRect& dirty)
{
    // Source mode writes real transparency, so the previous dot's pixels are erased rather than
    // blended over.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(dirty, Qt::transparent);
    if (!dot_.intersects(QRectF(dirty)))
        return;
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage& dot = sprite(dpr);
    // Shifting back by the sprite's one-pixel margin puts the circle exactly on dot_.
    painter.drawImage(dot_.topLeft() - QPointF(1 / dpr, 1 / dpr), dot);
}
