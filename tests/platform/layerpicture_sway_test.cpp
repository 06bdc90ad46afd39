// An overlay's picture on the layer shell, in a headless sway session with two
// outputs and Xwayland (tools/with-sway --second-output --xwayland; the xcb
// platform), read back from the compositor's own screenshots.
#include "platform/desktop.h"
#include "panel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The colour the compositor shows at a point of its layout.
QRgb shownAt(QPoint at)
{
    QProcess grim;
    grim.start("grim", {"-g", QString("%1,%2 1x1").arg(at.x()).arg(at.y()), "-t", "ppm", "-"});
    if (!grim.waitForFinished(10000))
        return 0;
    const QByteArray out = grim.readAllStandardOutput();
    if (out.size() < 3)
        return 0;
    const auto* rgb = reinterpret_cast<const uchar*>(out.constData() + out.size() - 3);
    return qRgb(rgb[0], rgb[1], rgb[2]);
}

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 && std::abs(qBlue(a) - qBlue(b)) <= 8;
}

// Waits, dispatching both clients, until the compositor shows the colour
// there (or, with shown false, anything else).
bool showsSoon(QPoint at, QRgb colour, Panel* panel = nullptr, bool shown = true)
{
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (panel)
            panel->dispatch(10);
        if (near(shownAt(at), colour) == shown)
            return true;
    }
    return false;
}
bool goneSoon(QPoint at, QRgb colour) { return showsSoon(at, colour, nullptr, false); }

// The compositor's picture of a square around a point, cursor included.
QImage shownAround(QPoint centre, int half)
{
    QProcess grim;
    grim.start("grim", {"-g", QString("%1,%2 %3x%3").arg(centre.x() - half).arg(centre.y() - half).arg(2 * half),
                        "-t", "ppm", "-"});
    if (!grim.waitForFinished(10000))
        return {};
    return QImage::fromData(grim.readAllStandardOutput(), "PPM");
}

bool uniform(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
    return !image.isNull();
}

// Whether a picture's shared memory is mapped in this process.
bool holdsOverlayMemory()
{
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("presenter-overlay");
}

constexpr QRgb kRed = 0xffd02020;
constexpr QRgb kBlue = 0xff2040d0;

// Paints from a picture of the whole window that the test changes.
platform::OverlayPicture::Painter paintFrom(const QImage& content)
{
    return [&content](QImage& target, const QRegion& region) {
        QPainter painter(&target);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& rect : region)
            painter.drawImage(rect, content, rect);
    };
}

class LayerPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "no Wayland compositor with Xwayland";
        if (QGuiApplication::screens().size() < 2)
            GTEST_SKIP() << "needs two outputs";
        desktop = platform::createDesktop();
    }
    std::unique_ptr<platform::Desktop> desktop;
};

TEST_F(LayerPictureTest, APictureCoversItsWindowsPlaceAbovePanelsOnEitherOutput)
{
    Panel panel; // along the bottom of the first output
    QDeadlineTimer panelShown(5000);
    while (!panel.shown() && !panelShown.hasExpired())
        ASSERT_TRUE(panel.dispatch(20));
    ASSERT_TRUE(panel.shown());

    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        SCOPED_TRACE(testing::Message() << geometry.x() << "," << geometry.y());
        QWindow window;
        window.setScreen(screen);
        window.setGeometry(geometry);
        QImage content(geometry.size(), QImage::Format_ARGB32_Premultiplied);
        content.fill(kRed);
        std::unique_ptr<platform::OverlayPicture> picture = desktop->createOverlayPicture(&window, paintFrom(content));
        ASSERT_TRUE(picture) << "sway has a layer shell";
        ASSERT_TRUE(picture->update(content.rect()));
        const QPoint corner = geometry.bottomLeft() + QPoint(10, -10); // in the first output's panel
        EXPECT_TRUE(showsSoon(geometry.center(), kRed, &panel));
        EXPECT_TRUE(showsSoon(corner, kRed, &panel)) << "below the panel";

        // Only what changed: a blue square, the rest as it was.
        QPainter(&content).fillRect(QRect(100, 100, 50, 50), kBlue);
        ASSERT_TRUE(picture->update(QRect(100, 100, 50, 50)));
        EXPECT_TRUE(showsSoon(geometry.topLeft() + QPoint(120, 120), kBlue));
        EXPECT_TRUE(near(shownAt(geometry.topLeft() + QPoint(200, 120)), kRed));

        picture->withdraw();
        EXPECT_TRUE(goneSoon(geometry.topLeft() + QPoint(200, 120), kRed));
        EXPECT_TRUE(holdsOverlayMemory()) << "kept for the next showing, which is then quick";

        // Shown again from that memory: whole, though little is said to
        // have changed, and nothing of the earlier frame.
        content.fill(kBlue);
        ASSERT_TRUE(picture->update(QRect(0, 0, 10, 10)));
        EXPECT_TRUE(showsSoon(geometry.topLeft() + QPoint(200, 120), kBlue));
        EXPECT_TRUE(near(shownAt(geometry.center()), kBlue));
        picture->withdraw();
        EXPECT_TRUE(goneSoon(geometry.center(), kBlue));
    }
}

