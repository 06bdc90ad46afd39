#include "settings/hideondeactivate.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

namespace {

class DeactivationWatch final : public QObject {
public:
    explicit DeactivationWatch(QWidget* window) : QObject(window), window_(window)
    {
        window->installEventFilter(this);
        leaving_.setSingleShot(true);
        leaving_.setTimerType(Qt::PreciseTimer); // in step with the application's own (AppDelegate)
        leaving_.setInterval(kLeavingGraceMs);
        connect(&leaving_, &QTimer::timeout, this, [this] {
            // While a dialog of ours is in front, the window manager may be
            // handing it the focus, slowly on a busy machine: the dialog
            // tells a user who leaves by going itself.
            if (left_ && !blocked_)
                hideIfLeft();
        });
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            left_ = state != Qt::ApplicationActive;
            if (left_)
                leaving_.start();
            else
                leaving_.stop();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_) {
            switch (event->type()) {
            case QEvent::Show:
                activeSinceShown_ = window_->isActiveWindow();
                break;
            case QEvent::WindowActivate:
                activeSinceShown_ = true;
                break;
            case QEvent::WindowBlocked:
                blocked_ = true;
                break;
            case QEvent::WindowUnblocked:
                blocked_ = false;
                if (left_ && !leaving_.isActive()) // left for good while the dialog showed
                    hideIfLeft();
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    void hideIfLeft()
    {
        if (activeSinceShown_ && window_->isVisible())
            window_->hide();
    }

    QWidget* window_;
    QTimer leaving_; // the application inactive for the grace: the user left
    bool activeSinceShown_ = false;
    bool blocked_ = false; // behind a modal dialog of ours
    bool left_ = false;    // the application has not had the focus since it was last told
};

} // namespace

void hideOnDeactivate(QWidget* window) { new DeactivationWatch(window); }
