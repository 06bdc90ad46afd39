/*
 * The base every effect view of a scene window builds on: each view covers its screen from the
 * origin, and paintEvent hands the clipped dirty rectangle to the subclass's paint. Every repaint
 * request passes through invalidate, which first adds the region to invalidated_ so
 * takeInvalidated can report it, then leaves it to OverlayMirror::present and calls update only
 * when present returns false.
 */
#include "scenes/sceneeffectview.h"

#include "scenes/overlaymirror.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

SceneEffectView::SceneEffectView(const SceneServices& services, QWidget* parent) : QWidget(parent), services_(services)
{
    // The window's translucent background shows through wherever a view
    // draws nothing.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
}

void SceneEffectView::reset()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Without a primary screen the view gets an empty rectangle.
    setGeometry(QRect(QPoint(0, 0), primary ? primary->size() : QSize()));
}

void SceneEffectView::updateScreen(QScreen* screen)
{
    setGeometry(QRect(QPoint(0, 0), screen ? screen->size() : QSize()));
}

void SceneEffectView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The event's rect is the bounding box of its region, so the clip keeps paint from drawing
    // outside the region.
    painter.setClipRegion(event->region());
    paint(painter, event->rect());
}

// spot_ is global, so the same spot maps to each view's own position.
QPointF SceneEffectView::spotInView() const { return mapFromGlobal(spot_); }

void SceneEffectView::updateBetween(const QRectF& before, const QRectF& after)
{
    QRegion region;
    // Empty rectangles are skipped, so a circle that was empty before repaints only its new place;
    // for example (10.2, 10.2, 20, 20) aligns to (10, 10, 21, 21) and grows to (9, 9, 23, 23).
    if (!before.isEmpty())
        region += before.toAlignedRect().adjusted(-1, -1, 1, 1);
    if (!after.isEmpty())
        region += after.toAlignedRect().adjusted(-1, -1, 1, 1);
    if (!region.isEmpty())
        invalidate(region);
}

void SceneEffectView::invalidate() { invalidate(QRegion(rect())); }

void SceneEffectView::invalidate(const QRegion& region)
{
    // The region is noted even when the mirror takes it, so the benchmarks see every request.
    invalidated_ += region;
    if (!OverlayMirror::present(this, region))
        update(region);
}

void SceneEffectView::applyBlankCursor(bool show)
{
    // Called for every motion report: touch the cursor only when it changes.
    const bool blank = !show;
    // The cursor counts as blank only when one was set on this view and it is the blank shape; for
    // example, show false with a blank cursor already set returns here.
    if (blank == (testAttribute(Qt::WA_SetCursor) && cursor().shape() == Qt::BlankCursor))
        return;
    if (show)
        unsetCursor();
    else
        setCursor(Qt::BlankCursor);
}
