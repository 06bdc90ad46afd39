// On a real X server with a window manager and a compositor: the overlay
// stays above a full-screen window, comes back on top after another window is
// raised, and lets the slide show through where it draws nothing.
#include "config/localconfig.h"
#include "platform/windowstack.h"
#include "scenes/scenewindow.h"
#include "scenes/scenewindowcontroller.h"
#include "scenes/spotlightview.h"
#include "scenes/virtualscene.h"

#include "support/fakeclock.h"
#include "support/recordingsink.h"
#include "support/wait.h"

#include <QGuiApplication>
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

TEST(X11Overlay, StaysAboveAFullScreenWindowAndComesBack)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "needs X11";
    QTemporaryDir dir;
    FakeClock clock(localTime(2026, 1, 1, 9, 0));
    RecordingSink log;
    LocalConfig config({dir.path() + "/s", dir.path() + "/c", &clock});
    config.setGrayLevelSpotlight(75);

    Slide slide;
    slide.showFullScreen();
    slide.activateWindow();
    settle(600);

    SceneServices services;
    services.config = &config;
    services.spotPosition = [] { return QPointF(300, 300); };
    VirtualScene scene(services);
    scene.init();
    EXPECT_FALSE(log.lines().contains("未检测到合成管理器，叠加层无法透明显示")) << "xcompmgr runs";
    scene.makeKeyAndOrderFront();
    scene.sceneOpen(1, 0);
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
    scene.orderOut();
}

} // namespace
