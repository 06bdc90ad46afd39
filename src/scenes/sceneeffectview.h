#pragma once

#include "scenes/sceneservices.h"

#include <QColor>
#include <QRegion>
#include <QWidget>

#include <utility>

class QScreen;

// The operations every effect view of a scene window accepts; the default of
// each is "no effect". The view controller calls them by these names.
class SceneEffectView : public QWidget {
    Q_OBJECT

public:
    SceneEffectView(const SceneServices& services, QWidget* parent);

    // Back to how the view starts: its settings read again, the size of the
    // primary screen.
    virtual void reset();
    virtual void updateScale(qint64) {}
    virtual void updateGray(qint64) {}
    virtual void updateMagnification(qint64) {}
    virtual void updateCursor(bool) {}
    virtual void updateColor(const QColor&) {}
    virtual void updateScreen(QScreen* screen);
    // Where the remote points, in global logical coordinates: the next
    // opening, refresh or change of the effect's size level draws there.
    void setSpot(QPointF spot) { spot_ = spot; }

    virtual void sceneOpen(qint64) {}
    virtual void sceneClose() {}
    virtual void sceneRefresh() {}
    virtual void hideCursor(bool) {}

    // Draws what the view shows inside dirty, with painter already set up for
    // this view's coordinates. paintEvent and the benchmarks both use it.
    virtual void paint(QPainter& painter, const QRect& dirty) = 0;

    // What the view has asked to repaint since the last call: the
    // benchmarks paint exactly that, so a view that repaints too much shows.
    QRegion takeInvalidated() { return std::exchange(invalidated_, QRegion()); }

    // The size level factor of the spotlight, lens and dot: 0 -> 0.003, 100 -> 1.
    static double diameterFactor(qint64 scale) { return static_cast<double>(scale) / 100.0 * 0.997 + 0.003; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The spot position in this view's coordinates.
    QPointF spotInView() const;
    // Marks the union of two rectangles for repainting, grown by a pixel for
    // antialiased edges.
    void updateBetween(const QRectF& before, const QRectF& after);
    // Asks for a repaint of the whole view or of a region, and notes it.
    void invalidate();
    void invalidate(const QRegion& region);
    void applyBlankCursor(bool show);

    const SceneServices& services_;

private:
    QRegion invalidated_;
    QPointF spot_;
};
