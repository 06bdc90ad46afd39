/*
 * Drives VirtualScene on a two-screen offscreen setup and checks what its per-screen overlay views
 * paint: spotlight, laser dot, lens, black screen with QR code and timer, freehand markup and
 * settings previews. The Overlays fixture fills SceneServices with fakes: a config in a temporary
 * directory, a fixed clock and a settable remaining-seconds value. It also supplies a counting
 * alarm and a screen capture that answers with a position-encoding pattern either at once or when
 * the test chooses. Views are rendered into transparent images, so tests read colour and alpha at
 * known points.
 */
#include "config/localconfig.h"
#include "scenes/alarmplayer.h"
#include "scenes/lasercolorview.h"
#include "scenes/maskview.h"
#include "scenes/blackscreenview.h"
#include "scenes/laserview.h"
#include "scenes/magnifierview.h"
#include "scenes/scenewindow.h"
#include "scenes/scenewindowcontroller.h"
#include "scenes/sceneviewcontroller.h"
#include "scenes/selfmarkupview.h"
#include "scenes/spotlightview.h"
#include "scenes/staticmethods.h"
#include "scenes/virtualscene.h"

#include "qrdecode.h"
#include "support/fakeclock.h"
#include "support/qtprinters.h"
#include "support/recordingsink.h"
#include "support/wait.h"

#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Counts start and stop calls, so tests can check that the alarm sounds once per run-out and is
// silenced on close.
class FakeAlarm final : public AlarmSound {
public:
    void start() override { ++starts; }
    void stop() override { ++stops; }
    int starts = 0;
    int stops = 0;
};

// A picture whose every pixel tells where it is: red = x / 6, green = y / 4.
QImage pattern(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(x / 6 % 256, y / 4 % 256, 0);
    }
    return image;
}

class Overlays : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests assume the first screen is 1440 x 900 and the second 1920 x 1080, starting at
        // global x 1440.
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the two-screen offscreen configuration is missing";
        // Settings and cache paths live inside the temporary directory, so each test starts from a
        // fresh config.
        config = std::make_unique<LocalConfig>(LocalConfig::Environment{dir.path() + "/s", dir.path() + "/c", &clock});
        SceneServices services;
        services.config = config.get();
        services.remainingSeconds = [this] { return remaining; };
        // When capturesLater is false, the callback is answered synchronously with the pattern at
        // the screen's size, or at 1440 x 900 for a null screen. Otherwise it is stored for the
        // test to call.
        services.captureScreen = [this](QScreen* screen, std::function<void(QImage)> taken) {
            if (capturesLater)
                pendingCaptures.push_back(std::move(taken));
            else
                taken(pattern(screen ? screen->size() : QSize(1440, 900)));
        };
        services.alarm = &alarm;
        // The services must be fully set before construction; init builds the per-screen windows
        // that every test reads.
        scene = std::make_unique<VirtualScene>(services);
        scene->init();
    }

    // The index follows sceneWindows, whose order matches QGuiApplication::screens, as the first
    // test checks.
    SceneViewController& screen(int i) { return *scene->sceneWindows().at(i)->viewController(); }

    // The view as it reaches the screen: painted over a transparent window.
    static QImage render(QWidget* view)
    {
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // DrawChildren without a background flag leaves pixels the view doesn't paint at alpha 0,
        // which is how tests tell where nothing is drawn.
        view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    QTemporaryDir dir;
    FakeClock clock{localTime(2026, 5, 4, 10, 0)};
    // Collects log messages; the timer test counts one of them.
    RecordingSink log;
    std::unique_ptr<LocalConfig> config;
    // Spot position in global coordinates across both screens; x beyond 1440 lands on the second
    // screen.
    QPointF spot{300, 200};
    // Seconds left on the screen timer, read by the black screen view through
    // services.remainingSeconds.
    std::uint32_t remaining = 0;
    bool capturesLater = false; // as from a compositor: the pictures come when the test gives them
    // Callbacks held while capturesLater is true, in request order; the late-capture test calls
    // them by index.
    std::vector<std::function<void(QImage)>> pendingCaptures;
    FakeAlarm alarm;
    std::unique_ptr<VirtualScene> scene;
};

