#include "platform/wayland/xwaylanddesktop.h"

#include "platform/wayland/compositorservice.h"
#include "platform/wayland/gnomescreenshot.h"
#include "platform/wayland/keyboardgrab.h"
#include "platform/wayland/kwinscreenshot.h"
#include "platform/wayland/layerpicture.h"
#include "platform/wayland/mutterpointer.h"
#include "platform/wayland/mutterscreencast.h"
#include "platform/wayland/pipewireframe.h"
#include "platform/wayland/pointercatch.h"
#include "platform/wayland/pointerestimate.h"
#include "platform/wayland/pointerlocator.h"
#include "platform/wayland/screencopy.h"
#include "platform/wayland/virtualpointer.h"
#include "platform/wayland/waylandconnection.h"
#include "platform/wayland/xpixels.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr int kPictureMs = 3000; // for a picture of the screen, which nothing waits for
constexpr int kLocateMs = 1500;  // for the pointer's place, however slow the services
constexpr int kLookMs = 50;      // between looks at what Xwayland learnt late
constexpr int kWatchMs = 3000;   // looks go on this long after a move or a locate

class XwaylandDesktop final : public Desktop {
public:
    XwaylandDesktop(std::unique_ptr<Desktop> x11, std::unique_ptr<WaylandConnection> connection)
        : x11_(std::move(x11)), connection_(std::move(connection)), pointer_(*connection_), keyboard_(*connection_),
          locator_([this] { return x11_->pointerPosition(); }),
          catch_(*connection_, [this](wl_surface* surface, QPointF local) { pointerEntered(surface, local); })
    {
        // Whatever the services do, the caller hears in the end.
        locateDeadline_.setSingleShot(true);
        locateDeadline_.setInterval(kLocateMs);
        QObject::connect(&locateDeadline_, &QTimer::timeout, [this] {
            unconfirmed_ = true;
            pointerLocated(estimate_.position(x11_->pointerPosition()));
        });
        watch_.setInterval(kLookMs);
        QObject::connect(&watch_, &QTimer::timeout, [this] { lookAgain(); });
        // KWin and GNOME offer some services on the session bus instead,
        // asked only of the compositor's own process.
        const pid_t compositor = connection_->compositorPid();
        if (!pointer_.available())
            mutter_ = std::make_unique<MutterPointer>(QDBusConnection::sessionBus(), compositor);
        if (connection_->screencopyManager())
            return;
        if (!connection_->isKwin()) {
            // GNOME keeps its screenshot service to its own programs, but
            // records the screen into a PipeWire stream for any.
            screenCastService_ = compositorService(QDBusConnection::sessionBus(),
                                                   QStringLiteral("org.gnome.Mutter.ScreenCast"), compositor);
            pipeWire_ = !screenCastService_.isEmpty() && PipeWireFrame::daemonAnswers();
        }
        screenshotService_ = compositorService(
            QDBusConnection::sessionBus(),
            connection_->isKwin() ? QStringLiteral("org.kde.KWin") : QStringLiteral("org.gnome.Shell.Screenshot"),
            compositor);
        if (screenshotService_.isEmpty())
            return;
        // Each screenshot service answers only programs it trusts: a pixel tells.
        probing_ = true;
        takeScreenshot(QRect(0, 0, 1, 1), [this](const QImage&) {
            probing_ = false;
            if (const auto missing = watcher_ ? missingServices() : QStringList(); !missing.isEmpty())
                watcher_(missing);
        });
    }

