// Shows each overlay effect over a sample full-screen slide and saves a
// screenshot of each: scene-screenshots OUTPUT_FOLDER. Run it on an X server
// with a window manager and a compositor (tools/make-screenshots does).
#include "base/clock.h"
#include "config/localconfig.h"
#include "screenshotsupport.h"
#include "scenes/scenewindow.h"
#include "scenes/scenewindowcontroller.h"
#include "scenes/staticmethods.h"
#include "scenes/virtualscene.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdio>

namespace {

// A slide as a presentation program would show it.
class Slide final : public QWidget {
protected:
    // Paints a fixed layout in pixels: a 110 px title band, four bullets with baselines at 190,
    // 250, 310 and 370, and a bar chart on the right half whose positions main's markup drag aims
    // at.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(248, 246, 240));
        p.fillRect(QRect(0, 0, width(), 110), QColor(32, 64, 120));
        QFont title = font();
        title.setPixelSize(54);
        title.setBold(true);
        p.setFont(title);
        p.setPen(Qt::white);
        p.drawText(QRect(60, 0, width() - 120, 110), Qt::AlignVCenter, QStringLiteral("Quarterly results"));
        QFont body = font();
        body.setPixelSize(30);
        p.setFont(body);
        p.setPen(QColor(40, 40, 40));
        const char* bullets[] = {"Revenue up 12 % on last year", "Three new markets opened",
                                 "Customer satisfaction at 94 %", "Next steps: scale the pilot"};
        int y = 190;
        for (const char* b : bullets) {
            p.drawText(QPoint(90, y), QStringLiteral("•  ") + QString::fromUtf8(b));
            y += 60;
        }
        // Bar i starts at width/2 + 120 + i * 110, is 70 px wide and rises heights[i] from a
        // baseline 120 px above the bottom edge.
        const int base = height() - 120;
        const int heights[] = {180, 240, 210, 320, 380};
        for (int i = 0; i < 5; ++i)
            p.fillRect(QRect(width() / 2 + 120 + i * 110, base - heights[i], 70, heights[i]),
                       QColor::fromHsv(200 + i * 12, 160, 200));
        // The axis starts at width/2 + 100 and runs 580 px, past the last bar, which ends at
        // width/2 + 630.
        p.fillRect(QRect(width() / 2 + 100, base, 580, 3), QColor(60, 60, 60));
    }
};

} // namespace

// Shows the slide full screen, opens each overlay effect of a VirtualScene over it and saves a
// full-screen grab of each. Returns 2 without an output folder and 0 otherwise, even when a save
// fails, since shoot only prints the error.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: scene-screenshots OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    NullSink sink;
    // The installed sink discards every log write.
    LogSink::install(&sink);
    QTemporaryDir dir;
    // The configuration files live in a temporary folder that is deleted when dir goes out of
    // scope at the end of main.
    LocalConfig config({dir.path() + "/s", dir.path() + "/c", &Clock::system()});
    config.setQrUrl(QStringLiteral("https://share.example.com/uld/quarterly-results-2026.pdf"));
    config.setQrPassword(QStringLiteral("4711"));
    config.setTimerDuration(420);

    Slide slide;
    slide.showFullScreen();
    // The pause gives the window manager time to map the full-screen slide before any overlay is
    // placed above it.
    wait(800);

    const QSize screen = QGuiApplication::primaryScreen()->size();
    // At 68 % of the width and 55 % of the height, the spot falls on the right half of the screen,
    // where the slide's chart is.
    const QPointF spot(screen.width() * 0.68, screen.height() * 0.55);
    const std::int64_t started = Clock::system().secondsSinceEpoch();
    SceneServices services;
    services.config = &config;
    // Counts down from 252 seconds after start. The max clamps the value at 0, so the cast to
    // unsigned cannot wrap around to a huge value.
    services.remainingSeconds = [started] {
        const std::int64_t left = started + 252 - Clock::system().secondsSinceEpoch();
        return static_cast<std::uint32_t>(std::max<std::int64_t>(left, 0));
    };
    // Answers synchronously with a grab of window 0, which on X is the whole screen.
    services.captureScreen = [](QScreen* s, std::function<void(QImage)> taken) { taken(s->grabWindow(0).toImage()); };
    VirtualScene scene(services);
    scene.init();

    // Waits so the scene can paint, then grabs the whole screen rather than one window, so the
    // slide and the overlay appear together. A failed save is only reported.
    const auto shoot = [&](const char* name) {
        wait(400);
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QString path = out + u'/' + QLatin1String(name) + QStringLiteral(".png");
        if (!image.save(path))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        else
            std::printf("%s\n", qPrintable(path));
    };

    scene.bringToFront();
    // The numbers 1 to 3 are the values passed to sceneOpen. The laser colour is set just before
    // the third one is opened.
    for (auto [number, name] : {std::pair{1, "spotlight"}, {2, "magnifier"}, {3, "laser"}}) {
        if (number == 3)
            scene.updateColor(StaticMethods::laserColor(0));
        scene.sceneOpen(number, 0, spot);
        scene.moveSpot(spot);
        shoot(name);
        // Each effect is closed before the next opens, so each picture shows one effect.
        scene.sceneClose();
    }

    // The two black-screen pictures differ only in which of the last two flags is set. Switching
    // the screen off in between keeps the second picture from inheriting the first one's state.
    scene.blackScreen(true, true, false);
    shoot("black-screen-timer");
    scene.blackScreen(false, false, false);
    scene.blackScreen(true, false, true);
    shoot("black-screen-qr");
    scene.blackScreen(false, false, false);

    scene.updateColor(StaticMethods::laserColor(200));
    scene.selfMarkupOpen();
    // Circle a bar of the chart and underline a line of text, as a presenter would.
    QWidget* view = scene.sceneWindows().first()->window();
    // Simulates a left-button drag: a press at the first point, a move through every point, then a
    // release at the last. Each event goes to the child widget under its point, with positions
    // mapped into that child and to global coordinates; a point over no child is skipped.
    const auto drag = [view](QList<QPointF> points) {
        auto send = [view](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
            QWidget* target = view->childAt(at.toPoint());
            if (!target)
                return;
            QMouseEvent event(type, target->mapFrom(view, at), view->mapToGlobal(at), Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(target, &event);
        };
        send(QEvent::MouseButtonPress, points.first(), Qt::LeftButton);
        for (const QPointF& p : points)
            send(QEvent::MouseMove, p, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, points.last(), Qt::NoButton);
    };
    QList<QPointF> ring;
    // x is the middle of the fifth bar (left edge width/2 + 560, plus half of its 70 px width). y
    // lies 190 px above the baseline, half of that bar's 380 px height.
    const QPointF centre(screen.width() / 2 + 120 + 4 * 110 + 35, screen.height() - 120 - 190);
    // The 41 points step the angle by π/20 from 0 to 2π, so the first and last points coincide and
    // the ellipse closes. The ellipse's radii are 80 px across and 230 px up and down.
    for (int i = 0; i <= 40; ++i)
        ring.append(centre + QPointF(80 * std::cos(i * M_PI / 20), 230 * std::sin(i * M_PI / 20)));
    drag(ring);
    // The stroke runs at about y = 260, just under the second bullet, whose baseline is 250.
    drag({QPointF(90, 260), QPointF(300, 262), QPointF(520, 258), QPointF(560, 260)});
    shoot("self-markup");
    scene.selfMarkupClose();
    scene.hide();
    return 0;
}
