/*
 * A frameless splash that stays up for kShowMs and then hands over to the next window.
 * showCentered starts a single-shot timer. The timeout, a click, Escape or losing activation all
 * lead to switchWindow, which runs done once. It then closes at once or waits until another window
 * is activated. paintEvent draws the picture and two lines of localized text, cut short to fit.
 */
#include "app/loadingwindowcontroller.h"

#include "base/localizer.h"
#include "settings/appimages.h"
#include "settings/utilitywindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

LoadingWindowController::LoadingWindowController(std::function<void()> done, QWidget* parent, int handOverMs)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), done_(std::move(done)), handOverMs_(handOverMs)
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
    // closed_ makes the hand-over run only once. The timeout, a click, Escape and deactivation can
    // each call it, and closing itself may deactivate the window.
    if (closed_)
        return;
    closed_ = true;
    timer_.stop();
    const auto shownWindows = [this] {
        QWidgetList shown;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != this && window->isVisible())
                shown.append(window);
        return shown;
    };
    // Records the windows already visible, so only windows that done newly shows count as the next
    // one.
    const QWidgetList before = shownWindows();
    if (done_)
        done_();
    // The splash goes once the next window has the focus, or at once when
    // none shows: gone before, the window manager may hand the focus to
    // another program in between (openbox behind on its events does), and
    // the new window, which hides when the application loses the focus,
    // would vanish.
    const QWidgetList after = shownWindows();
    const bool nextShows = std::any_of(after.begin(), after.end(),
                                       [&before](QWidget* window) { return !before.contains(window); });
    QWidget* active = QApplication::activeWindow();
    // Closes now if done showed nothing new or another window already has the focus. Otherwise the
    // splash stays until a window is activated or handOverMs_ passes, whichever comes first.
    if (!nextShows || (active && active != this)) {
        close();
        return;
    }
    // The filter is on the whole application so that it hears the new window's activation.
    qApp->installEventFilter(this);
    QTimer::singleShot(handOverMs_, this, &QWidget::close);
}

bool LoadingWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // Only another top-level window's activation ends the wait. Returning false lets the event
    // carry on to its target.
    if (event->type() == QEvent::WindowActivate && watched != this && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->isWindow()) {
        qApp->removeEventFilter(this);
        close();
    }
    return false;
}

void LoadingWindowController::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, appimages::pixmap(QStringLiteral("Loading"), size(), devicePixelRatioF()));
    // The words in the user's language, beside the picture's remote.
    const int left = 210;
    // At the fixed width of 480, the text gets 480 - 210 - 24 = 246 pixels before it is elided.
    const int room = width() - left - 24;
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont name = font();
    name.setPixelSize(44);
    name.setBold(true);
    painter.setFont(name);
    painter.setPen(QColor(0xF4, 0xF6, 0xF8));
    painter.drawText(left, 150, QFontMetrics(name).elidedText(localizedString("AppName", "数码翻页笔"), Qt::ElideRight, room));
    QFont line = font();
    line.setPixelSize(18);
    painter.setFont(line);
    painter.setPen(QColor(0x9A, 0xA6, 0xB2));
    painter.drawText(left + 2, 190,
                     QFontMetrics(line).elidedText(localizedString("LoadingSubtitle", "聚光灯 · 放大镜 · 激光"), Qt::ElideRight, room));
}

void LoadingWindowController::mousePressEvent(QMouseEvent*) { switchWindow(); }

void LoadingWindowController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        switchWindow();
}

bool LoadingWindowController::event(QEvent* event)
{
    // Losing activation is handled like the timeout, and it also passes on to QWidget::event.
    if (event->type() == QEvent::WindowDeactivate && isVisible())
        switchWindow();
    return QWidget::event(event);
}