    ForeignWindow activeWindow() override
    {
        // Xwayland names the active window only while it is one of its own.
        const ForeignWindow x11 = x11_->activeWindow();
        if (x11.id != 0 || !connection_->toplevels())
            return x11;
        // The user may have chosen the window a moment ago, and a remote's
        // key come before the event loop got to the compositor's word.
        connection_->readEvents();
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
        // The caller moves again from the place it learns.
        if (locating_)
            return;
        const QPointF seen = x11_->pointerPosition();
        // From the last place asked, not from what Xwayland says meanwhile:
        // a report that comes late, or tells the pointer's true place while
        // the caller's differs, would make a jump of the difference.
        const QPointF from = lastAsked_.value_or(estimate_.position(seen));
        const QPointF target = toXPixels(position, QGuiApplication::screenAt(position.toPoint()));
        const QPointF origin = toXPixels(from, QGuiApplication::screenAt(from.toPoint()));
        // By the distance, never to a place: where the pointer is believed
        // to be may be wrong, and it would jump by as much.
        if (mutter_ && mutter_->available()) {
            mutter_->moveBy(target - origin, origin);
        } else if (!pointer_.moveBy(target - origin)) {
            x11_->warpPointer(position);
            estimate_.forget();
            lastAsked_.reset();
            return;
        }
        estimate_.sent(position, seen);
        lastAsked_ = position;
        watchPointer();
    }

    void locatePointer(std::function<void(QPointF)> located) override
    {
        // A motion of nothing through the compositor makes it tell the
        // surface under the pointer where the pointer is: a picture of ours
        // on the overlay layer, which takes the pointer for the moment
        // (wlroots, over panels too), or else an overlay on Xwayland (KWin
        // keeps those above the layer shell; GNOME has none).
        const QPointF before = x11_->pointerPosition();
        staleSeen_ = before;
        located_ = std::move(located);
        locating_ = true;
        locateDeadline_.start();
        catchPointer(true);
        PointerLocator::Wait wait;
        wait.located = [this, before](QPointF seen) {
            unconfirmed_ = seen == before;
            pointerLocated(estimate_.position(seen));
        };
        wait.settling = [this] { return overlaysSettling(); };
        wait.nudge = [this] { nudge(); };
        if (mutter_ && mutter_->available()) {
            mutter_->nudge([this, before, wait] {
                if (locating_)
                    locator_.locate(before, wait);
            });
        } else if (pointer_.moveBy({})) {
            locator_.locate(before, std::move(wait));
        } else {
            unconfirmed_ = false; // nothing to ask with
            pointerLocated(estimate_.position(before));
        }
    }

    void watchPointerCorrections(std::function<void(QPointF)> corrected) override
    {
        corrected_ = std::move(corrected);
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
        if (!connection_->screencopyManager() && screenshotService_.isEmpty() && !casts())
            missing << (screenCastService_.isEmpty()
                            ? QStringLiteral("zwlr_screencopy_manager_v1 / org.kde.KWin.ScreenShot2 / "
                                             "org.gnome.Shell.Screenshot / org.gnome.Mutter.ScreenCast")
                            : QStringLiteral("PipeWire"));
        return missing;
    }

    void watchMissingServices(std::function<void(QStringList)> missing) override
    {
        watcher_ = std::move(missing);
        // Told once the screenshot service has said whether it trusts us.
        if (const QStringList list = missingServices(); !probing_ && !list.isEmpty())
            watcher_(list);
    }

    QPointF pointerPosition() override { return estimate_.position(x11_->pointerPosition()); }

    bool hidePointer() override { return x11_->hidePointer(); }
    void showPointer() override { x11_->showPointer(); }
    void captureScreen(QScreen* screen, std::function<void(QImage)> taken) override
    {
        // Xwayland's root shows only its own windows; the compositor shows
        // all, through its screen copy or (KWin, GNOME) its screenshot
        // service. What the compositor does not give, the root shows in part.
        if (!screen || !connection_->connected()
            || (!connection_->screencopyManager() && screenshotService_.isEmpty() && !casts())) {
            x11_->captureScreen(screen, std::move(taken));
            return;
        }
        const QRect geometry = screen->geometry();
        const QRect pixels(geometry.topLeft(), geometry.size() * screen->devicePixelRatio());
        auto answer = [this, screen = QPointer<QScreen>(screen), taken = std::move(taken)](const QImage& picture) {
            if (!picture.isNull() || !screen)
                taken(picture);
            else
                x11_->captureScreen(screen, taken);
        };
        // On GNOME the screen cast, since its screenshot service trusts no
        // program outside the Shell but in a developer's unsafe mode.
        if (!connection_->screencopyManager() && casts()) {
            castScreen(pixels, std::move(answer));
            return;
        }
        if (!connection_->screencopyManager()) {
            takeScreenshot(pixels, std::move(answer));
            return;
        }
        auto shot = std::make_shared<QPointer<QObject>>();
        *shot = new ScreenCopy(*connection_, pixels, kPictureMs, [shot, answer](const QImage& picture) {
            (*shot)->deleteLater();
            answer(picture);
        }, &shots_);
    }

