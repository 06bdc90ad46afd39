/*
 * Checks that the scene overlays, when the platform gives them an overlay picture, present their
 * drawing through it and leave their own window clear. The fixture builds two scenes from the same
 * services, one whose factory hands out FakePicture objects and one without a factory. act applies
 * every step to both, so the plain scene's own rendering is the reference each picture must match.
 * FakePicture paints queued changes from the event loop like a compositor layer and records
 * damage, update counts and withdrawal. The tests cover content, the lens snapshot, partial damage
 * and withdrawal, no window repaints on motion, and falling back to the window when update fails.
 */
#include "config/localconfig.h"
#include "scenes/magnifierview.h"
#include "scenes/overlaymirror.h"
#include "scenes/scenewindow.h"
#include "scenes/scenewindowcontroller.h"
#include "scenes/sceneviewcontroller.h"
#include "scenes/virtualscene.h"

#include "support/fakeclock.h"
#include "support/qtprinters.h"
#include "support/recordingsink.h"
#include "support/wait.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// The layer a compositor keeps above every window: what was presented. One
// buffer, painted from the event loop where the changes were said.
class FakePicture final : public QObject, public platform::OverlayPicture {
public:
    // The canvas starts transparent, so parts never painted match the transparent background that
    // drawn() renders.
    FakePicture(QSize size, Painter painter)
        : canvas_(size, QImage::Format_ARGB32_Premultiplied), painter_(std::move(painter))
    {
        canvas_.fill(Qt::transparent);
    }
    // Changes are collected in pending_ and painted later from the event loop, so several updates
    // before the loop runs are painted once. The counters record every call, even when fails makes
    // the return value false.
    bool update(const QRegion& changed) override
    {
        ++updates;
        damage += changed;
        pending_ += changed;
        withdrawn = false;
        // A later queued call finds pending_ empty once an earlier one has painted it all, and
        // does nothing.
        QMetaObject::invokeMethod(this, [this] {
            if (pending_.isEmpty())
                return;
            painter_(canvas_, pending_);
            pending_ = QRegion();
            // shown is a separate copy taken after each paint, which the tests compare with the
            // reference rendering.
            shown = canvas_.copy();
        }, Qt::QueuedConnection);
        return !fails;
    }
    void withdraw() override
    {
        // Withdrawal clears the canvas but leaves shown as it was. The next update() resets
        // withdrawn.
        withdrawn = true;
        canvas_.fill(Qt::transparent);
    }

    // Public so the fixture can tell pictures apart; pictureOf matches them only by this size
    // against the window's.
    QImage canvas_;
    QImage shown;
    QRegion damage;
    int updates = 0;
    bool withdrawn = false;
    bool fails = false;

private:
    Painter painter_;
    QRegion pending_;
};

// A picture of the screen whose every pixel differs from its neighbours.
QImage pattern(QSize size)
{
    // Red and green come from x and y modulo 256, and blue from the 256-pixel block index. For
    // example, (300, 10) gives (44, 10, 1).
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256 + y / 256 * 8) % 256));
    return image;
}

class Mirror : public ::testing::Test {
protected:
    void SetUp() override
    {
        config = std::make_unique<LocalConfig>(LocalConfig::Environment{dir.path() + "/s", dir.path() + "/c", &clock});
        SceneServices services;
        services.config = config.get();
        services.remainingSeconds = [] { return 0u; };
        // The capture is delivered at once, at the screen's size in points. Without a screen it is
        // 1440 × 900.
        services.captureScreen = [](QScreen* screen, std::function<void(QImage)> taken) {
            taken(pattern(screen ? screen->size() : QSize(1440, 900)));
        };
        // A null window gets no picture. fails is taken from failing when the picture is created,
        // so changing failing later affects only pictures made afterwards.
        services.overlayPicture = [this](QWindow* window, platform::OverlayPicture::Painter painter)
            -> std::unique_ptr<platform::OverlayPicture> {
            if (!window)
                return nullptr;
            auto picture = std::make_unique<FakePicture>(window->size(), std::move(painter));
            picture->fails = failing;
            // Stored as a QPointer, the entry becomes null once the picture is deleted, and the
            // loops over pictures skip it.
            pictures.push_back(picture.get());
            return picture;
        };
        scene = std::make_unique<VirtualScene>(services);
        scene->init();
        // The same overlays without a picture, as they draw themselves.
        services.overlayPicture = nullptr;
        plain = std::make_unique<VirtualScene>(services);
        plain->init();
    }

    SceneWindow* window(int i) { return scene->sceneWindows().at(i)->window(); }
    // Does the same to both sets of overlays.
    void act(const std::function<void(VirtualScene&)>& action)
    {
        action(*scene);
        action(*plain);
    }

