#include "scenes/scenewindow.h"

#include <QWindow>

SceneWindow::SceneWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool
                          | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint
                          | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
}

void SceneWindow::setIgnoresMouseEvents(bool ignore)
{
    ignoresMouse_ = ignore;
    setAttribute(Qt::WA_TransparentForMouseEvents, ignore);
    // On the native window too, so that clicks reach the program below
    // instead of stopping at the overlay.
    if (!windowHandle())
        create();
    windowHandle()->setFlag(Qt::WindowTransparentForInput, ignore);
}