    std::unique_ptr<OverlayPicture> createOverlayPicture(QWindow* window, OverlayPicture::Painter painter) override
    {
        // Xwayland's windows, however high, stay below the panels. Whole
        // device pixels a point only: at a fractional scale the window's
        // edges would not meet the picture's exactly.
        if (!window || !painter || !connection_->layerShell() || !connection_->connected()
            || window->devicePixelRatio() != std::floor(window->devicePixelRatio()))
            return nullptr;
        auto picture = std::make_unique<LayerPicture>(*connection_, window, std::move(painter));
        pictures_.emplace_back(picture.get());
        return picture;
    }

private:
    // KWin's or GNOME Shell's screenshot service; once it refuses, it is
    // not asked again, and the log hears of it.
    void takeScreenshot(const QRect& area, std::function<void(const QImage&)> taken)
    {
        auto shot = std::make_shared<QPointer<QObject>>();
        auto answer = [this, shot, taken = std::move(taken)](const QImage& picture, bool refused) {
            (*shot)->deleteLater();
            if (refused && !screenshotService_.isEmpty()) {
                screenshotService_.clear();
                if (watcher_ && !probing_)
                    watcher_({connection_->isKwin() ? QStringLiteral("org.kde.KWin.ScreenShot2")
                                                    : QStringLiteral("org.gnome.Shell.Screenshot")});
            }
            taken(picture);
        };
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (connection_->isKwin())
            *shot = new KwinScreenshot(bus, screenshotService_, area, kPictureMs, std::move(answer), &shots_);
        else
            *shot = new GnomeScreenshot(bus, screenshotService_, area, kPictureMs, std::move(answer), &shots_);
    }

    bool casts() const { return !screenCastService_.isEmpty() && pipeWire_; }

    // Mutter's screen cast, a session for each picture; once it refuses, it
    // is not asked again, and the log hears of it.
    void castScreen(const QRect& area, std::function<void(const QImage&)> taken)
    {
        auto shot = std::make_shared<QPointer<QObject>>();
        auto answer = [this, shot, taken = std::move(taken)](const QImage& picture, bool refused) {
            (*shot)->deleteLater();
            if (refused && !screenCastService_.isEmpty()) {
                screenCastService_.clear();
                if (watcher_)
                    watcher_({QStringLiteral("org.gnome.Mutter.ScreenCast")});
            }
            taken(picture);
        };
        *shot = new MutterScreenCast(QDBusConnection::sessionBus(), screenCastService_, area, kPictureMs,
                                     std::move(answer), &shots_);
    }

    void catchPointer(bool on)
    {
        std::erase_if(pictures_, [](const QPointer<LayerPicture>& picture) { return picture.isNull(); });
        for (const QPointer<LayerPicture>& picture : pictures_)
            picture->catchPointer(on);
    }

    // Whether an overlay of ours still has to show: the compositor tells
    // only a window it shows where the pointer is.
    bool overlaysSettling() const
    {
        const auto settling = [](const QPointer<LayerPicture>& picture) { return picture && picture->settling(); };
        if (std::any_of(pictures_.begin(), pictures_.end(), settling))
            return true;
        const QWindowList windows = QGuiApplication::topLevelWindows();
        return std::any_of(windows.begin(), windows.end(), [](const QWindow* window) {
            return window->flags().testFlag(Qt::X11BypassWindowManagerHint) && window->isVisible()
                && !window->isExposed();
        });
    }