    // What the views would show on screen i, drawing themselves.
    QImage drawn(int i) const
    {
        // The plain scene's window is rendered with its children onto transparency. This is the
        // image every picture of the mirrored scene must come to show.
        QWidget* window = plain->sceneWindows().at(i)->window();
        QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        window->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    // Whether the window itself shows a coloured pixel there (the test
    // platform keeps no alpha: only colour, such as the laser dot's, shows).
    bool windowShows(int i, QPoint at)
    {
        // The mirrored window's real pixels, grabbed from the screen. They should stay clear
        // wherever a picture presents the drawing.
        const QImage image = window(i)->screen()->grabWindow(window(i)->winId()).toImage();
        const QRgb pixel = image.pixel(at);
        // A sum above 100 counts as shown, since the test platform keeps colour but not alpha.
        return qRed(pixel) + qGreen(pixel) + qBlue(pixel) > 100;
    }
    FakePicture* pictureOf(int i)
    {
        // Returns the first live picture whose canvas matches screen i's window size, or null if
        // none is left.
        for (FakePicture* picture : pictures)
            if (picture && picture->canvas_.size() == window(i)->size())
                return picture;
        return nullptr;
    }

    QTemporaryDir dir;
    FakeClock clock{localTime(2026, 5, 4, 10, 0)};
    RecordingSink log;
    std::unique_ptr<LocalConfig> config;
    QPointF spot{300, 200};
    bool failing = false;
    std::vector<QPointer<FakePicture>> pictures; // null once the mirror dropped one
    std::unique_ptr<VirtualScene> scene;
    std::unique_ptr<VirtualScene> plain;
};

TEST_F(Mirror, ThePictureShowsWhatTheViewsDrawAndTheWindowStaysClear)
{
    act([](VirtualScene& s) { s.bringToFront(); });
    // Bringing the scene to the front creates one picture for each screen's window; the test
    // expects two screens.
    ASSERT_EQ(pictures.size(), 2u) << "one picture per screen's window";
    struct Step {
        const char* name;
        std::function<void()> act;
        // A null point means the step has no dot to check in the window.
        QPoint dot; // where the laser dot is on the first screen, if anywhere
    };
    const Step steps[] = {
        {"spotlight", [&] { act([this](VirtualScene& s) { s.sceneOpen(1, 0, spot); }); }, {}},
        {"spotlight moved", [&] { spot = QPointF(700, 600); act([this](VirtualScene& s) { s.moveSpot(spot); }); }, {}},
        {"spotlight onto the second screen",
         [&] { spot = QPointF(1440 + 200, 300); act([this](VirtualScene& s) { s.moveSpot(spot); }); }, {}},
        {"scene closed", [&] { act([](VirtualScene& s) { s.sceneClose(); }); }, {}},
        {"laser", [&] { spot = QPointF(500, 400); act([this](VirtualScene& s) { s.sceneOpen(3, 0, spot); }); }, {500, 400}},
        {"laser moved", [&] { spot = QPointF(520, 410); act([this](VirtualScene& s) { s.moveSpot(spot); }); }, {520, 410}},
    };
    for (const Step& step : steps) {
        step.act();
        for (int i = 0; i < 2; ++i) {
            FakePicture* picture = pictureOf(i);
            ASSERT_TRUE(picture) << step.name;
            const QImage wanted = drawn(i);
            // Painting happens from queued calls, so the picture is polled until it equals the
            // reference or 3 seconds pass.
            EXPECT_TRUE(waitUntil([&] { return picture->shown == wanted; }, 3000))
                << step.name << ", screen " << i;
        }
        if (!step.dot.isNull()) {
            // The dot must be nearly opaque in the reference, otherwise the window check below
            // would pass trivially.
            ASSERT_GT(qAlpha(drawn(0).pixel(step.dot)), 200);
            EXPECT_FALSE(windowShows(0, step.dot)) << step.name << ": the window drew itself too";
        }
    }
}

TEST_F(Mirror, TheLensShowsTheSnapshotInThePicture)
{
    config->setMagnification(2);
    spot = QPointF(720, 450);
    act([this](VirtualScene& s) {
        s.bringToFront();
        s.sceneOpen(2, 0, spot);
    });
    // Both scenes must finish their snapshot, or the reference would lack the lens.
    for (VirtualScene* s : {scene.get(), plain.get()}) {
        MagnifierView* lens = s->sceneWindows().at(0)->viewController()->magnifierView();
        ASSERT_TRUE(waitUntil([&] { return lens->captureStatus() == MagnifierView::LensShown; }, 2000));
    }
    FakePicture* picture = pictureOf(0);
    ASSERT_TRUE(picture);
    const QImage wanted = drawn(0);
    // The lens covers its centre opaquely, so the check below compares enlarged snapshot pixels.
    ASSERT_EQ(qAlpha(wanted.pixel(720, 450)), 255);
    EXPECT_TRUE(waitUntil([&] { return picture->shown == wanted; }, 3000));
    // The pattern differs at every pixel, so a pixel 40 points right of the centre matches only at
    // the same factor and offset.
    EXPECT_EQ(picture->shown.pixel(760, 450), wanted.pixel(760, 450));
}

TEST_F(Mirror, OnlyWhatChangedIsPresentedAndHidingWithdrawsThePicture)
{
    act([this](VirtualScene& s) {
        s.bringToFront();
        s.sceneOpen(3, 0, spot);
    });
    FakePicture* picture = pictureOf(0);
    ASSERT_TRUE(picture);
    ASSERT_TRUE(waitUntil([&] { return picture->shown == drawn(0); }, 3000));
    // Returns false by design and just runs the event loop for 300 ms. Without this wait, damage
    // from the first exposures would be counted below.
    waitUntil([] { return false; }, 300); // the window's first exposures are over
    picture->damage = QRegion();
    spot = QPointF(310, 200);
    act([this](VirtualScene& s) { s.moveSpot(spot); });
    ASSERT_TRUE(waitUntil([&] { return picture->shown == drawn(0); }, 3000));
    EXPECT_FALSE(picture->damage.isEmpty());
    // A 10-pixel move of the laser dot must damage only a small region around the old and new
    // positions, not the whole window.
    EXPECT_LT(picture->damage.boundingRect().width(), 200) << "the laser dot moved: only around it";

    scene->hide();
    // Hiding withdraws the picture at once, with no event loop turn needed.
    EXPECT_TRUE(picture->withdrawn);
    const int updates = picture->updates;
    picture->damage = QRegion();
    scene->bringToFront();
    ASSERT_TRUE(waitUntil([&] { return picture->updates > updates; }, 3000));
    EXPECT_FALSE(picture->withdrawn);
    // After withdrawal the canvas is empty, so showing again must repaint the whole window.
    EXPECT_EQ(picture->damage.boundingRect(), window(0)->rect()) << "shown again whole";
}

// Counts the toolkit's repaints of a window: each paints the window and
// sends it to the display.
class RepaintCounter final : public QObject {
public:
    // The counter must not outlive the window it filters; each test keeps both in one scope.
    explicit RepaintCounter(QWidget* window) { window->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Each UpdateRequest is one repaint of the window, as the class comment says.
        if (event->type() == QEvent::UpdateRequest)
            ++count;
        // The event passes on unchanged, so counting does not alter painting.
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(Mirror, AMotionRepaintsThePictureAloneNotTheClearWindowBelow)
{
    // The steps call scene 1 the spotlight and scene 3 the laser; both should move through the
    // picture alone.
    for (int opened : {1, 3}) {
        SCOPED_TRACE(opened == 1 ? "spotlight" : "laser");
        spot = QPointF(300, 200);
        act([this, opened](VirtualScene& s) {
            s.bringToFront();
            s.sceneOpen(opened, 0, spot);
        });
        FakePicture* picture = pictureOf(0);
        ASSERT_TRUE(picture);
        ASSERT_TRUE(waitUntil([&] { return picture->shown == drawn(0); }, 3000));
        waitUntil([] { return false; }, 300); // the window's first exposures are over
        // Installed only after the settling wait, so the counts hold the five motions alone.
        RepaintCounter mirrored(window(0));
        RepaintCounter plainWindow(plain->sceneWindows().at(0)->window());
        for (int step = 1; step <= 5; ++step) {
            spot = QPointF(300 + 20 * step, 200 + 10 * step);
            act([this](VirtualScene& s) { s.moveSpot(spot); });
            ASSERT_TRUE(waitUntil([&] { return picture->shown == drawn(0); }, 3000)) << "step " << step;
        }
        EXPECT_EQ(mirrored.count, 0);
        // The plain window's count proves that the filter sees repaints at all.
        EXPECT_GT(plainWindow.count, 0) << "a window that shows itself is repainted";
        // Closing and hiding resets both scenes before the next kind is opened.
        act([](VirtualScene& s) {
            s.sceneClose();
            s.hide();
        });
    }
}

TEST_F(Mirror, WhereThePictureFailsTheWindowDrawsItself)
{
    // Set before bringToFront, so the pictures created then report failure on every update.
    failing = true;
    scene->bringToFront();
    spot = QPointF(500, 400);
    scene->sceneOpen(3, 0, spot);
    ASSERT_FALSE(pictures.empty());
    // With the picture failing, the window must draw the laser dot itself.
    EXPECT_TRUE(waitUntil([&] { return windowShows(0, {500, 400}); }, 3000));
    spot = QPointF(700, 600);
    scene->moveSpot(spot);
    EXPECT_TRUE(waitUntil([&] { return windowShows(0, {700, 600}); }, 3000));

    // A failure may pass: the next time the overlay shows, a new picture is tried.
    failing = false;
    // Hiding and showing again must request new pictures, now created with failing false.
    const std::size_t before = pictures.size();
    scene->hide();
    scene->bringToFront();
    ASSERT_GT(pictures.size(), before);
    spot = QPointF(300, 300);
    scene->moveSpot(spot);
    FakePicture* again = nullptr;
    // The last match is the newest one for the first screen; older entries may be null or still
    // failing.
    for (FakePicture* picture : pictures)
        if (picture && picture->canvas_.size() == window(0)->size())
            again = picture; // the newest of the first screen
    ASSERT_TRUE(again);
    // The new picture must show the dot, opaque, at the moved spot.
    EXPECT_TRUE(waitUntil([&] { return !again->shown.isNull() && qAlpha(again->shown.pixel(300, 300)) > 200; }, 3000));
    EXPECT_FALSE(windowShows(0, {300, 300})) << "the picture shows it, not the window";
}

} // namespace
