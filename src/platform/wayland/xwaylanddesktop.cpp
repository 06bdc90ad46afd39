#include "platform/wayland/xwaylanddesktop.h"

#include "platform/wayland/gnomescreenshot.h"
#include "platform/wayland/keyboardgrab.h"
#include "platform/wayland/kwinscreenshot.h"
#include "platform/wayland/layerpicture.h"
#include "platform/wayland/mutterpointer.h"
#include "platform/wayland/pointerestimate.h"
#include "platform/wayland/screencopy.h"
#include "platform/wayland/virtualpointer.h"
#include "platform/wayland/waylandconnection.h"
#include "platform/wayland/xpixels.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <cmath>

namespace platform {
namespace {

constexpr int kPatienceMs = 500; // for a picture of the screen

class XwaylandDesktop final : public Desktop {
public:
    XwaylandDesktop(std::unique_ptr<Desktop> x11, std::unique_ptr<WaylandConnection> connection)
        : x11_(std::move(x11)), connection_(std::move(connection)), pointer_(*connection_), keyboard_(*connection_)
    {
        // KWin and GNOME offer some services on the session bus instead,
        // asked only of the compositor's own process.
        const pid_t compositor = connection_->compositorPid();
        if (!pointer_.available())
            mutter_ = std::make_unique<MutterPointer>(QDBusConnection::sessionBus(), compositor);
        // Each screenshot service answers only programs it trusts: a pixel tells.
        const QRect pixel(0, 0, 1, 1);
        if (connection_->screencopyManager())
            return;
        if (connection_->isKwin() ? !kwinScreenshot(pixel, compositor, kPatienceMs).isNull()
                                  : !gnomeScreenshot(pixel, compositor, kPatienceMs).isNull())
            screenshotCompositor_ = compositor;
    }

    ForeignWindow activeWindow() override
    {
        // Xwayland names the active window only while it is one of its own.
        const ForeignWindow x11 = x11_->activeWindow();
        if (x11.id != 0 || !connection_->toplevels())
            return x11;
        const auto toplevel = connection_->toplevels()->activated();
        if (!toplevel)
            return x11;
        return {toplevel->id, toplevel->appId, 0};
    }

    void activateWindow(quint64 id) override
    {
        keyboard_.release();
        if ((id & WindowList::kIdTag) == 0) {
            x11_->activateWindow(id);
            return;
        }
        if (connection_->toplevels() && connection_->toplevels()->activate(id, connection_->seat()))
            connection_->flush();
    }
    void focusOwnWindow(QWindow* window) override
    {
        x11_->focusOwnWindow(window);
        // A window no window manager manages (an overlay) cannot take the
        // keyboard from a native program through X; the compositor's layer
        // shell can. Asked again while a scene is held, so a grab in place
        // spares the round trips of asking who is in front.
        if (window && window->flags().testFlag(Qt::X11BypassWindowManagerHint) && !keyboard_.holds(window)
            && x11_->activeWindow().id == 0)
            keyboard_.grab(window);
    }

    void warpPointer(QPointF position) override
    {
        const QPointF target = toXPixels(position, QGuiApplication::screenAt(position.toPoint()));
        const QPointF seen = x11_->pointerPosition();
        if (mutter_ && mutter_->available()) {
            // Relative moves, from where the pointer is known to be.
            const QPointF from = estimate_.position(seen);
            const QPointF origin = toXPixels(from, QGuiApplication::screenAt(from.toPoint()));
            mutter_->moveBy(target - origin, origin);
        } else if (!pointer_.moveTo(target)) {
            x11_->warpPointer(position);
            estimate_.forget();
            return;
        }
        estimate_.sent(position, seen);
    }

    bool movesPointerEverywhere() override
    {
        return (pointer_.available() || (mutter_ && mutter_->available())) && connection_->connected();
    }

    QStringList missingServices() override
    {
        // What each costs: moving the pointer over native windows; overlays
        // above panels and keys taken from native programs; naming a native
        // program in front; the magnifier's picture of native windows.
        QStringList missing;
        if (!pointer_.available() && !(mutter_ && mutter_->available()))
            missing << QStringLiteral(
                "zwlr_virtual_pointer_manager_v1 / org_kde_kwin_fake_input / org.gnome.Mutter.RemoteDesktop");
        if (!connection_->layerShell())
            missing << QStringLiteral("zwlr_layer_shell_v1");
        if (!connection_->toplevels())
            missing << QStringLiteral("zwlr_foreign_toplevel_manager_v1 / org_kde_plasma_window_management");
        if (!connection_->screencopyManager() && screenshotCompositor_ == 0)
            missing << QStringLiteral(
                "zwlr_screencopy_manager_v1 / org.kde.KWin.ScreenShot2 / org.gnome.Shell.Screenshot");
        return missing;
    }

    QPointF pointerPosition() override { return estimate_.position(x11_->pointerPosition()); }

    bool hidePointer() override { return x11_->hidePointer(); }
    void showPointer() override { x11_->showPointer(); }
    QImage captureScreen(QScreen* screen) override
    {
        // Xwayland's root shows only its own windows; the compositor shows
        // all, through its screen copy or (KWin, GNOME) its screenshot service.
        if (screen && connection_->connected()) {
            const QRect geometry = screen->geometry();
            const QRect pixels(geometry.topLeft(), geometry.size() * screen->devicePixelRatio());
            QImage image;
            if (connection_->screencopyManager())
                image = copyScreen(*connection_, pixels, kPatienceMs);
            else if (screenshotCompositor_ != 0 && connection_->isKwin())
                image = kwinScreenshot(pixels, screenshotCompositor_, kPatienceMs);
            else if (screenshotCompositor_ != 0)
                image = gnomeScreenshot(pixels, screenshotCompositor_, kPatienceMs);
            if (!image.isNull())
                return image;
        }
        return x11_->captureScreen(screen);
    }

    std::unique_ptr<OverlayPicture> createOverlayPicture(QWindow* window, OverlayPicture::Painter painter) override
    {
        // Xwayland's windows, however high, stay below the panels. Whole
        // device pixels a point only: at a fractional scale the window's
        // edges would not meet the picture's exactly.
        if (!window || !painter || !connection_->layerShell() || !connection_->connected()
            || window->devicePixelRatio() != std::floor(window->devicePixelRatio()))
            return nullptr;
        return std::make_unique<LayerPicture>(*connection_, window, std::move(painter));
    }

private:
    std::unique_ptr<Desktop> x11_;
    std::unique_ptr<WaylandConnection> connection_;
    VirtualPointer pointer_;
    std::unique_ptr<MutterPointer> mutter_;
    pid_t screenshotCompositor_ = 0; // where KWin or GNOME Shell lets us read the screen
    KeyboardGrab keyboard_;
    PointerEstimate estimate_;
};

} // namespace

std::unique_ptr<Desktop> createXwaylandDesktop(std::unique_ptr<Desktop> x11)
{
    std::unique_ptr<WaylandConnection> connection = WaylandConnection::connectToCompositor();
    if (!connection)
        return x11;
    return std::make_unique<XwaylandDesktop>(std::move(x11), std::move(connection));
}

} // namespace platform
