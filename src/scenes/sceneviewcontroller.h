#pragma once

#include "scenes/sceneservices.h"

#include <QWidget>

class BlackScreenView;
class LaserView;
class MagnifierView;
class SceneEffectView;
class SelfMarkupView;
class SpotlightView;
class QScreen;

// The root view of one overlay window: holds the five effect views, shows the
// one the state asks for and routes each operation to the views that take it.
class SceneViewController final : public QWidget {
    Q_OBJECT

public:
    SceneViewController(const SceneServices& services, QWidget* parent = nullptr);

    // No effect shown, each view as it starts.
    void reset();
    void updateScale(qint64 level);
    void updateGray(qint64 level);
    void updateMagnification(qint64 factor);
    void updateCursor(bool show);
    void updateColor(const QColor& color);
    void updateScreen(QScreen* screen);
    void sceneRefresh();
    void sceneOpen(qint64 scene, QPointF spot);
    void moveSpot(QPointF spot);
    void sceneClose();
    void blackScreen(bool on, bool timer, bool immediately);
    void updateQrCode(bool immediately);
    void selfMarkupOpen();
    void selfMarkupErase();
    void selfMarkupClose();

    qint64 scene() const { return scene_; }
    bool blackScreenEnabled() const { return blackScreenEnabled_; }
    bool selfMarkupEnabled() const { return selfMarkupEnabled_; }
    SpotlightView* spotlightView() const { return spotlightView_; }
    MagnifierView* magnifierView() const { return magnifierView_; }
    LaserView* laserView() const { return laserView_; }
    BlackScreenView* blackScreenView() const { return blackScreenView_; }
    SelfMarkupView* selfMarkupView() const { return selfMarkupView_; }
    // The view of scene 1, 2 or 3; none for other numbers.
    SceneEffectView* sceneView(qint64 scene) const;

private:
    void setSpot(QPointF spot);

    SpotlightView* spotlightView_;
    MagnifierView* magnifierView_;
    LaserView* laserView_;
    BlackScreenView* blackScreenView_;
    SelfMarkupView* selfMarkupView_;
    qint64 scene_ = 0;
    bool blackScreenEnabled_ = false;
    bool selfMarkupEnabled_ = false;
};
