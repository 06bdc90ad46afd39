/*
 * Paints the spotlight preview at the fixed kWidth × kHeight size. A black fill, made see-through
 * by SpotlightView::dimmingAlpha of the gray level, covers everything but a centred circle, whose
 * diameter is kHeight times the scale level's factor.
 */
#include "scenes/maskview.h"

#include "scenes/sceneeffectview.h"
#include "scenes/spotlightview.h"

#include <QPainter>
#include <QPainterPath>

MaskView::MaskView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void MaskView::updateScale(qint64 level)
{
    scale_ = level;
    update();
}

void MaskView::updateGray(qint64 level)
{
    gray_ = level;
    update();
}

void MaskView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setClipRect(rect());
    const double d = SceneEffectView::diameterFactor(scale_) * kHeight;
    QPainterPath path;
    // Odd-even filling makes the ellipse inside the rectangle a hole in the dimmed area.
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(0, 0, kWidth, kHeight);
    path.addEllipse(QRectF((kWidth - d) / 2, (kHeight - d) / 2, d, d));
    QColor dim(Qt::black);
    dim.setAlphaF(static_cast<float>(SpotlightView::dimmingAlpha(gray_)));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, dim);
}
