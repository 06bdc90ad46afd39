// On a real X server with a window manager and a compositor: the overlay
// stays above a full-screen window, comes back on top after another window is
// raised, and lets the slide show through where it draws nothing.
#include "config/localconfig.h"
#include "platform/windowstack.h"
#include "scenes/scenewindow.h"
#include "scenes/scenewindowcontroller.h"
#include "scenes/laserview.h"
#include "scenes/magnifierview.h"
#include "scenes/spotlightview.h"
#include "scenes/virtualscene.h"

#include "support/fakeclock.h"
#include "support/recordingsink.h"
#include "support/wait.h"

#include <QGuiApplication>
#include <QLineF>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

class Slide final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
    }
};

void settle(int ms = 300) { waitUntil([] { return false; }, ms); }

// A full-screen white slide under the overlays, and their settings.
class X11Overlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != u"xcb")
            GTEST_SKIP() << "needs X11";
        config.setGrayLevelSpotlight(75);
        slide.showFullScreen();
        slide.activateWindow();
    }

    QTemporaryDir dir;
    FakeClock clock{localTime(2026, 1, 1, 9, 0)};
    RecordingSink log;
    LocalConfig config{{dir.path() + "/s", dir.path() + "/c", &clock}};
    Slide slide;
};

TEST_F(X11Overlay, StaysAboveAFullScreenWindowAndComesBack)
{
    settle(600);

    SceneServices services;
    services.config = &config;
    VirtualScene scene(services);
    scene.init();
    EXPECT_FALSE(log.lines().contains("未检测到合成管理器，叠加层无法透明显示")) << "xcompmgr runs";
    scene.bringToFront();
    scene.sceneOpen(1, 0, QPointF(300, 300));
    settle();

    SceneWindow* overlay = scene.sceneWindows().first()->window();
    ASSERT_TRUE(overlay->isVisible());
    const QList<const QWindow*> ours{overlay->windowHandle()};
    EXPECT_EQ(platform::windowsAbove(overlay->windowHandle(), ours), 0);
    EXPECT_FALSE(overlay->isActiveWindow()) << "the overlay never takes the focus";

    // The slide shows through: bright at the spot, dimmed elsewhere.
    QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    EXPECT_GT(qGray(shot.pixel(300, 300)), 240);
    const int dimmed = qRound(255 * (1 - SpotlightView::dimmingAlpha(75)));
    EXPECT_NEAR(qGray(shot.pixel(1000, 700)), dimmed, 6);

    // Another program's window raised above the overlay (one that, like the
    // overlay, stacks itself without the window manager)...
    QWidget intruder(nullptr, Qt::Window | Qt::X11BypassWindowManagerHint);
    intruder.setGeometry(100, 100, 400, 300);
    intruder.show();
    settle();
    intruder.raise();
    settle();
    ASSERT_GE(platform::windowsAbove(overlay->windowHandle(), ours), 1);
    // ...is put back under it by the periodic check.
    scene.topmostCheck();
    settle();
    EXPECT_EQ(platform::windowsAbove(overlay->windowHandle(), ours), 0);

    scene.sceneClose();
    scene.hide();
}

// Moved about several times, each effect leaves nothing where it was: what
// the screen shows at the old places is the slide (or its dimming) again.
TEST_F(X11Overlay, MovingEffectsLeaveNoTrails)
{
    config.setMagnification(2);
    settle(600);

    QPointF spot(300, 300);
    SceneServices services;
    services.config = &config;
    services.captureScreen = [](QScreen* screen, std::function<void(QImage)> taken) {
        taken(screen->grabWindow(0).toImage());
    };
    VirtualScene scene(services);
    scene.init();
    scene.bringToFront();
    const QList<QPointF> path{{300, 300}, {420, 330}, {560, 380}, {700, 420}, {860, 460}};
    const auto moveAlong = [&] {
        for (const QPointF& at : path) {
            spot = at;
            scene.moveSpot(spot);
            settle(120);
        }
        settle(300);
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    };
    const int dimmed = qRound(255 * (1 - SpotlightView::dimmingAlpha(75)));

    scene.sceneOpen(1, 0, spot);
    QImage shot = moveAlong();
    for (int i = 0; i + 1 < path.size(); ++i)
        EXPECT_NEAR(qGray(shot.pixel(path[i].toPoint())), dimmed, 8) << "spotlight trail at " << i;
    EXPECT_GT(qGray(shot.pixel(path.last().toPoint())), 240);
    scene.sceneClose();

    scene.sceneOpen(3, 0, spot);
    shot = moveAlong();
    for (int i = 0; i + 1 < path.size(); ++i)
        EXPECT_GT(qGray(shot.pixel(path[i].toPoint())), 240) << "laser trail at " << i;
    EXPECT_LT(qGray(shot.pixel(path.last().toPoint())), 200) << "the dot";
    scene.sceneClose();

    scene.sceneOpen(2, 0, spot);
    settle(800); // the lens waits for the snapshot
    shot = moveAlong();
    const double radius = MagnifierView::lensRect({}, shot.height(), config.scaleLevelMagnifier()).width() / 2;
    // Just inside the ring's old places, left of each old centre: the slide,
    // unless the new lens covers it.
    const QPointF current = path.last();
    for (int i = 0; i + 1 < path.size(); ++i) {
        const QPointF ring = path[i] - QPointF(radius - 2, 0);
        if (QLineF(ring, current).length() < radius + 4)
            continue;
        EXPECT_GT(qGray(shot.pixel(ring.toPoint())), 240) << "lens trail at " << i;
    }
    EXPECT_LT(qGray(shot.pixel((current - QPointF(radius - 2, 0)).toPoint())), 60) << "the ring";
    scene.sceneClose();
    scene.hide();
}

} // namespace
