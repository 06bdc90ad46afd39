// The application's desktop on Xwayland in a headless Wayland session with
// two outputs (tools/with-sway or tools/with-kwin, --second-output --xwayland;
// the xcb platform).
#include "platform/desktop.h"
#include "nativewindow.h"
#include "pointerprobe.h"
#include "platform/wayland/virtualpointer.h"
#include "platform/wayland/waylandconnection.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QDeadlineTimer>
#include <QPainter>
#include <QRasterWindow>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Waits until the probe sees the pointer near a place; where it saw it last.
std::optional<QPointF> probeSees(PointerProbe& probe, QPointF place, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    std::optional<QPointF> seen;
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents();
        probe.dispatch(20);
        seen = probe.position();
        if (seen && std::abs(seen->x() - place.x()) < 1 && std::abs(seen->y() - place.y()) < 1)
            break;
    }
    return seen;
}

// An overlay as the application shows one: over a whole screen, no window
// manager's.
class Overlay final : public QRasterWindow {
public:
    explicit Overlay(QScreen* screen)
    {
        setFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
        setScreen(screen);
        setGeometry(screen->geometry());
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), QColor(0, 0, 0, 1)); }
};

// Where the desktop finds the pointer with an overlay over the screen at a
// place, the probe standing aside meanwhile, as if it were not there.
std::optional<QPointF> locateWithOverlay(platform::Desktop& desktop, PointerProbe& probe, QPointF place)
{
    probe.standAside(true);
    std::optional<QPointF> located;
    {
        Overlay overlay(QGuiApplication::screenAt(place.toPoint()));
        overlay.show();
        QDeadlineTimer exposed(5000);
        while (!overlay.isExposed() && !exposed.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        desktop.locatePointer([&](QPointF position) { located = position; });
        QDeadlineTimer answered(5000);
        while (!located && !answered.hasExpired()) {
            QCoreApplication::processEvents();
            probe.dispatch(5);
        }
    }
    probe.standAside(false);
    return located;
}

TEST(XwaylandDesktopTest, ThePointerIsFoundWhereTheUserLeftItAndMovedFromThereByTheDistanceAsked)
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no Wayland compositor with Xwayland";
    // First: on KWin the seat has a pointer only once our fake input is there.
    const std::unique_ptr<platform::Desktop> desktop = platform::createDesktop();
    PointerProbe probe;
    QDeadlineTimer ready(5000);
    while (!probe.ready() && !ready.hasExpired())
        ASSERT_TRUE(probe.dispatch(50));
    ASSERT_TRUE(probe.ready());
    EXPECT_TRUE(desktop->movesPointerEverywhere());

    // The user's own mouse, which Xwayland never sees over native windows.
    const std::unique_ptr<platform::WaylandConnection> connection = platform::WaylandConnection::connectToCompositor();
    ASSERT_TRUE(connection);
    platform::VirtualPointer mouse(*connection);
    ASSERT_TRUE(mouse.available());
    const QPointF places[] = {{600, 400}, {2000, 700}};
    for (const QPointF place : places) {
        SCOPED_TRACE(testing::Message() << "the user's pointer at " << place.x() << "," << place.y());
        ASSERT_TRUE(mouse.moveTo(place));
        const std::optional<QPointF> seen = probeSees(probe, place);
        ASSERT_TRUE(seen && std::abs(seen->x() - place.x()) < 1) << "the compositor's pointer never came";

        // An overlay shows (KWin keeps it above the probe: gone for the moves).
        const std::optional<QPointF> located = locateWithOverlay(*desktop, probe, place);
        ASSERT_TRUE(located) << "never answered";
        EXPECT_NEAR(located->x(), place.x(), 1.0);
        EXPECT_NEAR(located->y(), place.y(), 1.0);
        // The overlay is gone from the compositor too once the probe has
        // the pointer again, which it is given at the next motion: until
        // then the first move would go unseen under a dying overlay.
        std::optional<QPointF> back;
        for (QDeadlineTimer gone(5000); !gone.hasExpired() && !back;) {
            mouse.moveBy({});
            connection->flush();
            if (const auto again = probeSees(probe, place, 100);
                again && std::abs(again->x() - place.x()) < 1 && std::abs(again->y() - place.y()) < 1)
                back = again;
        }
        ASSERT_TRUE(back) << "the probe never had the pointer again";

        // Moves go from there by the distance, however late Xwayland learns.
        QPointF target = *located;
        for (const QPointF step : {QPointF(40, 25), QPointF(-100, 60), QPointF(12.5, -30)}) {
            target += step;
            desktop->warpPointer(target);
            const std::optional<QPointF> now = probeSees(probe, target);
            ASSERT_TRUE(now) << "the compositor's pointer never moved";
            EXPECT_NEAR(now->x(), target.x(), 1.0);
            EXPECT_NEAR(now->y(), target.y(), 1.0);
            EXPECT_NEAR(desktop->pointerPosition().x(), target.x(), 1.0);
            EXPECT_NEAR(desktop->pointerPosition().y(), target.y(), 1.0);
        }
    }
    // Where the next test's windows open: sway puts them where the pointer is.
    mouse.moveTo(places[0]);
    connection->roundtrip();
}

