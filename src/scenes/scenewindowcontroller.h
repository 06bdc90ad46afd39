#pragma once

#include "scenes/sceneservices.h"

#include <QObject>
#include <QPointer>
#include <QScreen>

class QWindow;
class SceneViewController;
class SceneWindow;

// One screen's overlay: its window and the view controller inside it. Every
// operation is forwarded to the view controller; some also decide whether
// the window lets the mouse through.
class SceneWindowController final : public QObject {
    Q_OBJECT

public:
    SceneWindowController(const SceneServices& services, QObject* parent = nullptr);
    ~SceneWindowController() override;

    SceneWindow* window();
    SceneViewController* viewController() const { return viewController_; }
    void setupWindow();
    bool winCreated() const { return window_ != nullptr; }
    bool cursorShow() const { return cursorShow_; }
    QScreen* winScreen() const { return winScreen_; }

    void updateScreen(QScreen* screen);
    void updateCursor(bool show);
    void sceneOpen(qint64 scene, quint32 topApp, QPointF spot);
    void moveSpot(QPointF spot);
    void sceneClose();
    void sceneRefresh();
    void updateScale(qint64 level);
    void updateGray(qint64 level);
    void updateMagnification(qint64 factor);
    void updateColor(const QColor& color);
    void blackScreen(bool on, bool timer, bool immediately);
    void updateQrCode(bool immediately);
    void selfMarkupOpen();
    void selfMarkupErase();
    void selfMarkupClose();
    void hide();
    void bringToFront();
    // Raises the window again when more windows of other programs than
    // allowed came above it.
    void topmostCheck(int windowsAbove);
    void close();

    // Whether the window lets the mouse through when a scene opens.
    static bool ignoresMouseForScene(qint64 scene, quint32 topApp, bool cursorShow);

private:
    const SceneServices& services_;
    SceneWindow* window_ = nullptr;
    SceneViewController* viewController_ = nullptr;
    QPointer<QScreen> winScreen_;
    bool cursorShow_ = false;
};