TEST_F(Overlays, OneHiddenWindowPerScreenRebuiltOnChange)
{
    ASSERT_EQ(scene->sceneWindows().size(), 2);
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (int i = 0; i < 2; ++i) {
        SceneWindowController* c = scene->sceneWindows().at(i);
        EXPECT_EQ(c->winScreen(), screens.at(i));
        EXPECT_EQ(c->window()->geometry(), screens.at(i)->geometry());
        EXPECT_FALSE(c->window()->isVisible());
        EXPECT_EQ(c->viewController()->size(), screens.at(i)->size());
    }
    scene->bringToFront();
    // A scene is opened before updateScreen so the test can show that the rebuild doesn't carry it
    // over.
    scene->sceneOpen(1, 0, spot);
    const SceneWindowController* before = scene->sceneWindows().first();
    scene->updateScreen();
    ASSERT_EQ(scene->sceneWindows().size(), 2);
    // A different controller object shows the windows were recreated, not merely moved.
    EXPECT_NE(scene->sceneWindows().first(), before);
    for (SceneWindowController* c : scene->sceneWindows()) {
        EXPECT_FALSE(c->window()->isVisible()) << "rebuilt hidden";
        EXPECT_EQ(c->viewController()->scene(), 0) << "nothing reopened";
    }
}

TEST_F(Overlays, SpotlightClearsOnlyTheCircleOnTheScreenWithTheSpot)
{
    scene->bringToFront();
    scene->sceneOpen(1, 0, spot);
    // The expected dimmed alpha at gray 75 comes from the view's own formula, scaled to 0–255.
    const int dim = qRound(SpotlightView::dimmingAlpha(75) * 255);
    const QImage first = render(screen(0).spotlightView());
    EXPECT_EQ(qAlpha(first.pixel(300, 200)), 0) << "the spot's centre";
    // The tolerance of 1 allows for antialiasing.
    EXPECT_NEAR(qAlpha(first.pixel(300 + 60, 200)), 0, 1) << "inside the 137-point circle";
    EXPECT_NEAR(qAlpha(first.pixel(10, 10)), dim, 1);
    // The dimming is black: its red channel is 0.
    EXPECT_EQ(qRed(first.pixel(10, 10)), 0);
    EXPECT_NEAR(qAlpha(first.pixel(1430, 890)), dim, 1);

    const QImage second = render(screen(1).spotlightView());
    // The second screen has no spot, so its centre, its corners and the first screen's spot
    // coordinates are all dimmed.
    for (QPoint p : {QPoint(0, 0), QPoint(960, 540), QPoint(1919, 1079), QPoint(300, 200)})
        EXPECT_NEAR(qAlpha(second.pixel(p)), dim, 1) << "the screen without the spot is dimmed whole";

    // The circle follows the spot with the next refresh.
    spot = QPointF(1440 + 100, 500);
    scene->moveSpot(spot);
    // Global x 1540 on the second screen is local x 100, because that screen starts at 1440.
    EXPECT_EQ(qAlpha(render(screen(1).spotlightView()).pixel(100, 500)), 0);
    EXPECT_NEAR(qAlpha(render(screen(0).spotlightView()).pixel(300, 200)), dim, 1);
}

TEST_F(Overlays, LaserDotHasTheWheelsColourAtNinetyPercent)
{
    // Wheel position 100 is pure green, per the colour wheel test.
    config->setLaserColor(100);
    scene->sceneOpen(3, 0, spot);
    const QImage image = render(screen(0).laserView());
    const QColor centre = image.pixelColor(300, 200);
    EXPECT_NEAR(centre.alphaF(), 0.9, 0.01);
    EXPECT_NEAR(centre.greenF(), 1.0, 0.01);
    EXPECT_NEAR(centre.redF(), 0.0, 0.01);
    EXPECT_EQ(qAlpha(image.pixel(300 + 40, 200)), 0) << "the 45-point dot ends before";
    // The other screen's laser view draws nothing at the same local point.
    EXPECT_EQ(qAlpha(render(screen(1).laserView()).pixel(300, 200)), 0);

    // Position 200 is pure blue; updateColor must recolour the already open dot.
    scene->updateColor(StaticMethods::laserColor(200));
    EXPECT_NEAR(render(screen(0).laserView()).pixelColor(300, 200).blueF(), 1.0, 0.01);
}

