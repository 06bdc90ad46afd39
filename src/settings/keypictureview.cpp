/*
 * Lays groups of controls beside a scaled drawing and joins each group to a key on it with a drawn
 * line. place() works out, for one picture height and origin, a rect and an anchor y for every
 * group; fittingHeight() repeats place() until the lowest group fits beside the picture, and
 * sizeHint() and relayout() build on that height. relayout() stores the result in picture_ and
 * placement_, which keyPoint() and paintEvent() read. addGroup(), event() and resizeEvent() each
 * run relayout() again, so the stored layout follows any change of groups, contents or size.
 */
#include "settings/keypictureview.h"

#include "settings/appimages.h"

#include <QEvent>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

KeyPictureView::KeyPictureView(const QString& image, QSizeF units, QWidget* parent)
    : QWidget(parent), image_(image), units_(units)
{
}

// The view parents the group here, and its index in groups_ is the index keyPoint() and both
// placement lists use. updateGeometry() is needed because each group changes sizeHint().
void KeyPictureView::addGroup(QWidget* group, Side side, QPointF key, qreal halfWidth)
{
    group->setParent(this);
    groups_.append({group, side, key, halfWidth});
    updateGeometry();
    relayout();
}

// Sizes follow the font, so a larger font keeps the proportions.
int KeyPictureView::gap() const { return fontMetrics().height() * 3; }

int KeyPictureView::minimumHeight() const { return fontMetrics().height() * 24; }

// The widest visible group on that side, or 0 when none is visible; a zero width also drops that
// side's gap in place(), sizeHint() and relayout().
int KeyPictureView::columnWidth(Side side) const
{
    int width = 0;
    for (const Group& group : groups_)
        if (group.side == side && !group.widget->isHidden())
            width = std::max(width, group.widget->sizeHint().width());
    return width;
}

