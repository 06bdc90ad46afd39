// Painting cost of the overlays at 3840 × 2160 with the default levels, in
// software into an ARGB32-premultiplied image as the window system would
// receive it. Each frame paints exactly the region the view itself asked to
// repaint, so a view that repaints too much shows in the figure: a motion
// frame of 10 points, a self-markup drag of 10 points over 200 strokes, a
// tick of the screen timer; beside them the full-screen paint. Each figure
// is printed with its target.
#include "base/clock.h"
#include "config/localconfig.h"
#include "diag/logsink.h"
#include "scenes/laserview.h"
#include "scenes/magnifierview.h"
#include "scenes/blackscreenview.h"
#include "scenes/qrcodeimage.h"
#include "scenes/selfmarkupview.h"
#include "scenes/spotlightview.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Shared by the root widget, every view and the target image.
constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

class NullSink final : public LogSink {
public:
    void logWrite(const QString&) override {}
};

// A blue fill with 40-pixel stripes every 97 pixels: x = 0, 97, …, 3783 gives 40 stripes, the last
// ending at 3823, inside the width.
QImage screenPicture()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(30, 60, 120));
    for (int x = 0; x < kWidth; x += 97)
        p.fillRect(x, 0, 40, kHeight, QColor(200, 180, 40));
    return image;
}

// Views are made as children of root and are deleted with it. Views get services, whose callbacks
// capture this, so a Stage must outlive its views.
struct Stage {
    Stage()
    {
        LogSink::install(&sink);
        config = std::make_unique<LocalConfig>(LocalConfig::Environment{dir.path() + "/s", dir.path() + "/c", &Clock::system()});
        services.config = config.get();
        // The capture answers at once with a fresh picture, so it has finished before
        // captureScreen returns.
        services.captureScreen = [](QScreen*, std::function<void(QImage)> taken) { taken(screenPicture()); };
        // Read on each call, so BM_ScreenTimerTick's change to remaining shows at the next timer
        // refresh.
        services.remainingSeconds = [this] { return remaining; };
        root.setGeometry(0, 0, kWidth, kHeight);
        // Filled once: each frame paints over what earlier frames left, as a window's back buffer
        // would keep it.
        image.fill(Qt::transparent);
    }

    template <class View>
    View* make()
    {
        auto* view = new View(services, &root);
        view->reset();
        view->setGeometry(0, 0, kWidth, kHeight);
        view->setSpot(spot);
        view->sceneOpen(0);
        return view;
    }

    // What paintEvent does for a dirty region.
    void paint(SceneEffectView* view, const QRegion& dirty)
    {
        QPainter painter(&image);
        painter.setClipRegion(dirty);
        view->paint(painter, dirty.boundingRect());
    }

    QTemporaryDir dir;
    NullSink sink;
    std::unique_ptr<LocalConfig> config;
    SceneServices services;
    QPointF spot{1900, 1000};
    std::uint32_t remaining = 600;
    QWidget root;
    QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
};

template <class View>
void motionFrame(benchmark::State& state, const char* target)
{
    Stage stage;
    View* view = stage.make<View>();
    // The magnifier gets the shown lens status and a capture first, so it has a picture to
    // enlarge.
    if constexpr (std::is_same_v<View, MagnifierView>) {
        view->setCaptureStatus(MagnifierView::LensShown);
        view->screenCapture();
    }
    // The first refresh and paint happen before the loop, and their invalidated region is taken,
    // so each timed frame paints only what the move dirtied.
    view->sceneRefresh();
    stage.paint(view, view->takeInvalidated());
    double x = 1900;
    for (auto _ : state) {
        // From 1000, x climbs by 10 to 2810, then jumps back: one long jump in every 182 frames,
        // which dirties both ends.
        x = x > 2800 ? 1000 : x + 10;
        view->setSpot(QPointF(x, 1000));
        view->sceneRefresh(); // as a motion report would
        stage.paint(view, view->takeInvalidated());
    }
    state.SetLabel(target);
}

template <class View>
void fullScreen(benchmark::State& state)
{
    Stage stage;
    View* view = stage.make<View>();
    if constexpr (std::is_same_v<View, MagnifierView>) {
        view->setCaptureStatus(MagnifierView::LensShown);
        view->screenCapture();
    }
    view->sceneRefresh();
    // Paints the whole screen each time, regardless of what the view invalidated.
    for (auto _ : state)
        stage.paint(view, QRegion(0, 0, kWidth, kHeight));
    state.SetLabel("for comparison");
}