TEST_F(Overlays, LensShowsTheMagnifiedSnapshotAfterTheDelay)
{
    config->setMagnification(2);
    spot = QPointF(720, 450);
    scene->sceneOpen(2, 0, spot);
    MagnifierView* lens = screen(0).magnifierView();
    // The snapshot comes after a delay, so right after opening the lens is pending and
    // transparent.
    EXPECT_EQ(lens->captureStatus(), MagnifierView::CapturePending);
    EXPECT_EQ(qAlpha(render(lens).pixel(720, 450)), 0) << "transparent until the snapshot";
    // Runs the event loop for up to 2000 ms until the delayed capture is shown.
    ASSERT_TRUE(waitUntil([&] { return lens->captureStatus() == MagnifierView::LensShown; }, 2000));

    const QImage image = render(lens);
    const QImage source = pattern({1440, 900});
    EXPECT_EQ(qAlpha(image.pixel(720, 450)), 255);
    // The centre shows itself: red encodes x / 6, so equal red means the same column.
    EXPECT_NEAR(qRed(image.pixel(720, 450)), qRed(source.pixel(720, 450)), 1);
    // 120 points right of the centre shows what lies 60 right of it: factor 2.
    EXPECT_NEAR(qRed(image.pixel(840, 450)), qRed(source.pixel(780, 450)), 1);
    // The same factor holds vertically: 120 below shows 60 below, through the green y / 4
    // encoding.
    EXPECT_NEAR(qGreen(image.pixel(720, 570)), qGreen(source.pixel(720, 510)), 1);
    // At 224 points right the pattern would be bright red, so near-zero red and green means the
    // lens's black ring is drawn there.
    EXPECT_LT(qRed(image.pixel(720 + 224, 450)) + qGreen(image.pixel(720 + 224, 450)), 20) << "the black ring";
    EXPECT_EQ(qAlpha(image.pixel(100, 100)), 0) << "nothing outside the lens";
    EXPECT_EQ(qAlpha(image.pixel(720 + 240, 450)), 0) << "nothing outside the ring";
    // Rendering twice gives identical images, so repeated paints don't build up alpha at the edge.
    EXPECT_EQ(render(lens), image) << "drawn again, nothing piles up at the edge";
}

TEST_F(Overlays, TheLensWaitsForAPictureThatComesLateAndIgnoresOneForAnEarlierOpening)
{
    capturesLater = true;
    spot = QPointF(720, 450);
    scene->sceneOpen(2, 0, spot);
    MagnifierView* lens = screen(0).magnifierView();
    // One request per screen: callbacks 0 and 1 belong to the first opening.
    ASSERT_TRUE(waitUntil([&] { return pendingCaptures.size() == 2; }, 2000)) << "one picture asked for each screen";
    // Runs the event loop for 200 ms with no condition, giving any stray timer a chance to change
    // the status.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(lens->captureStatus(), MagnifierView::CapturePending) << "nothing shown, nothing waited for";
    EXPECT_EQ(qAlpha(render(lens).pixel(720, 450)), 0);

    // Closed and opened again before the first picture came.
    scene->sceneClose();
    scene->sceneOpen(2, 0, spot);
    // The reopening adds callbacks 2 and 3.
    ASSERT_TRUE(waitUntil([&] { return pendingCaptures.size() == 4; }, 2000));
    QImage stale(1440, 900, QImage::Format_RGB32);
    stale.fill(Qt::blue);
    // Answering the first opening's request with a blue picture must leave the lens pending.
    pendingCaptures[0](stale);
    EXPECT_EQ(lens->captureStatus(), MagnifierView::CapturePending) << "the earlier opening's picture";

    const QImage source = pattern({1440, 900});
    // Callback 2 is screen 0's request from the current opening; the lens shows it without
    // waiting.
    pendingCaptures[2](source);
    EXPECT_EQ(lens->captureStatus(), MagnifierView::LensShown);
    const QImage image = render(lens);
    EXPECT_EQ(qAlpha(image.pixel(720, 450)), 255);
    EXPECT_NEAR(qRed(image.pixel(720, 450)), qRed(source.pixel(720, 450)), 1);

    // And nothing goes wrong when a picture comes after its view.
    scene.reset();
    // Callback 3 belongs to screen 1's view, which was destroyed with the scene.
    pendingCaptures[3](source);
}

