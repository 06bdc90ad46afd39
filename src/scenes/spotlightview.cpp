#include "scenes/spotlightview.h"

#include "config/localconfig.h"

#include <QPainter>

QRectF SpotlightView::circleRect(QPointF centre, double height, qint64 scale)
{
    const double d = height * diameterFactor(scale);
    return {centre.x() - d / 2, centre.y() - d / 2, d, d};
}

void SpotlightView::reset()
{
    scale_ = services_.config->scaleLevelSpotlight();
    gray_ = services_.config->grayLevelSpotlight();
    cursorShow_ = false;
    SceneEffectView::reset();
}

void SpotlightView::updateScale(qint64 level)
{
    scale_ = level;
    circle_ = circleRect(spotInView(), height(), scale_);
    invalidate();
}

void SpotlightView::updateGray(qint64 level)
{
    gray_ = level;
    invalidate();
}

void SpotlightView::sceneOpen(qint64)
{
    scale_ = services_.config->scaleLevelSpotlight();
    gray_ = services_.config->grayLevelSpotlight();
    cursorShow_ = services_.config->cursorShow();
    circle_ = circleRect(spotInView(), height(), scale_);
    invalidate();
}

void SpotlightView::sceneRefresh()
{
    // Only the circle moves: repaint where it was and where it is now.
    const QRectF next = circleRect(spotInView(), height(), scale_);
    updateBetween(circle_, next);
    circle_ = next;
    applyBlankCursor(cursorShow_);
}

void SpotlightView::paint(QPainter& painter, const QRect& dirty)
{
    // Dim everything, then make the circle fully clear again (the same result
    // as an even-odd fill of the frame and the circle, at a fraction of the cost).
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    QColor dim(Qt::black);
    dim.setAlphaF(static_cast<float>(dimmingAlpha(gray_)));
    painter.fillRect(dirty, dim);
    if (circle_.intersects(QRectF(dirty))) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::transparent);
        painter.drawEllipse(circle_);
    }
}