// As on a busy machine: the locate gives up before the compositor has told
// Xwayland, here because no window of ours is under the pointer yet.
TEST(XwaylandDesktopTest, APlaceXwaylandLearnsAfterTheLocateGaveUpIsTold)
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no Wayland compositor with Xwayland";
    const std::unique_ptr<platform::Desktop> desktop = platform::createDesktop();
    std::vector<QPointF> corrections;
    desktop->watchPointerCorrections([&](QPointF pointer) { corrections.push_back(pointer); });
    PointerProbe probe;
    QDeadlineTimer ready(5000);
    while (!probe.ready() && !ready.hasExpired())
        ASSERT_TRUE(probe.dispatch(50));
    ASSERT_TRUE(probe.ready());
    const std::unique_ptr<platform::WaylandConnection> connection = platform::WaylandConnection::connectToCompositor();
    ASSERT_TRUE(connection);
    platform::VirtualPointer mouse(*connection);
    ASSERT_TRUE(mouse.available());

    // The user's pointer over the bare desktop, away from where Xwayland last saw it.
    const QPointF lastSeen = desktop->pointerPosition();
    const QPointF place(lastSeen.x() < 500 ? 900 : 300, lastSeen.y() < 400 ? 600 : 250);
    ASSERT_TRUE(mouse.moveTo(place));
    ASSERT_TRUE(probeSees(probe, place)) << "the compositor's pointer never came";
    probe.standAside(true);
    std::optional<QPointF> located;
    desktop->locatePointer([&](QPointF position) { located = position; });
    for (QDeadlineTimer answered(5000); !located && !answered.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(located) << "never answered";
    ASSERT_GT(std::abs(located->x() - place.x()), 100) << "Xwayland knew the place already";

    // Once an overlay of ours is under the pointer, Xwayland is told where
    // the pointer is, and so is the caller; moves go on from there.
    {
        Overlay overlay(QGuiApplication::screenAt(place.toPoint()));
        overlay.show();
        for (QDeadlineTimer told(5000); corrections.empty() && !told.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(corrections.size(), 1u) << "never told";
        EXPECT_NEAR(corrections.front().x(), place.x(), 1.0);
        EXPECT_NEAR(corrections.front().y(), place.y(), 1.0);
        desktop->warpPointer(corrections.front() + QPointF(30, -20));
        // Where the pointer was sent is no news.
        for (QDeadlineTimer quiet(300); !quiet.hasExpired();)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(corrections.size(), 1u);
    }
    // The compositor's pointer went by the distance from the true place.
    probe.standAside(false);
    const QPointF moved = place + QPointF(30, -20);
    std::optional<QPointF> seen;
    for (QDeadlineTimer gone(5000); !gone.hasExpired();) {
        mouse.moveBy({});
        connection->flush();
        seen = probeSees(probe, moved, 100);
        if (seen && std::abs(seen->x() - moved.x()) < 1 && std::abs(seen->y() - moved.y()) < 1)
            break;
    }
    ASSERT_TRUE(seen) << "the probe never had the pointer again";
    EXPECT_NEAR(seen->x(), moved.x(), 1.0);
    EXPECT_NEAR(seen->y(), moved.y(), 1.0);
    mouse.moveTo({600, 400});
    connection->roundtrip();
}

TEST(XwaylandDesktopTest, ANativeProgramInFrontIsNamedAndGetsTheFocusBack)
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no Wayland compositor with Xwayland";
    const std::unique_ptr<platform::Desktop> desktop = platform::createDesktop();
    std::vector<std::unique_ptr<NativeWindow>> windows;
    auto frontIs = [&](const QString& appId) {
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            for (const auto& window : windows)
                window->dispatch(5);
            QCoreApplication::processEvents();
            if (desktop->activeWindow().appClass == appId)
                return true;
        }
        return false;
    };

    // A window just shown has the focus: the presentation program, then another.
    windows.push_back(std::make_unique<NativeWindow>(QStringLiteral("libreoffice-impress")));
    ASSERT_TRUE(frontIs(QStringLiteral("libreoffice-impress")))
        << "seen: '" << desktop->activeWindow().appClass.toStdString() << "'";
    const platform::ForeignWindow slides = desktop->activeWindow();
    EXPECT_NE(slides.id, 0u);
    // Asked as soon as the window itself knows, before our event loop has
    // run: a remote's key pressed just after the user chose the window.
    windows.push_back(std::make_unique<NativeWindow>(QStringLiteral("org.example.notes")));
    for (QDeadlineTimer told(5000); !windows.back()->activated() && !told.hasExpired();)
        windows.back()->dispatch(20);
    ASSERT_TRUE(windows.back()->activated());
    QString front;
    for (QDeadlineTimer asked(2000); !asked.hasExpired(); QThread::msleep(10)) {
        front = desktop->activeWindow().appClass;
        if (front == QStringLiteral("org.example.notes"))
            break;
    }
    EXPECT_EQ(front.toStdString(), "org.example.notes");
    EXPECT_NE(desktop->activeWindow().id, slides.id);

    // Given back, as after an effect that had taken the keyboard.
    desktop->activateWindow(slides.id);
    EXPECT_TRUE(frontIs(QStringLiteral("libreoffice-impress")));
    QDeadlineTimer told(5000);
    while (!windows.front()->activated() && !told.hasExpired())
        windows.front()->dispatch(20);
    EXPECT_TRUE(windows.front()->activated()) << "the program itself was told it has the focus";
}