void BM_SpotlightMotionFrame(benchmark::State& state) { motionFrame<SpotlightView>(state, "target <= 1 ms"); }
void BM_LaserMotionFrame(benchmark::State& state) { motionFrame<LaserView>(state, "target <= 0.1 ms"); }
void BM_MagnifierMotionFrame(benchmark::State& state) { motionFrame<MagnifierView>(state, "target <= 2 ms"); }
void BM_SpotlightFullScreen(benchmark::State& state) { fullScreen<SpotlightView>(state); }
void BM_LaserFullScreen(benchmark::State& state) { fullScreen<LaserView>(state); }
void BM_MagnifierFullScreen(benchmark::State& state) { fullScreen<MagnifierView>(state); }

// The changed button is always the left one; buttons gives what is held afterwards, so a release
// passes NoButton.
void mouse(QWidget* view, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, at, Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
}

// A drag that adds a 10-point segment, with 200 strokes of 50 points drawn.
void BM_SelfMarkupDragSegment(benchmark::State& state)
{
    Stage stage;
    auto* view = new SelfMarkupView(stage.services, &stage.root);
    view->reset();
    view->setGeometry(0, 0, kWidth, kHeight);
    // Strokes at y = 100, 110, …, 2090. Each is a press at x = 100, 49 moves out to 100 + 49 × 70
    // = 3530 that alternate 6 points in y, and a release.
    for (int stroke = 0; stroke < 200; ++stroke) {
        const double y = 100 + stroke * 10;
        mouse(view, QEvent::MouseButtonPress, {100, y}, Qt::LeftButton);
        for (int point = 1; point < 50; ++point)
            mouse(view, QEvent::MouseMove, {100.0 + point * 70, y + (point % 2) * 6}, Qt::LeftButton);
        mouse(view, QEvent::MouseButtonRelease, {100.0 + 49 * 70, y}, Qt::NoButton);
    }
    // A full paint and then takeInvalidated, so the strokes' pending region does not add to the
    // first timed frame.
    stage.paint(view, QRegion(0, 0, kWidth, kHeight));
    view->takeInvalidated();
    // This press is never released, so every move in the loop extends one open stroke.
    mouse(view, QEvent::MouseButtonPress, {200, 300}, Qt::LeftButton);
    double x = 200;
    for (auto _ : state) {
        x = x > 3600 ? 200 : x + 10;
        // x wraps from 3610 back to 200; with its 10-point steps, fmod(x, 40) puts y at 300, 310,
        // 320 or 330.
        mouse(view, QEvent::MouseMove, {x, 300 + std::fmod(x, 40)}, Qt::LeftButton);
        stage.paint(view, view->takeInvalidated());
    }
    state.SetLabel("target <= 1 ms");
}

// One tick of the screen timer: the countdown, the total and the bar.
void BM_ScreenTimerTick(benchmark::State& state)
{
    Stage stage;
    auto* view = new BlackScreenView(stage.services, &stage.root);
    view->reset();
    view->setGeometry(0, 0, kWidth, kHeight);
    // The same 600 seconds as the stage's starting remaining, so the countdown starts full.
    stage.config->setTimerDuration(600);
    view->blackScreen(true, true, false);
    stage.paint(view, QRegion(0, 0, kWidth, kHeight));
    view->takeInvalidated();
    for (auto _ : state) {
        // Counts down 600 … 0, then starts again at 600, so every tick changes the text.
        stage.remaining = stage.remaining == 0 ? 600 : stage.remaining - 1;
        view->timerRefresh();
        stage.paint(view, view->takeInvalidated());
    }
    state.SetLabel("texts and bar only; the full screen is about 3 ms");
}

void BM_QrCode100CharsAt1440(benchmark::State& state)
{
    // 30 characters of prefix plus 70 of padding make exactly 100.
    const QString address = QStringLiteral("https://share.example.com/uld/") + QString(70, u'x');
    for (auto _ : state) {
        QImage image = QrCodeImage::generate(address, 1440);
        // Keeps the image's pixels in use, so the generation cannot be optimized away.
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel("target <= 5 ms");
}

// Registration order is run order: each motion frame is followed by the same view's full-screen
// paint.
BENCHMARK(BM_SpotlightMotionFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpotlightFullScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LaserMotionFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LaserFullScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MagnifierMotionFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MagnifierFullScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelfMarkupDragSegment)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScreenTimerTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QrCode100CharsAt1440)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, which then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
