/*
 * One screen's overlay: the controller owns a parentless SceneWindow holding a SceneViewController
 * and, when the overlayPicture service is set, an OverlayMirror. It forwards each operation to the
 * view controller, and some also decide whether the window lets the mouse through: on sceneOpen by
 * ignoresMouseForScene, while scene close, black screen and self markup always take the mouse.
 * services_ is held by reference, and its config must be set before construction, since
 * setupWindow reads it there.
 */
#include "scenes/scenewindowcontroller.h"

#include "config/localconfig.h"
#include "platform/windowstack.h"
#include "scenes/overlaymirror.h"
#include "scenes/scenewindow.h"
#include "scenes/sceneviewcontroller.h"

#include <QScreen>
#include <QWindow>

SceneWindowController::SceneWindowController(const SceneServices& services, QObject* parent)
    : QObject(parent), services_(services)
{
    // Created at once, so window_ and viewController_ are never null in the forwarding methods.
    window();
}

// The window has no parent, so it is deleted here; the view controller and mirror go with it as
// its children.
SceneWindowController::~SceneWindowController() { delete window_; }

SceneWindow* SceneWindowController::window()
{
    if (!window_) {
        window_ = new SceneWindow();
        viewController_ = new SceneViewController(services_, window_);
        if (services_.overlayPicture)
            new OverlayMirror(window_, services_.overlayPicture);
        setupWindow();
    }
    return window_;
}

void SceneWindowController::setupWindow()
{
    // Dereferences config without a check.
    cursorShow_ = services_.config->cursorShow();
}

bool SceneWindowController::ignoresMouseForScene(qint64 scene, quint32 topApp, bool cursorShow)
{
    // Examples: any topApp other than 0 gives true; scene 2 or 3 with topApp 0 gives false; scene
    // 1 with topApp 0 follows cursorShow.
    if (topApp != 0)
        return true; // clicks go to the presentation program in front
    if (scene == 2 || scene == 3)
        return false;
    return cursorShow;
}

void SceneWindowController::updateScreen(QScreen* screen)
{
    winScreen_ = screen;
    // With a null screen the window keeps its screen and geometry, but the view controller is
    // still told.
    if (screen) {
        window_->setScreen(screen);
        window_->setGeometry(screen->geometry());
    }
    viewController_->updateScreen(screen);
}

void SceneWindowController::updateCursor(bool show)
{
    // Kept for the mouse decision of the next sceneOpen; an open scene's mouse mode stays as it
    // is.
    cursorShow_ = show;
    viewController_->updateCursor(show);
}

void SceneWindowController::sceneOpen(qint64 scene, quint32 topApp, QPointF spot)
{
    window_->setIgnoresMouseEvents(ignoresMouseForScene(scene, topApp, cursorShow_));
    viewController_->sceneOpen(scene, spot);
}

void SceneWindowController::moveSpot(QPointF spot) { viewController_->moveSpot(spot); }

void SceneWindowController::sceneClose()
{
    // Closing a scene takes the mouse back.
    window_->setIgnoresMouseEvents(false);
    viewController_->sceneClose();
}

void SceneWindowController::sceneRefresh() { viewController_->sceneRefresh(); }
void SceneWindowController::updateScale(qint64 level) { viewController_->updateScale(level); }
void SceneWindowController::updateGray(qint64 level) { viewController_->updateGray(level); }
void SceneWindowController::updateMagnification(qint64 factor) { viewController_->updateMagnification(factor); }
void SceneWindowController::updateColor(const QColor& color) { viewController_->updateColor(color); }
void SceneWindowController::updateQrCode(bool immediately) { viewController_->updateQrCode(immediately); }

void SceneWindowController::blackScreen(bool on, bool timer, bool immediately)
{
    // Black screen and self markup take the mouse, which the markup strokes need.
    window_->setIgnoresMouseEvents(false);
    viewController_->blackScreen(on, timer, immediately);
}

void SceneWindowController::selfMarkupOpen()
{
    window_->setIgnoresMouseEvents(false);
    viewController_->selfMarkupOpen();
}

void SceneWindowController::selfMarkupErase()
{
    window_->setIgnoresMouseEvents(false);
    viewController_->selfMarkupErase();
}

void SceneWindowController::selfMarkupClose()
{
    window_->setIgnoresMouseEvents(false);
    viewController_->selfMarkupClose();
}

void SceneWindowController::hide() { window_->hide(); }

void SceneWindowController::bringToFront()
{
    window_->show();
    window_->raise();
}

void SceneWindowController::topmostCheck(int windowsAbove)
{
    // A hidden window is left alone; the allowed count comes from platform::windowsAboveAllowed.
    if (window_->isVisible() && windowsAbove > platform::windowsAboveAllowed())
        window_->raise();
}

void SceneWindowController::close() { window_->close(); }
