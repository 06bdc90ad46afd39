/*
 * A plain-text label whose height is worked out for a given width. One routine, layOut, places the
 * lines for both heightForWidth and paintEvent, so the measured height always matches the lines
 * that are drawn. With its height-for-width size policy, a layout asks for heightForWidth once it
 * knows the width; before that, sizeHint offers a fixed width of 340.
 */
#include "settings/wrappinglabel.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>

#include <cmath>

namespace {

// The width a label asks for before it is given one: about a short paragraph.
constexpr int kPreferredWidth = 340;

} // namespace

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

qreal WrappingLabel::layOut(QTextLayout& layout, qreal width) const
{
    QTextOption option(QStyle::visualAlignment(layoutDirection(), alignment()));
    // Breaks at word boundaries where it can, and inside a word that is wider than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setFont(font());
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    const qreal leading = fontMetrics().leading();
    // Each line sits below the last plus the font's leading, and the final leading is taken off.
    // Example: three lines of height 16 with leading 1 sum to 51 and give 50. Empty text makes no
    // line and gives 0.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height() + leading;
    }
    layout.endLayout();
    return height > 0 ? height - leading : 0;
}

int WrappingLabel::margins(Qt::Orientation orientation) const
{
    const QMargins m = contentsMargins();
    // margin() applies on both sides, so it counts twice.
    const int frame = 2 * margin();
    return orientation == Qt::Horizontal ? m.left() + m.right() + frame : m.top() + m.bottom() + frame;
}

int WrappingLabel::heightForWidth(int width) const
{
    QTextLayout layout(text());
    // The width is held at least 1, so a width smaller than the margins still lays out, one
    // character a line.
    const qreal textWidth = std::max(1, width - margins(Qt::Horizontal));
    return int(std::ceil(layOut(layout, textWidth))) + margins(Qt::Vertical);
}

QSize WrappingLabel::sizeHint() const
{
    return {kPreferredWidth, heightForWidth(kPreferredWidth)};
}

// Any width will do, down to a character a line.
QSize WrappingLabel::minimumSizeHint() const
{
    // One line height across stands in for the width of one character.
    const int width = fontMetrics().height() + margins(Qt::Horizontal);
    return {width, fontMetrics().height() + margins(Qt::Vertical)};
}

void WrappingLabel::paintEvent(QPaintEvent*)
{
    const QRect area = contentsRect().marginsRemoved(QMargins(margin(), margin(), margin(), margin()));
    QTextLayout layout(text());
    const qreal height = layOut(layout, area.width());
    qreal top = area.top();
    // The alignment flags set only the vertical start; the horizontal alignment is taken from the
    // text option in layOut.
    if (alignment() & Qt::AlignVCenter)
        top += (area.height() - height) / 2;
    else if (alignment() & Qt::AlignBottom)
        top += area.height() - height;
    QPainter painter(this);
    // The disabled colour group is used when the label is disabled.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    // When the text is taller than the area, it starts at the top, so its first lines are never
    // above the label.
    layout.draw(&painter, QPointF(area.left(), std::max<qreal>(area.top(), top)));
}