TEST_F(Overlays, BlackScreenShowsAReadableQrCodeAndThePasswordBelowIt)
{
    // A 70-character URL.
    const QString url = QStringLiteral("https://share.example.com/uld/") + QString(40, u'k');
    config->setQrUrl(url);
    scene->bringToFront();
    scene->blackScreen(true, false, false);
    ASSERT_TRUE(screen(0).blackScreenEnabled());
    QImage image = render(screen(0).blackScreenView());
    // Outside the code, the screen is black.
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::black));
    EXPECT_EQ(decodeQrCodes(image), QStringList{url});
    // 1440 x 900: a 600-point code at (420, 150); its quiet zone is white.
    EXPECT_EQ(image.pixelColor(422, 152), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(422, 148), QColor(Qt::black));
    EXPECT_EQ(decodeQrCodes(render(screen(1).blackScreenView())), QStringList{url});

    config->setQrPassword(QStringLiteral("4711"));
    scene->updateQrCode(false);
    image = render(screen(0).blackScreenView());
    // With a password, the code moves up 40 points to make room, so its quiet zone now starts at y
    // 110.
    EXPECT_EQ(image.pixelColor(422, 112), QColor(Qt::white)) << "raised by 40 points";
    EXPECT_EQ(image.pixelColor(422, 108), QColor(Qt::black));
    EXPECT_EQ(decodeQrCodes(image), QStringList{url});
    // The code now ends at 710, so the password text is searched for in the band from 720 to 760.
    bool text = false;
    for (int x = 420; x < 1020 && !text; ++x)
        for (int y = 720; y < 760 && !text; ++y)
            text = qRed(image.pixel(x, y)) > 128;
    EXPECT_TRUE(text) << "the password line 10 points below the code";

    // qrMode 2 hides the code.
    config->setQrMode(2);
    scene->updateQrCode(false);
    EXPECT_TRUE(decodeQrCodes(render(screen(0).blackScreenView())).isEmpty());
}