// Groups with word-wrapped labels report heightForWidth, so at the column width they get the
// height their wrapped text needs rather than their preferred height.
int KeyPictureView::groupHeight(const Group& group, int width) const
{
    QWidget* widget = group.widget;
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

// The line meets a group at the middle of its first row.
int KeyPictureView::firstRowCentre(const Group& group) const
{
    const QLayout* layout = group.widget->layout();
    if (!layout)
        return group.widget->sizeHint().height() / 2;
    const int top = layout->contentsMargins().top();
    // Keeps the lowest row number holding a non-empty item and the tallest size hint in that row;
    // an item in a lower row restarts the height. A label of 20 and a pop-up of 28 in row 0 give
    // top + 14.
    if (const auto* grid = qobject_cast<const QGridLayout*>(layout)) {
        int firstRow = -1;
        int height = 0;
        for (int i = 0; i < grid->count(); ++i) {
            QLayoutItem* item = grid->itemAt(i);
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            if (item->isEmpty() || (firstRow >= 0 && row > firstRow))
                continue;
            if (firstRow < 0 || row < firstRow) {
                firstRow = row;
                height = 0;
            }
            height = std::max(height, item->sizeHint().height());
        }
        return top + height / 2;
    }
    // Other layouts: half of the first non-empty item; with no such item, the top margin alone.
    for (int i = 0; i < layout->count(); ++i)
        if (!layout->itemAt(i)->isEmpty())
            return top + layout->itemAt(i)->sizeHint().height() / 2;
    return top;
}

KeyPictureView::Placement KeyPictureView::place(qreal height, QPoint origin) const
{
    Placement placement;
    placement.height = height;
    const qreal scale = height / units_.height();
    const int spacing = fontMetrics().height();
    const int widths[2] = {columnWidth(Left), columnWidth(Right)};
    const qreal pictureX = origin.x() + widths[Left] + (widths[Left] > 0 ? gap() : 0);
    const int columnX[2] = {origin.x(), int(std::ceil(pictureX + pictureWidth(height))) + (widths[Right] > 0 ? gap() : 0)};
    // Each side starts one spacing above the origin, so its first group may sit exactly at
    // origin.y(); groups are then stacked in insertion order, so only an earlier group on the same
    // side can push one down.
    qreal bottom[2] = {qreal(origin.y() - spacing), qreal(origin.y() - spacing)};
    for (const Group& group : groups_) {
        // Hidden groups keep a null rect and an anchor of -1, so both lists stay index-aligned
        // with groups_; relayout() and paintEvent() skip them.
        if (group.widget->isHidden()) {
            placement.rects.append(QRect());
            placement.anchors.append(-1);
            continue;
        }
        const int width = widths[group.side];
        const int centre = firstRowCentre(group);
        // Level with the key where there is room, else below the group above.
        const qreal wanted = origin.y() + group.key.y() * scale - centre;
        // Font height 16, picture height 384 of 600 units (scale 0.64), key y 95, first-row centre
        // 12: wanted = 60.8 - 12 = 48.8, so top is 49 unless the group above on that side ends
        // below 33.
        const int top = int(std::lround(std::max({wanted, bottom[group.side] + spacing, qreal(origin.y())})));
        const QRect rect(columnX[group.side], top, width, groupHeight(group, width));
        bottom[group.side] = rect.top() + rect.height();
        placement.rects.append(rect);
        placement.anchors.append(top + centre);
    }
    // Measured from the origin, so fittingHeight() can compare it directly with the picture
    // height.
    placement.bottom = std::max(bottom[Left], bottom[Right]) - origin.y();
    return placement;
}

// The least picture height at which every group fits beside it; the keys
// move down as the picture grows, so this is found step by step.
qreal KeyPictureView::fittingHeight() const
{
    qreal height = minimumHeight();
    // A taller picture moves every key down, which can push groups lower again; each round retries
    // with the picture as tall as the last bottom, stopping within half a pixel or after 40
    // rounds.
    for (int step = 0; step < 40; ++step) {
        const qreal bottom = place(height, QPoint()).bottom;
        if (bottom <= height + 0.5)
            break;
        height = bottom;
    }
    return std::ceil(height);
}

QSize KeyPictureView::sizeHint() const
{
    const qreal height = fittingHeight();
    const int left = columnWidth(Left);
    const int right = columnWidth(Right);
    // Both columns, the gaps of the non-empty ones and the picture at the fitting height, plus one
    // pixel after rounding up.
    const qreal width = left + (left > 0 ? gap() : 0) + pictureWidth(height) + (right > 0 ? gap() : 0) + right;
    return {int(std::ceil(width)) + 1, int(height)};
}

void KeyPictureView::relayout()
{
    // With units 150 x 600 and a hint of 401 x 400 (picture 100 wide), fixedWidth is 301; in a 500
    // x 700 widget byWidth = 199 * 4 = 796, height = max(400, min(700, 796)) = 700, composed = 401
    // + 175 - 100 = 476, so the origin is (12, 0).
    const QSize hint = sizeHint();
    // A taller page lets the picture grow as far as the width allows.
    const int fixedWidth = hint.width() - int(pictureWidth(hint.height()));
    const qreal byWidth = (width() - fixedWidth) * units_.height() / units_.width();
    const qreal height = std::max<qreal>(hint.height(), std::min<qreal>(this->height(), byWidth));
    const qreal composed = hint.width() + pictureWidth(height) - pictureWidth(hint.height());
    const QPoint origin(std::max(0, int((width() - composed) / 2)), std::max(0, int((this->height() - height) / 2)));
    placement_ = place(height, origin);
    const int left = columnWidth(Left);
    picture_ = QRectF(origin.x() + left + (left > 0 ? gap() : 0), origin.y(), pictureWidth(height), height);
    // Only visible groups are moved; hidden ones keep whatever geometry they had.
    for (qsizetype i = 0; i < groups_.size(); ++i)
        if (!placement_.rects[i].isNull())
            groups_[i].widget->setGeometry(placement_.rects[i]);
    update();
}

QPointF KeyPictureView::keyPoint(int group) const
{
    // Reads picture_, so the point is only current after relayout().
    const qreal scale = picture_.height() / units_.height();
    return picture_.topLeft() + groups_.at(group).key * scale;
}

bool KeyPictureView::event(QEvent* event)
{
    // A group's contents changed (their sizes, and so the picture's, change)
    // or the view shows at a size it already had.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) {
        // updateGeometry() makes the enclosing layout ask for the new sizeHint() before this view
        // lays itself out again.
        updateGeometry();
        relayout();
    }
    return QWidget::event(event);
}

void KeyPictureView::resizeEvent(QResizeEvent* event)
{
    relayout();
    QWidget::resizeEvent(event);
}

void KeyPictureView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    appimages::render(painter, image_, picture_);
    const qreal scale = picture_.height() / units_.height();
    const qreal dot = std::max<qreal>(2.5, fontMetrics().height() / 6.0);
    for (qsizetype i = 0; i < groups_.size(); ++i) {
        const QRect rect = placement_.rects.value(i);
        if (rect.isNull())
            continue;
        const Group& group = groups_[i];
        // The line leaves the key's edge, halfWidth units from its centre toward the group's side,
        // and ends three dot radii short of the group, at its first-row anchor.
        const qreal direction = group.side == Left ? -1 : 1;
        const QPointF key = keyPoint(int(i));
        const QPointF start(key.x() + direction * group.halfWidth * scale, key.y());
        const qreal endX = group.side == Left ? rect.right() + dot * 3 : rect.left() - dot * 3;
        const QPointF end(endX, placement_.anchors[i]);
        QPainterPath line(start);
        // The path runs level for 40% of the horizontal distance, slants to the anchor's height by
        // 70%, then runs level to the end.
        const qreal run = end.x() - start.x();
        line.lineTo(start.x() + run * 0.4, start.y());
        line.lineTo(start.x() + run * 0.7, end.y());
        line.lineTo(end);
        painter.setPen(QPen(QColor(0x5B, 0x6B, 0x80), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(line);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x4D, 0xA3, 0xFF));
        painter.drawEllipse(start, dot, dot);
        painter.drawEllipse(end, dot * 0.7, dot * 0.7);
    }
}
