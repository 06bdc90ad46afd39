// A native Wayland client for the end-to-end sessions on sway and KWin:
// prints where the compositor's pointer is ("pointer X Y", compositor
// coordinates) as it moves, shows a native window for each --window APPID
// given ("keys APPID N" when N key presses have reached it), and a panel
// along the bottom of the first output with --panel.
//
// On KWin and GNOME, where the test tools of wlroots do not work, three
// more uses, each on its own: --pixel X Y prints the colour the compositor
// shows there ("R G B", through KWin's or GNOME Shell's screenshot
// service), --key (KWin) presses and releases the space bar through KWin's
// fake input, and --move X Y (KWin) puts the pointer there through it, as
// the user's mouse would. On KWin these need the test's desktop entry to
// allow them; GNOME Shell answers only in its unsafe mode. Without a layer
// shell (GNOME) the probe cannot see the pointer and does not wait for it.
//
// Lines "aside" and "back" on its input make the probe let the pointer
// through to what is below it, as if it were not there, and take it again.
#include "platform/nativewindow.h"
#include "platform/panel.h"
#include "platform/pointerprobe.h"
#include "platform/wayland/compositorservice.h"
#include "platform/wayland/gnomescreenshot.h"
#include "platform/wayland/kwinscreenshot.h"
#include "platform/wayland/waylandconnection.h"
#include "fake-input-client-protocol.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImage>
#include <QString>
#include <QThread>

#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

int printPixel(const platform::WaylandConnection* connection, int x, int y)
{
    if (!connection)
        return 1;
    const QRect pixel(x, y, 1, 1);
    const pid_t compositor = connection->compositorPid();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    QImage image;
    QEventLoop answered;
    const auto taken = [&](const QImage& picture, bool) {
        image = picture;
        answered.quit();
    };
    std::unique_ptr<QObject> shot;
    if (connection->isKwin())
        shot = std::make_unique<platform::KwinScreenshot>(
            bus, platform::compositorService(bus, QStringLiteral("org.kde.KWin"), compositor), pixel, 5000, taken);
    else
        shot = std::make_unique<platform::GnomeScreenshot>(
            bus, platform::compositorService(bus, QStringLiteral("org.gnome.Shell.Screenshot"), compositor), pixel,
            5000, taken);
    answered.exec();
    if (image.isNull())
        return 1;
    const QRgb colour = image.pixel(0, 0);
    std::printf("%d %d %d\n", qRed(colour), qGreen(colour), qBlue(colour));
    return 0;
}

int pressSpace(platform::WaylandConnection* connection)
{
    org_kde_kwin_fake_input* input = connection ? connection->fakeInput() : nullptr;
    if (!input || wl_proxy_get_version(reinterpret_cast<wl_proxy*>(input)) < 4)
        return 1;
    org_kde_kwin_fake_input_authenticate(input, "waylandprobe", "The test types a key");
    connection->roundtrip();
    QThread::msleep(500); // the new keyboard is announced to the others first
    constexpr std::uint32_t kSpace = 57; // KEY_SPACE
    org_kde_kwin_fake_input_keyboard_key(input, kSpace, 1);
    org_kde_kwin_fake_input_keyboard_key(input, kSpace, 0);
    return connection->roundtrip() ? 0 : 1;
}

int movePointer(platform::WaylandConnection* connection, double x, double y)
{
    org_kde_kwin_fake_input* input = connection ? connection->fakeInput() : nullptr;
    if (!input || wl_proxy_get_version(reinterpret_cast<wl_proxy*>(input)) < 4)
        return 1;
    org_kde_kwin_fake_input_authenticate(input, "waylandprobe", "The test moves the pointer");
    org_kde_kwin_fake_input_pointer_motion_absolute(input, wl_fixed_from_double(x), wl_fixed_from_double(y));
    return connection->roundtrip() ? 0 : 1;
}

// A line from the test, when one has come.
std::optional<std::string> lineFromTest()
{
    static std::string pending;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    while (poll(&input, 1, 0) > 0 && (input.revents & POLLIN)) {
        char c = 0;
        if (read(STDIN_FILENO, &c, 1) != 1)
            break;
        if (c == '\n')
            return std::exchange(pending, std::string());
        pending += c;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // On KWin the seat has a pointer only once a fake input device is there:
    // this connection's, when the desktop entry allows it.
    const std::unique_ptr<platform::WaylandConnection> connection = platform::WaylandConnection::connectToCompositor();
    if (argc == 4 && std::strcmp(argv[1], "--pixel") == 0)
        return printPixel(connection.get(), std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc == 2 && std::strcmp(argv[1], "--key") == 0)
        return pressSpace(connection.get());
    if (argc == 4 && std::strcmp(argv[1], "--move") == 0)
        return movePointer(connection.get(), std::atof(argv[2]), std::atof(argv[3]));
    PointerProbe probe;
    const bool seesPointer = connection && connection->layerShell();
    QDeadlineTimer deadline(10000);
    while (seesPointer && !probe.ready() && !deadline.hasExpired())
        if (!probe.dispatch(50))
            return 1;
    if (seesPointer && !probe.ready())
        return 2;
    std::vector<std::unique_ptr<NativeWindow>> windows;
    std::vector<const char*> appIds;
    std::vector<int> keysSeen;
    std::unique_ptr<Panel> panel;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0 && i + 1 < argc) {
            appIds.push_back(argv[++i]);
            keysSeen.push_back(0);
            windows.push_back(std::make_unique<NativeWindow>(QString::fromUtf8(appIds.back())));
        }
        else if (std::strcmp(argv[i], "--panel") == 0)
            panel = std::make_unique<Panel>();
    }
    while (panel && !panel->shown() && !deadline.hasExpired())
        if (!panel->dispatch(50))
            return 3;
    std::puts("ready");
    std::fflush(stdout);
    std::optional<QPointF> last;
    const auto windowsAlive = [&windows, &panel] {
        for (const auto& window : windows)
            if (!window->dispatch(0))
                return false;
        return !panel || panel->dispatch(0);
    };
    while (probe.dispatch(20) && windowsAlive()) {
        if (const std::optional<std::string> line = lineFromTest()) {
            probe.standAside(*line == "aside");
            if (*line == "aside")
                last.reset();
        }
        if (probe.position() && probe.position() != last) {
            last = probe.position();
            std::printf("pointer %.1f %.1f\n", last->x(), last->y());
            std::fflush(stdout);
        }
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (windows[i]->keysPressed() != keysSeen[i]) {
                keysSeen[i] = windows[i]->keysPressed();
                std::printf("keys %s %d\n", appIds[i], keysSeen[i]);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