TEST_F(Overlays, ScreenTimerSoundsOncePerRunOut)
{
    scene->blackScreen(true, true, false);
    BlackScreenView* view = screen(0).blackScreenView();
    // Opening with the timer on starts periodic refreshes.
    EXPECT_TRUE(view->isRefreshing());
    remaining = 2;
    // Ticks at 2, then 0, then 0 again: only the change to zero sounds the alarm, not the repeated
    // zero.
    view->timerRefresh();
    remaining = 0;
    view->timerRefresh();
    view->timerRefresh();
    EXPECT_EQ(alarm.starts, 1);
    EXPECT_EQ(log.count(QStringLiteral("屏幕计时时间到")), 1);
    scene->blackScreen(false, false, false);
    // Closing stops refreshing and silences the alarm.
    EXPECT_FALSE(view->isRefreshing());
    EXPECT_GE(alarm.stops, 2);

    // Opened after the countdown reached zero: silent.
    const int starts = alarm.starts;
    scene->blackScreen(true, true, false);
    view->timerRefresh();
    EXPECT_EQ(alarm.starts, starts);
    // The countdown and its bar are drawn.
    remaining = 180;
    // 180 left of 420 means 240 seconds have elapsed.
    config->setTimerDuration(420);
    const QImage image = render(view);
    // Sampling every second pixel in the band from 450 to 700 is enough to find both bar colours.
    bool green = false, gray = false;
    for (int x = 0; x < image.width(); x += 2) {
        for (int y = 450; y < 700; y += 2) {
            const QColor c = image.pixelColor(x, y);
            green = green || (c.green() > 200 && c.red() < 50);
            gray = gray || (c.red() == 128 && c.green() == 128);
        }
    }
    EXPECT_TRUE(green && gray) << "the progress bar: grey elapsed, green left";

    // The bar's parts in proportion: 240 of 420 seconds gone.
    int barRow = -1;
    // The first pure-green pixel marks the bar's top; 10 rows lower is taken as a row inside the
    // bar, where both parts are counted.
    for (int y = 450; y < 700 && barRow < 0; ++y)
        for (int x = 0; x < image.width() && barRow < 0; ++x)
            if (image.pixelColor(x, y) == QColor(0, 255, 0))
                barRow = y + 10;
    ASSERT_GE(barRow, 0);
    int grayPixels = 0, greenPixels = 0;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, barRow);
        grayPixels += c == QColor(128, 128, 128);
        greenPixels += c == QColor(0, 255, 0);
    }
    // The grey share should be 240 / 420 ≈ 0.571, within 0.02.
    EXPECT_NEAR(double(grayPixels) / (grayPixels + greenPixels), 240.0 / 420.0, 0.02);

    // A tick repaints the texts and the bar, not the screen.
    view->takeInvalidated();
    remaining = 179;
    view->timerRefresh();
    const QRect ticked = view->takeInvalidated().boundingRect();
    // The repainted area must be under a quarter of the view.
    EXPECT_LT(ticked.width() * ticked.height(), view->width() * view->height() / 4);
    // A 40 x 10 box at the bar's centre must lie inside the repainted rectangle.
    EXPECT_TRUE(ticked.contains(QRect(image.width() / 2 - 20, barRow - 5, 40, 10))) << "the bar is in it";
}

TEST_F(Overlays, NewPenColoursRecolourEveryStroke)
{
    scene->bringToFront();
    scene->selfMarkupOpen();
    SelfMarkupView* view = screen(0).selfMarkupView();
    // Sends synthetic mouse events straight to the view: the acting button is always left, and
    // buttons gives the held state.
    const auto mouse = [view](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &event);
    };
    mouse(QEvent::MouseMove, {50, 50}, Qt::LeftButton); // a drag without a press draws nothing
    EXPECT_TRUE(view->strokes().isEmpty());
    mouse(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    // Drops the press's invalidation, so the check below sees only the drag's.
    view->takeInvalidated();
    mouse(QEvent::MouseMove, {200, 100}, Qt::LeftButton);
    mouse(QEvent::MouseMove, {300, 100}, Qt::LeftButton);
    // The stroke shows before release, at 90 percent alpha like the laser dot.
    EXPECT_NEAR(render(view).pixelColor(200, 100).alphaF(), 0.9, 0.02) << "drawn while dragging";
    EXPECT_TRUE(view->takeInvalidated().boundingRect().height() < 100) << "a drag repaints its segment only";
    mouse(QEvent::MouseButtonRelease, {300, 100}, Qt::NoButton);
    // One press, drag and release make exactly one stroke.
    ASSERT_EQ(view->strokes().size(), 1);

    QColor pen = render(view).pixelColor(200, 100);
    EXPECT_NEAR(pen.redF(), 1.0, 0.02) << "laser colour 0 is red";
    EXPECT_NEAR(pen.alphaF(), 0.9, 0.02);
    // Wheel position 200 recolours the existing stroke, not only later ones.
    scene->updateColor(StaticMethods::laserColor(200));
    pen = render(view).pixelColor(200, 100);
    EXPECT_NEAR(pen.blueF(), 1.0, 0.02);
    EXPECT_NEAR(pen.redF(), 0.0, 0.02);

    scene->selfMarkupErase();
    EXPECT_TRUE(view->strokes().isEmpty()) << "erased";
    EXPECT_EQ(qAlpha(render(view).pixel(200, 100)), 0) << "and gone from the screen";
}

