#pragma once

#include "scenes/sceneeffectview.h"

#include <QImage>
#include <QRegion>

// Scene 2: a round lens over a snapshot of the view's own screen, asked for
// 40 ms after opening while the view still draws nothing, and shown once
// the window system has given it.
class MagnifierView final : public SceneEffectView {
    Q_OBJECT

public:
    using SceneEffectView::SceneEffectView;

    enum CaptureStatus : quint32 { NothingCaptured = 0, CapturePending = 1, LensShown = 2 };
    static constexpr int kCaptureDelayMs = 40;
    static constexpr double kRingWidth = 8.0;

    void reset() override;
    void updateScale(qint64 level) override;
    void updateGray(qint64 level) override { gray_ = level; }
    void updateMagnification(qint64 factor) override;
    void sceneOpen(qint64 scene) override;
    void sceneRefresh() override;
    void paint(QPainter& painter, const QRect& dirty) override;

    // Asks for the snapshot; the lens shows when it comes.
    void screenCapture();
    quint32 captureStatus() const { return captureStatus_; }
    void setCaptureStatus(quint32 status) { captureStatus_ = status; }
    const QImage& capturedImage() const { return screenView_; }
    qint64 scale() const { return scale_; }
    qint64 magnification() const { return magnification_; }

    static QRectF lensRect(QPointF centre, double height, qint64 scale);
    // The part of the snapshot shown in the lens: centred on the lens centre
    // mapped into the image, D / magnification wide in view units, so that the
    // visible enlargement is the chosen factor whatever the capture's pixel
    // density.
    static QRectF sourceRect(QSizeF imageSize, QSizeF viewSize, QPointF centre, double diameter, qint64 magnification);

private:
    // The round mask and the ring of the current lens size, drawn once per
    // size: antialiasing a large circle on every motion frame costs more than
    // the enlargement itself.
    void prepareLens(int side, qreal devicePixelRatio);

    qint64 scale_ = 0;
    qint64 gray_ = 0;
    qint64 magnification_ = 3;
    quint32 captureStatus_ = NothingCaptured;
    QImage screenView_;
    QRectF lens_;
    // The lens: the enlargement inside contentClip_, edgeClip_ (the rest of
    // its square) cleared, the ring (drawn once into lensRing_) over ringClip_.
    QImage lensRing_;
    QRegion contentClip_;
    QRegion edgeClip_;
    QRegion ringClip_;
    int opening_ = 0; // so that a late capture of an earlier opening is ignored
};
