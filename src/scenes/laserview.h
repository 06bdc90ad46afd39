#pragma once

#include "scenes/sceneeffectview.h"

// Scene 3: a coloured dot at the remote's pointer, the rest transparent.
class LaserView final : public SceneEffectView {
    Q_OBJECT

public:
    using SceneEffectView::SceneEffectView;

    void reset() override;
    void updateScale(qint64 level) override;
    void updateGray(qint64 level) override { gray_ = level; }
    void updateColor(const QColor& color) override;
    void sceneOpen(qint64 scene) override;
    void sceneRefresh() override;
    void paint(QPainter& painter, const QRect& dirty) override;

    // Height × factor × 0.2, never below 10 points.
    static double dotDiameter(double height, qint64 scale);
    static QRectF dotRect(QPointF centre, double height, qint64 scale);

    QColor color() const { return color_; }
    QRectF dot() const { return dot_; }
    qint64 scale() const { return scale_; }

private:
    // The dot drawn once per size and colour; antialiasing a circle on every
    // motion frame costs far more than copying it.
    const QImage& sprite(qreal devicePixelRatio);

    qint64 scale_ = 0;
    qint64 gray_ = 0;
    QColor color_;
    QRectF dot_;
    QImage sprite_;
    QColor spriteColor_; // the colour sprite_ was drawn in
};
