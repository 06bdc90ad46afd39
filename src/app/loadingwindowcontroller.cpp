#include "app/loadingwindowcontroller.h"

#include "settings/appimages.h"
#include "settings/utilitywindow.h"

#include <QKeyEvent>
#include <QPainter>

LoadingWindowController::LoadingWindowController(std::function<void()> done, QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), done_(std::move(done))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(480, 300);
    timer_.setSingleShot(true);
    timer_.setInterval(kShowMs);
    connect(&timer_, &QTimer::timeout, this, &LoadingWindowController::switchWindow);
}

void LoadingWindowController::showCentered()
{
    centerOnPointerScreen(this);
    show();
    raise();
    activateWindow();
    timer_.start();
}

void LoadingWindowController::switchWindow()
{
    if (closed_)
        return;
    closed_ = true;
    timer_.stop();
    // The next window shows before the splash goes, so that the window
    // manager hands the focus straight over rather than to another program.
    if (done_)
        done_();
    close();
}

void LoadingWindowController::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, appimages::pixmap(QStringLiteral("Loading"), size(), devicePixelRatioF()));
}

void LoadingWindowController::mousePressEvent(QMouseEvent*) { switchWindow(); }

void LoadingWindowController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        switchWindow();
}

bool LoadingWindowController::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate && isVisible())
        switchWindow();
    return QWidget::event(event);
}
