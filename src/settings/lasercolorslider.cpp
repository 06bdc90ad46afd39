/*
 * Paints a horizontal slider whose track is a colour gradient and whose handle is a ringed disc,
 * leaving geometry, clicks and drags to the style. handleRect asks the style where the handle is.
 * handleCentre maps a value to the handle's centre inside the groove. paintEvent uses both, so the
 * gradient's ends line up with the handle at the minimum and at the maximum.
 */
#include "settings/lasercolorslider.h"

#include "scenes/staticmethods.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>
#include <array>

namespace {

constexpr int kTrackHeight = 8;

} // namespace

LaserColorSlider::LaserColorSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    // StrongFocus lets Tab and clicks give the slider the focus, which paintEvent then shows as a
    // blue ring.
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(24);
}

QRect LaserColorSlider::handleRect() const
{
    // The style's own handle, so that clicks and drags meet what is drawn.
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

int LaserColorSlider::handleCentre(int value) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const int handleWidth = handleRect().width();
    // The handle's centre travels over the groove width less one handle width, so it starts half a
    // handle in from the groove's left: with a groove at 0 that is 200 wide, a handle 20 wide and
    // a range of 0 to 100, value 50 gives 0 + 10 + 90 = 100.
    return groove.left() + handleWidth / 2
           + QStyle::sliderPositionFromValue(minimum(), maximum(), value, groove.width() - handleWidth);
}

void LaserColorSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect handle = handleRect();
    const int centreY = handle.center().y();

    // The colours run between the handle's centres at both ends; beyond them
    // the track keeps the end colours.
    static const std::array<QColor, 4> stops{
        *StaticMethods::colorWithHexString(QStringLiteral("#ff0000")),
        *StaticMethods::colorWithHexString(QStringLiteral("#00ff00")),
        *StaticMethods::colorWithHexString(QStringLiteral("#0000ff")),
        *StaticMethods::colorWithHexString(QStringLiteral("#800080")),
    };
    const int left = handleCentre(minimum());
    const int right = handleCentre(maximum());
    // With an empty range right equals left, so the end is pushed one pixel right to give the
    // gradient a length.
    QLinearGradient gradient(left, 0, std::max(right, left + 1), 0);
    for (std::size_t i = 0; i < stops.size(); ++i)
        gradient.setColorAt(double(i) / double(stops.size() - 1), stops[i]);
    // The track spans the whole widget width and is centred vertically on the handle's row.
    const QRectF track(0.5, centreY - kTrackHeight / 2.0, width() - 1.0, kTrackHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(track, kTrackHeight / 2.0, kTrackHeight / 2.0);

    // Handle: light disc in a dark ring; a blue ring outside it with the focus.
    const int diameter = std::min(handle.width(), handle.height()) - 2;
    const QRectF disc(handle.center().x() - diameter / 2.0 + 0.5, centreY - diameter / 2.0 + 0.5, diameter, diameter);
    if (hasFocus()) {
        painter.setPen(QPen(QColor(0x4D, 0xA3, 0xFF), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(disc.adjusted(-2, -2, 2, 2));
    }
    painter.setPen(QPen(QColor(0x10, 0x15, 0x1B), 2));
    painter.setBrush(QColor(0xF4, 0xF6, 0xF8));
    // The disc is shrunk by one pixel on each side, so its 2-pixel outline, which is centred on
    // the path, ends at the disc's edge.
    painter.drawEllipse(disc.adjusted(1, 1, -1, -1));
}
