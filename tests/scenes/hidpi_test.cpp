// A screen with two device pixels per point: the lens enlarges by the chosen
// factor, not by factor × 2, and the QR code is drawn at full resolution.
#include "config/localconfig.h"
#include "scenes/blackscreenview.h"
#include "scenes/magnifierview.h"
#include "scenes/scenewindowcontroller.h"
#include "scenes/sceneviewcontroller.h"
#include "scenes/virtualscene.h"

#include "qrdecode.h"
#include "support/fakeclock.h"
#include "support/qtprinters.h"
#include "support/recordingsink.h"
#include "support/wait.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Native pixels of the capture: red = x / 12 (x in device pixels).
QImage nativeCapture(QSize pixels)
{
    QImage image(pixels, QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            line[x] = qRgb(x / 12 % 256, y / 8 % 256, 0);
    }
    return image;
}

QImage render(QWidget* view, qreal dpr)
{
    QImage image(view->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(HiDpi, LensEnlargesByTheChosenFactorAndTheQrCodeIsSharp)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->devicePixelRatio(), 2.0) << "the HiDPI offscreen configuration is missing";
    QTemporaryDir dir;
    FakeClock clock(localTime(2026, 2, 2, 10, 0));
    RecordingSink log;
    LocalConfig config({dir.path() + "/s", dir.path() + "/c", &clock});
    config.setMagnification(2);
    const QString url = QStringLiteral("https://share.example.com/uld/hidpi");
    config.setQrUrl(url);

    SceneServices services;
    services.config = &config;
    services.captureScreen = [](QScreen* s, std::function<void(QImage)> taken) {
        taken(nativeCapture(s->size() * s->devicePixelRatio()));
    };
    VirtualScene scene(services);
    scene.init();
    SceneViewController& c = *scene.sceneWindows().first()->viewController();

    scene.sceneOpen(2, 0, QPointF(720, 450));
    MagnifierView* lens = c.magnifierView();
    ASSERT_TRUE(waitUntil([&] { return lens->captureStatus() == MagnifierView::LensShown; }, 2000));
    EXPECT_EQ(lens->capturedImage().size(), QSize(2880, 1800));
    const QImage image = render(lens, 2.0);
    // 100 points (200 device pixels) right of the centre shows what lies 50
    // points (100 device pixels) right of it in the snapshot: factor 2.
    const QImage source = nativeCapture({2880, 1800});
    EXPECT_NEAR(qRed(image.pixel(1440 + 200, 900)), qRed(source.pixel(1440 + 100, 900)), 1);
    EXPECT_NEAR(qRed(image.pixel(1440, 900)), qRed(source.pixel(1440, 900)), 1);
    scene.sceneClose();

    scene.blackScreen(true, false, false);
    const QImage& code = c.blackScreenView()->qrCode();
    EXPECT_EQ(code.width(), 1200) << "600 points at two pixels per point";
    EXPECT_EQ(code.devicePixelRatio(), 2.0);
    EXPECT_EQ(decodeQrCodes(render(c.blackScreenView(), 2.0)), QStringList{url});
}

} // namespace
