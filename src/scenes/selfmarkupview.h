#pragma once

#include "scenes/sceneeffectview.h"

#include <QCursor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPen>

#include <optional>

// Free-hand strokes over the screen (or over a picture of it), drawn with the
// mouse in the laser colour.
class SelfMarkupView final : public SceneEffectView {
    Q_OBJECT

public:
    SelfMarkupView(const SceneServices& services, QWidget* parent);

    static constexpr double kPenWidth = 3.0;
    static constexpr int kCursorDelayMs = 50;

    void reset() override;
    void updateColor(const QColor& color) override;
    void sceneRefresh() override;
    void open();
    void erase(); // every stroke
    void close();
    void paint(QPainter& painter, const QRect& dirty) override;

    QColor color() const { return color_; }
    const QList<QPainterPath>& strokes() const { return pathArray_; }
    bool isDrawing() const { return markupPath_.has_value(); }
    // The pen: a drawn pen whose tip is the hot spot (0, 0).
    static QCursor penCursor();
    static QPainterPath partNear(const QPainterPath& path, const QRectF& area);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPen pen() const;
    // Finished strokes (over the picture of the screen, when there is one)
    // are kept drawn in layer_, so that a drag repaints only its new segment.
    void ensureLayer(qreal devicePixelRatio);
    void dropLayer() { layer_ = QImage(); }

    QColor color_;
    QList<QPainterPath> pathArray_;
    std::optional<QPainterPath> markupPath_;
    QCursor cursorMarkup_;
    QImage layer_;
    qint64 layerBackground_ = 0; // cache key of the picture drawn into layer_
};
