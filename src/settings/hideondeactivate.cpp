#include "settings/hideondeactivate.h"

#include <QGuiApplication>
#include <QWidget>

void hideOnDeactivate(QWidget* window)
{
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, window, [window](Qt::ApplicationState state) {
        if (state == Qt::ApplicationInactive && window->isVisible())
            window->hide();
    });
}