TEST_F(LayerPictureTest, AWindowThatIsNotTheWholeScreenIsCoveredWhereItIs)
{
    QScreen* second = QGuiApplication::screens().at(1);
    const QRect place(second->geometry().topLeft() + QPoint(300, 200), QSize(400, 300));
    QWindow window;
    window.setScreen(second);
    window.setGeometry(place);
    QImage content(place.size(), QImage::Format_ARGB32_Premultiplied);
    content.fill(kBlue);
    std::unique_ptr<platform::OverlayPicture> picture = desktop->createOverlayPicture(&window, paintFrom(content));
    ASSERT_TRUE(picture);
    ASSERT_TRUE(picture->update(content.rect()));
    EXPECT_TRUE(showsSoon(place.topLeft() + QPoint(5, 5), kBlue));
    EXPECT_TRUE(showsSoon(place.bottomRight() - QPoint(5, 5), kBlue));
    EXPECT_FALSE(near(shownAt(place.topLeft() - QPoint(5, 5)), kBlue)) << "nothing beyond the window";
    EXPECT_FALSE(near(shownAt(place.bottomRight() + QPoint(5, 5)), kBlue));

    // Moved: placed again where the window is now.
    window.setGeometry(place.translated(-200, 100));
    ASSERT_TRUE(picture->update(content.rect()));
    EXPECT_TRUE(showsSoon(place.topLeft() + QPoint(-195, 105), kBlue));
    EXPECT_TRUE(goneSoon(place.topLeft() + QPoint(5, 5), kBlue));
}

// An overlay hides the pointer by giving its window a blank cursor: the
// compositor shows none while the pointer is over the window, even with the
// window's picture on the layer above it.
TEST_F(LayerPictureTest, ABlankCursorOnTheWindowBelowHidesThePointer)
{
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.setStyleSheet("background: #2040d0");
    window.show();
    QImage content(window.size(), QImage::Format_ARGB32_Premultiplied);
    content.fill(Qt::transparent);
    QPainter(&content).fillRect(QRect(0, 0, 200, 200), kRed);
    std::unique_ptr<platform::OverlayPicture> picture =
        desktop->createOverlayPicture(window.windowHandle(), paintFrom(content));
    ASSERT_TRUE(picture);
    ASSERT_TRUE(picture->update(content.rect()));

    struct Case {
        QPoint at;
        bool blank;
    };
    for (const Case c : {Case{{400, 300}, false}, Case{{400, 300}, true}, Case{{100, 100}, true}}) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y() << (c.blank ? " blank" : " arrow"));
        window.setCursor(c.blank ? Qt::BlankCursor : Qt::ArrowCursor);
        desktop->warpPointer(c.at);
        // The square to the right of and below the pointer's hot spot.
        const QPoint around = c.at + QPoint(12, 12);
        const bool arrowSeen = [&] {
            QDeadlineTimer deadline(3000);
            while (!deadline.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                const bool seen = !uniform(shownAround(around, 12));
                if (seen != c.blank)
                    return seen;
            }
            return !c.blank;
        }();
        EXPECT_EQ(arrowSeen, !c.blank);
    }
}

} // namespace
