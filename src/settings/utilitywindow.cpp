#include "settings/utilitywindow.h"

#include "base/localizer.h"
#include "settings/appimages.h"
#include "settings/hideondeactivate.h"
#include "settings/roleaccessible.h"

#include <QAbstractButton>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

UtilityWindow::UtilityWindow(const QString& objectName, QWidget* content, QSize size, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(objectName);
    RoleAccessible::assign(this, QAccessible::Window); // a plain widget would be read as a filler
    setAttribute(Qt::WA_StyledBackground);
    // Named as the prompt's heading and the status menu name it.
    setWindowTitle(localizedString("AppName", "数码翻页笔"));
    setWindowIcon(appimages::icon(QStringLiteral("AppIcon")));
    setStyleSheet(appimages::styleSheet());
    content->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    if (size.isValid())
        resize(size);
    hideOnDeactivate(this);
}

void UtilityWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    // Enter presses the button that has the focus, as Space does (outside a
    // dialog a button leaves Enter to its window).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto* button = qobject_cast<QAbstractButton*>(focusWidget());
        if (button && button->isEnabled() && button->isVisible()) {
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void UtilityWindow::bringToFront()
{
    centerOnPointerScreen(this);
    show();
    raise();
    activateWindow();
}

void centerOnPointerScreen(QWidget* window)
{
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}
