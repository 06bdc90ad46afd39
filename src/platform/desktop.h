#pragma once

#include "platform/overlaypicture.h"

#include <QImage>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QScreen;
class QWindow;

namespace platform {

// A top-level window of some program, as the window system names it.
struct ForeignWindow {
    quint64 id = 0;     // 0: none
    QString appClass;   // the program's class (X11: the class part of WM_CLASS)
    qint64 pid = 0;     // 0 when unknown
};

// The desktop services the application core needs around an overlay: which
// program is in front and giving it back the focus, the pointer, and a
// picture of a screen. Everything runs on the main thread.
class Desktop {
public:
    virtual ~Desktop() = default;

    // The window that has the keyboard focus now; id 0 when none.
    virtual ForeignWindow activeWindow() = 0;
    // Asks the window manager to activate a window of another program.
    virtual void activateWindow(quint64 id) = 0;
    // Gives the keyboard focus to one of our own windows, also one that the
    // window manager does not manage, so that keys stop reaching the
    // program behind it.
    virtual void focusOwnWindow(QWindow* window) = 0;

    // Global logical coordinates, origin at the top left of the primary screen.
    virtual void warpPointer(QPointF position) = 0;
    // Whether warpPointer reaches every program's windows: not so on Xwayland
    // when the compositor offers no way to move its pointer.
    virtual bool movesPointerEverywhere() { return true; }
    // The window system's services this desktop goes without, each costing
    // a capability, by the names the window system gives them; none on X11.
    virtual QStringList missingServices() { return {}; }
    // Calls `missing` with that list once the desktop has found out what the
    // window system offers it (where it has to ask, a little after start),
    // when it is not empty; and again with the services that refuse later.
    virtual void watchMissingServices(std::function<void(QStringList)> missing)
    {
        if (const QStringList list = missingServices(); !list.isEmpty())
            missing(list);
    }
    virtual QPointF pointerPosition() = 0;
    // Finds out where the pointer truly is and calls `located` with the
    // place: at once where the window system always knows, a few
    // milliseconds later where it has to ask (on Xwayland, an overlay of
    // ours under the pointer). Moves asked meanwhile are not made: the
    // caller moves again from the place it learns.
    virtual void locatePointer(std::function<void(QPointF)> located) { located(pointerPosition()); }
    // Calls `corrected` with the pointer's true place whenever the desktop
    // learns it only after it had answered a locate or moved the pointer
    // from a place believed (on Xwayland, the compositor told it late):
    // moves since went by the right distance from the wrong place. Never
    // where the window system always knows.
    virtual void watchPointerCorrections(std::function<void(QPointF)> corrected) { (void)corrected; }
    // Hides the pointer everywhere, over every program. Answers whether the
    // window system did it; each successful hide needs one showPointer().
    virtual bool hidePointer() = 0;
    virtual void showPointer() = 0;

    // Asks for the current content of a screen, at its native pixel size,
    // and calls `taken` with it, or with a null image when the window system
    // refuses or is late. Nothing waits for the window system: where it
    // answers later (a compositor), so does `taken`; never once the desktop
    // is gone.
    virtual void captureScreen(QScreen* screen, std::function<void(QImage)> taken) = 0;

    // A picture above every window and panel for an overlay window, where
    // the window system keeps a layer for them that a window cannot reach;
    // null where the window itself is drawn above everything.
    virtual std::unique_ptr<OverlayPicture> createOverlayPicture(QWindow*, OverlayPicture::Painter) { return nullptr; }
};

// The desktop of the window system this process runs on.
std::unique_ptr<Desktop> createDesktop();

} // namespace platform