TEST_F(Overlays, ScaleReachesOnlyTheLastOpenedScenesView)
{
    SceneViewController& c = screen(0);
    // Baseline scale before any scene opens.
    const qint64 spotlight = c.spotlightView()->scale();
    scene->updateScale(80);
    EXPECT_EQ(c.spotlightView()->scale(), spotlight) << "no scene opened since load";
    scene->sceneOpen(2, 0, spot);
    scene->sceneClose();
    // After scene 2 (the lens) is opened and closed, the scale still goes to the lens, and not to
    // the spotlight or laser.
    scene->updateScale(90);
    EXPECT_EQ(c.magnifierView()->scale(), 90) << "still the last scene after closing";
    EXPECT_EQ(c.spotlightView()->scale(), spotlight);
    EXPECT_NE(c.laserView()->scale(), 90);

    // Scene 7 is recorded, but none of the spotlight, lens or laser views shows.
    scene->sceneOpen(7, 0, spot);
    EXPECT_EQ(c.scene(), 7);
    EXPECT_FALSE(c.spotlightView()->isVisibleTo(&c));
    EXPECT_FALSE(c.magnifierView()->isVisibleTo(&c));
    EXPECT_FALSE(c.laserView()->isVisibleTo(&c));
}

TEST_F(Overlays, MousePassThrough)
{
    struct Case {
        qint64 scene;
        quint32 topApp;
        bool cursorShow;
        bool ignores;
    };
    // By this table, scene 1 passes the mouse through only when the cursor is shown, and a nonzero
    // top app makes scenes 1 to 3 pass it through. Scene 0 passes it through with the cursor
    // shown.
    const Case cases[] = {
        {1, 0, false, false}, {1, 0, true, true}, {2, 0, true, false}, {3, 0, false, false},
        {2, 1, false, true},  {3, 2, false, true}, {1, 4, false, true}, {0, 0, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SceneWindowController::ignoresMouseForScene(c.scene, c.topApp, c.cursorShow), c.ignores)
            << c.scene << " " << c.topApp << " " << c.cursorShow;

    SceneWindowController* controller = scene->sceneWindows().first();
    scene->sceneOpen(2, 1, spot);
    // The window applies the rule when a scene opens, and closing turns pass-through off.
    EXPECT_TRUE(controller->window()->ignoresMouseEvents());
    scene->sceneClose();
    EXPECT_FALSE(controller->window()->ignoresMouseEvents());
    scene->sceneOpen(3, 0, spot);
    EXPECT_FALSE(controller->window()->ignoresMouseEvents());
}

TEST_F(Overlays, PreviewsOfTheSettingsTab)
{
    MaskView mask;
    mask.resize(400, 300); // the preview keeps to its 270 x 186 canvas
    mask.updateScale(50);
    mask.updateGray(100);
    const QImage image = render(&mask);
    EXPECT_EQ(qAlpha(image.pixel(135, 93)), 0) << "the circle is centred in the canvas";
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 255) << "gray 100 is opaque";
    // Point (300, 250) lies inside the 400 x 300 widget but outside the canvas.
    EXPECT_EQ(qAlpha(image.pixel(300, 250)), 0) << "nothing outside the canvas";

    LaserColorView swatch;
    swatch.resize(80, 20);
    // A fresh config gives wheel position 0.
    swatch.readColor(*config);
    EXPECT_EQ(swatch.color(), StaticMethods::laserColor(0));
    swatch.updateColor(StaticMethods::laserColor(100));
    const QImage capsule = render(&swatch);
    EXPECT_EQ(capsule.pixelColor(40, 10), QColor(0, 255, 0));
    EXPECT_EQ(qAlpha(capsule.pixel(0, 0)), 0) << "rounded ends";
}

TEST_F(Overlays, AlarmSoundIsTheThemesOrTheBundledOne)
{
    // The fresh temporary directory holds no theme sound, so the bundled WAV is expected.
    AlarmPlayer player(dir.path() + QStringLiteral("/sounds"));
    const QUrl url = player.soundUrl();
    ASSERT_TRUE(url.isLocalFile());
    QFile file(url.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << url.toString().toStdString();
    // WAV files begin with the RIFF tag.
    EXPECT_TRUE(file.read(4) == "RIFF") << "the bundled WAV";
    // Without a sound card this plays nothing and must not fail.
    player.start();
    player.stop();
}

} // namespace