TEST(XwaylandDesktopTest, AScreenCaptureShowsNativeWindowsToo)
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no Wayland compositor with Xwayland";
    const std::unique_ptr<platform::Desktop> desktop = platform::createDesktop();
    NativeWindow window(QStringLiteral("org.example.slides")); // grey
    QDeadlineTimer shown(5000);
    while (!window.shown() && !shown.hasExpired())
        window.dispatch(20);
    ASSERT_TRUE(window.shown());

    // The native window's grey is in the picture; Xwayland alone shows black there.
    auto greyPixels = [](const QImage& picture) {
        const QImage image = picture.convertToFormat(QImage::Format_RGB32);
        qint64 count = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                count += (line[x] & 0xffffff) == 0xf0f0f0;
        }
        return count;
    };
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    QImage image;
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        window.dispatch(20);
        std::optional<QImage> taken;
        desktop->captureScreen(screen, [&](const QImage& picture) { taken = picture; });
        EXPECT_FALSE(taken) << "answered later, through the event loop: nothing waits for the compositor";
        QDeadlineTimer answer(2000);
        while (!taken && !answer.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        image = taken.value_or(QImage());
        if (greyPixels(image) >= 320 * 240 / 2)
            break;
    }
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), screen->geometry().size() * screen->devicePixelRatio());
    EXPECT_GE(greyPixels(image), 320 * 240 / 2) << "the native window is missing from the picture";
    // Opaque throughout, as a screen is: drawn over anything, it hides it.
    int clear = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            clear += qAlpha(image.pixel(x, y)) != 255;
    EXPECT_EQ(clear, 0);
}

// Run on Xvfb with a compositor beside it (see CMakeLists.txt): a Wayland
// session's variables where the X server is not Xwayland, as with a nested
// or remote X server.
TEST(XwaylandDesktopTest, AnotherXServerKeepsItsOwnPointerBesideACompositor)
{
    const QByteArray compositor = qgetenv("PRESENTER_TEST_WAYLAND_DISPLAY");
    if (compositor.isEmpty())
        GTEST_SKIP() << "runs on Xvfb beside a compositor";
    qputenv("WAYLAND_DISPLAY", compositor);
    qputenv("XDG_SESSION_TYPE", "wayland");
    const std::unique_ptr<platform::Desktop> desktop = platform::createDesktop();
    desktop->warpPointer({123, 77});
    QDeadlineTimer deadline(3000);
    while (QCursor::pos() != QPoint(123, 77) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(QCursor::pos(), QPoint(123, 77)) << "the pointer went to the compositor instead";
}

// Last: it moves the outputs for the rest of the run.
TEST(XwaylandDesktopTest, OutputsAwayFromTheOriginKeepTheSameCoordinatesAsXwayland)
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no Wayland compositor with Xwayland";
    ASSERT_EQ(std::system("swaymsg -q output HEADLESS-1 pos 300 200"), 0);
    PointerProbe probe;
    QDeadlineTimer ready(5000);
    while (!probe.ready() && !ready.hasExpired())
        ASSERT_TRUE(probe.dispatch(50));
    const std::unique_ptr<platform::Desktop> desktop = platform::createDesktop();
    // Xwayland's root uses the compositor's coordinates: its screen is at
    // 300,200 too. Found there, and moved there.
    const std::unique_ptr<platform::WaylandConnection> connection = platform::WaylandConnection::connectToCompositor();
    ASSERT_TRUE(connection);
    platform::VirtualPointer mouse(*connection);
    const QPointF place(650, 450);
    ASSERT_TRUE(mouse.moveTo(place));
    ASSERT_TRUE(probeSees(probe, place));
    const std::optional<QPointF> located = locateWithOverlay(*desktop, probe, place);
    ASSERT_TRUE(located);
    EXPECT_NEAR(located->x(), place.x(), 1.0);
    EXPECT_NEAR(located->y(), place.y(), 1.0);
    const QPointF target(700, 500);
    desktop->warpPointer(target);
    QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired()) {
        probe.dispatch(20);
        if (probe.position() && std::abs(probe.position()->x() - target.x()) < 1)
            break;
    }
    ASSERT_TRUE(probe.position());
    EXPECT_NEAR(probe.position()->x(), target.x(), 1.0);
    EXPECT_NEAR(probe.position()->y(), target.y(), 1.0);
}

} // namespace
