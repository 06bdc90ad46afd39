// Watches the screen for the spotlight at a place, for
// bench/app/spotlight_load.py:
//
//   spot_watch X Y FAR_X
//   spot_watch --put X Y      (KWin: puts the pointer there, as the user's mouse would)
//
// Prints "ready" once it watches, then, as soon as the screen shows the
// place (X - 25, Y) clear and (FAR_X, Y) dimmed, the time of the picture that
// showed it (CLOCK_MONOTONIC, in milliseconds), the milliseconds between two
// pictures and the time of the first picture that showed the effect at all,
// and exits 0; exits 1 when that has not come within 5 s. In a Wayland
// session the compositor's own picture of the row between the two places
// (a screen copy on wlroots, KWin's or GNOME Shell's screenshot service),
// else the X server's root window.
#include "platform/wayland/compositorservice.h"
#include "platform/wayland/gnomescreenshot.h"
#include "platform/wayland/kwinscreenshot.h"
#include "platform/wayland/screencopy.h"
#include "platform/wayland/virtualpointer.h"
#include "platform/wayland/waylandconnection.h"

#include <QDBusConnection>
#include <QCoreApplication>
#include <QImage>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

constexpr double kGiveUpMs = 5000;

double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

int brightness(QRgb colour) { return qRed(colour) + qGreen(colour) + qBlue(colour); }

bool dimmed(int far) { return brightness(QRgb(far)) < 400; }
bool spotAt(int beside, int far) { return dimmed(far) && brightness(QRgb(beside)) > 600; }

struct Watch {
    int x = 0;
    int y = 0;
    int far = 0;
    double started = 0;
    double shown = 0; // when the effect first showed at all
    int pictures = 0;

    void seen(int farColour)
    {
        if (shown == 0 && dimmed(farColour))
            shown = nowMs();
    }
    int found()
    {
        const double at = nowMs();
        std::printf("%.1f %.1f %.1f\n", at, (at - started) / std::max(pictures, 1), shown == 0 ? at : shown);
        std::fflush(stdout);
        return 0;
    }
};

int watchRoot(Watch& watch)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto pixel = [&](int x, int y) -> std::uint32_t {
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
            nullptr);
        std::uint32_t value = 0;
        if (image && xcb_get_image_data_length(image) >= 4)
            std::memcpy(&value, xcb_get_image_data(image), 4);
        std::free(image);
        return value;
    };
    std::puts("ready");
    std::fflush(stdout);
    watch.started = nowMs();
    while (nowMs() - watch.started < kGiveUpMs) {
        const std::uint32_t beside = pixel(watch.x - 25, watch.y);
        const std::uint32_t far = pixel(watch.far, watch.y);
        ++watch.pictures;
        watch.seen(int(far));
        if (spotAt(int(beside), int(far))) {
            xcb_disconnect(c);
            return watch.found();
        }
        usleep(500);
    }
    xcb_disconnect(c);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--put") == 0) {
        QCoreApplication app(argc, argv);
        std::unique_ptr<platform::WaylandConnection> connection = platform::WaylandConnection::connectToCompositor();
        if (!connection)
            return 1;
        platform::VirtualPointer pointer(*connection);
        return pointer.moveTo(QPointF(std::atof(argv[2]), std::atof(argv[3]))) && connection->roundtrip() ? 0 : 1;
    }
    if (argc != 4)
        return 2;
    Watch watch{std::atoi(argv[1]), std::atoi(argv[2]), std::atoi(argv[3])};
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return watchRoot(watch);

    QCoreApplication app(argc, argv);
    std::unique_ptr<platform::WaylandConnection> connection = platform::WaylandConnection::connectToCompositor();
    if (!connection)
        return 1;
    // The row from one place to the other, no more: a whole screen takes
    // longer to copy than a frame lasts.
    const int left = std::min(watch.x - 25, watch.far);
    const QRect row(left, watch.y, std::max(watch.x - 25, watch.far) - left + 1, 1);
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QString kwin = connection->isKwin()
                             ? platform::compositorService(bus, QStringLiteral("org.kde.KWin"), connection->compositorPid())
                             : QString();
    const QString shell = connection->screencopyManager() || connection->isKwin()
                              ? QString()
                              : platform::compositorService(bus, QStringLiteral("org.gnome.Shell.Screenshot"),
                                                            connection->compositorPid());
    if (!connection->screencopyManager() && kwin.isEmpty() && shell.isEmpty())
        return 1;

    int result = 1;
    QObject* shot = nullptr;
    std::function<void()> take;
    const auto taken = [&](const QImage& picture) {
        shot->deleteLater();
        ++watch.pictures;
        const QPoint beside(watch.x - 25 - row.x(), 0);
        const QPoint far(watch.far - row.x(), 0);
        if (picture.rect().contains(far))
            watch.seen(int(picture.pixel(far)));
        if (picture.rect().contains(beside) && picture.rect().contains(far)
            && spotAt(int(picture.pixel(beside)), int(picture.pixel(far)))) {
            result = watch.found();
            app.exit(0);
            return;
        }
        QTimer::singleShot(0, take);
    };
    take = [&] {
        if (nowMs() - watch.started > kGiveUpMs) {
            app.exit(1);
            return;
        }
        // One picture after the other.
        if (connection->screencopyManager())
            shot = new platform::ScreenCopy(*connection, QRect(0, 0, 1, 1), 1000, taken, &app, row);
        else if (!kwin.isEmpty())
            shot = new platform::KwinScreenshot(bus, kwin, row, 1000, [&](const QImage& p, bool) { taken(p); }, &app);
        else
            shot = new platform::GnomeScreenshot(bus, shell, row, 1000, [&](const QImage& p, bool) { taken(p); }, &app);
    };
    std::puts("ready");
    std::fflush(stdout);
    watch.started = nowMs();
    QTimer::singleShot(0, take);
    app.exec();
    return result;
}
