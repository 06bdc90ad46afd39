/*
 * Paints the laser colour swatch as a capsule filled with color_, which is read from the local
 * settings by readColor or set by updateColor. Only updateColor repaints, and the corners outside
 * the capsule stay transparent.
 */
#include "scenes/lasercolorview.h"

#include "config/localconfig.h"
#include "scenes/staticmethods.h"

#include <QPainter>

LaserColorView::LaserColorView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void LaserColorView::readColor(LocalConfig& config) { color_ = StaticMethods::laserColor(config.laserColor()); }

void LaserColorView::updateColor(const QColor& color)
{
    color_ = color;
    update();
}

void LaserColorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    // A corner radius of half the height turns both ends into full semicircles.
    const float radius = static_cast<float>(height()) / 2.0f;
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}
