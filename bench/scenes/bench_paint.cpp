// Painting cost of the overlays at 3840 × 2160 with the default levels, in
// software into an ARGB32-premultiplied image as the window system would
// receive it: one motion frame of 10 points (only the old and the new
// circle, dot or lens are repainted) beside the full-screen paint.
// Targets per motion frame: spotlight ≤ 1 ms, laser ≤ 0.1 ms, magnifier ≤ 5 ms;
// the QR image of a 100-character address at S = 1440: ≤ 5 ms.
#include "base/clock.h"
#include "config/localconfig.h"
#include "diag/logsink.h"
#include "scenes/laserview.h"
#include "scenes/magnifierview.h"
#include "scenes/qrcodeimage.h"
#include "scenes/spotlightview.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

class NullSink final : public LogSink {
public:
    void logWrite(const QString&) override {}
};

QImage screenPicture()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(30, 60, 120));
    for (int x = 0; x < kWidth; x += 97)
        p.fillRect(x, 0, 40, kHeight, QColor(200, 180, 40));
    return image;
}

struct Stage {
    Stage()
    {
        LogSink::install(&sink);
        config = std::make_unique<LocalConfig>(LocalConfig::Environment{dir.path() + "/s", dir.path() + "/c", &Clock::system()});
        services.config = config.get();
        services.spotPosition = [this] { return spot; };
        services.captureScreen = [](QScreen*) { return screenPicture(); };
        root.setGeometry(0, 0, kWidth, kHeight);
        image.fill(Qt::transparent);
    }

    template <class View>
    View* make()
    {
        auto* view = new View(services, &root);
        view->viewDidLoad();
        view->setGeometry(0, 0, kWidth, kHeight);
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
    QWidget root;
    QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
};

QRegion between(const QRectF& a, const QRectF& b)
{
    return QRegion(a.toAlignedRect().adjusted(-1, -1, 1, 1)) + QRegion(b.toAlignedRect().adjusted(-1, -1, 1, 1));
}

template <class View, class Shape>
void motionFrame(benchmark::State& state, Shape shape)
{
    Stage stage;
    View* view = stage.make<View>();
    if constexpr (std::is_same_v<View, MagnifierView>) {
        view->setCaptureStatus(MagnifierView::LensShown);
        view->screenCapture();
    }
    double x = 1900;
    for (auto _ : state) {
        const QRectF before = shape(QPointF(x, 1000));
        x = x > 2800 ? 1000 : x + 10;
        stage.spot = QPointF(x, 1000);
        const QRectF after = shape(stage.spot);
        view->sceneRefresh(); // as a motion report would; the paint below is what the window system asks for
        stage.paint(view, between(before, after));
    }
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
    for (auto _ : state)
        stage.paint(view, QRegion(0, 0, kWidth, kHeight));
}

void BM_SpotlightMotionFrame(benchmark::State& state)
{
    motionFrame<SpotlightView>(state, [](QPointF c) { return SpotlightView::circleRect(c, kHeight, 15); });
}
void BM_LaserMotionFrame(benchmark::State& state)
{
    motionFrame<LaserView>(state, [](QPointF c) { return LaserView::dotRect(c, kHeight, 25); });
}
void BM_MagnifierMotionFrame(benchmark::State& state)
{
    motionFrame<MagnifierView>(state, [](QPointF c) { return MagnifierView::lensRect(c, kHeight, 50); });
}
void BM_SpotlightFullScreen(benchmark::State& state) { fullScreen<SpotlightView>(state); }
void BM_LaserFullScreen(benchmark::State& state) { fullScreen<LaserView>(state); }
void BM_MagnifierFullScreen(benchmark::State& state) { fullScreen<MagnifierView>(state); }

void BM_QrCode100CharsAt1440(benchmark::State& state)
{
    const QString address = QStringLiteral("https://share.example.com/uld/") + QString(70, u'x');
    for (auto _ : state) {
        QImage image = QrCodeImage::generate(address, 1440);
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(BM_SpotlightMotionFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpotlightFullScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LaserMotionFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LaserFullScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MagnifierMotionFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MagnifierFullScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QrCode100CharsAt1440)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