    void pointerEntered(wl_surface* surface, QPointF local)
    {
        if (!locating_)
            return;
        for (const QPointer<LayerPicture>& picture : pictures_) {
            if (const std::optional<QPointF> at = picture ? picture->desktopPoint(surface, local) : std::nullopt) {
                // It stands until Xwayland says otherwise.
                estimate_.sent(*at, x11_->pointerPosition());
                unconfirmed_ = false;
                pointerLocated(*at);
                return;
            }
        }
    }

    void pointerLocated(QPointF position)
    {
        locateDeadline_.stop();
        locator_.cancel();
        catchPointer(false);
        locating_ = false;
        lastAsked_ = position; // the caller moves from here
        watchPointer();
        if (const auto located = std::exchange(located_, nullptr))
            located(position);
    }

    // A locate that gave up on a busy machine, or moves from a place
    // believed, leave the pointer away from where the caller draws it.
    // Xwayland may learn the truth later, at a motion over an overlay of
    // ours: its own answer, held while no move of ours is on the way, is
    // then the pointer's place.
    void watchPointer()
    {
        if (!corrected_)
            return;
        watchedSince_.start();
        movedSinceLook_ = true;
        if (!watch_.isActive())
            watch_.start();
    }

    void lookAgain()
    {
        if (locating_ || !lastAsked_) {
            watch_.stop(); // a locate looks again when it answers
            return;
        }
        const QPointF seen = x11_->pointerPosition();
        const bool held = !movedSinceLook_ && lastSeen_ == seen;
        if (lastSeen_ && seen != *lastSeen_)
            unconfirmed_ = false; // Xwayland hears again
        movedSinceLook_ = false;
        lastSeen_ = seen;
        const auto far = [](QPointF a, QPointF b) { return std::abs(a.x() - b.x()) >= 1 || std::abs(a.y() - b.y()) >= 1; };
        // Not news: what Xwayland said before the locate, or where we sent
        // the pointer (a report late by a move or two).
        if (held && far(seen, *lastAsked_) && far(seen, staleSeen_) && estimate_.position(seen) == seen) {
            estimate_.forget();
            unconfirmed_ = false;
            lastAsked_ = seen;
            watchedSince_.start();
            corrected_(seen);
            return;
        }
        if (watchedSince_.elapsed() > kWatchMs)
            watch_.stop();
        else if (unconfirmed_)
            nudge(); // the compositor may have shown our overlay only since
    }

    // A motion of nothing: the compositor tells the surface under the
    // pointer where it is.
    void nudge()
    {
        if (mutter_ && mutter_->available())
            mutter_->nudge([] {});
        else
            pointer_.moveBy({});
    }

    std::unique_ptr<Desktop> x11_;
    std::unique_ptr<WaylandConnection> connection_;
    VirtualPointer pointer_;
    std::unique_ptr<MutterPointer> mutter_;
    QString screenshotService_; // KWin's or GNOME Shell's, while it may let us read the screen
    QString screenCastService_; // Mutter's, while it may record the screen for us
    bool pipeWire_ = false;     // whether a PipeWire daemon takes its recordings
    bool probing_ = false;      // whether it trusts us is not known yet
    std::function<void(QStringList)> watcher_;
    KeyboardGrab keyboard_;
    PointerEstimate estimate_;
    PointerLocator locator_;
    PointerCatch catch_;
    std::vector<QPointer<LayerPicture>> pictures_; // to take the pointer while it is located
    std::function<void(QPointF)> located_;
    bool locating_ = false; // moves wait meanwhile
    std::optional<QPointF> lastAsked_; // where moves count from, once the pointer was located
    std::function<void(QPointF)> corrected_;
    QTimer watch_;                  // looks at what Xwayland says, a while after each move
    QElapsedTimer watchedSince_;    // the last move or locate
    std::optional<QPointF> lastSeen_; // Xwayland's answer at the last look
    bool movedSinceLook_ = false;
    QPointF staleSeen_;             // Xwayland's answer before the last locate
    bool unconfirmed_ = false;      // the last locate gave up, and Xwayland has said nothing new since
    QTimer locateDeadline_;
    QObject shots_; // the pictures on their way, gone with the desktop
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
