// A full-screen "presentation program" for the end-to-end test on X11: a
// slide of known colours under a window class given on the command line.
// Prints every click and key it receives, one line each, so that the test
// can tell what went through the overlays.
//   slidewindow CLASS
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdio>

namespace {

class Slide final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(240, 240, 240));
        p.fillRect(QRect(0, 0, width(), 80), QColor(30, 90, 200));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        std::printf("click %d %d\n", event->position().toPoint().x(), event->position().toPoint().y());
        std::fflush(stdout);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        std::printf("key %u %s\n", event->nativeScanCode(), event->modifiers() & Qt::ControlModifier ? "ctrl" : "-");
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QByteArray windowClass = argc > 1 ? QByteArray(argv[1]) : QByteArrayLiteral("slidewindow");
    Slide slide;
    slide.winId();
    // WM_CLASS: instance and class, each ending in a NUL.
    if (auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>()) {
        const QByteArray value = windowClass + '\0' + windowClass + '\0';
        xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(slide.winId()),
                            XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, static_cast<uint32_t>(value.size()),
                            value.constData());
    }
    slide.showFullScreen();
    std::printf("window %llu\n", static_cast<unsigned long long>(slide.winId()));
    std::fflush(stdout);
    return app.exec();
}
