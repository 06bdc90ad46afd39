#include "settings/hideondeactivate.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace {

class DeactivationWatch final : public QObject {
public:
    explicit DeactivationWatch(QWidget* window) : QObject(window), window_(window)
    {
        window->installEventFilter(this);
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationInactive && activeSinceShown_ && window_->isVisible())
                window_->hide();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_) {
            if (event->type() == QEvent::Show)
                activeSinceShown_ = window_->isActiveWindow();
            else if (event->type() == QEvent::WindowActivate)
                activeSinceShown_ = true;
        }
        return false;
    }

private:
    QWidget* window_;
    bool activeSinceShown_ = false;
};

} // namespace

void hideOnDeactivate(QWidget* window) { new DeactivationWatch(window); }
