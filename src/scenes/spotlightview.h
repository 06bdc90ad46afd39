#pragma once

#include "scenes/sceneeffectview.h"

// Scene 1: everything dimmed but a clear circle around the remote's pointer.
class SpotlightView final : public SceneEffectView {
    Q_OBJECT

public:
    using SceneEffectView::SceneEffectView;

    void reset() override;
    void updateScale(qint64 level) override;
    void updateGray(qint64 level) override;
    void sceneOpen(qint64 scene) override;
    void sceneRefresh() override;
    void paint(QPainter& painter, const QRect& dirty) override;

    // Alpha of the dimming: 0 -> 0.1, 100 -> 1.0.
    static double dimmingAlpha(qint64 gray) { return static_cast<double>(gray) / 100.0 * 0.9 + 0.1; }
    // The clear circle around centre on a view of the given height.
    static QRectF circleRect(QPointF centre, double height, qint64 scale);

    qint64 scale() const { return scale_; }
    qint64 gray() const { return gray_; }
    QRectF circle() const { return circle_; }

private:
    qint64 scale_ = 0;
    qint64 gray_ = 0;
    bool cursorShow_ = false;
    QRectF circle_;
};
