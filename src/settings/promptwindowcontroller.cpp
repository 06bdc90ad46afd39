#include "settings/promptwindowcontroller.h"

#include "base/localizer.h"
#include "settings/appimages.h"
#include "settings/hideondeactivate.h"
#include "settings/promptviewcontroller.h"
#include "settings/settingwindowcontroller.h"

#include <QKeyEvent>
#include <QVBoxLayout>

PromptWindowController::PromptWindowController(const SettingsContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window), content_(new PromptViewController(context, this))
{
    setObjectName(QStringLiteral("PromptWindow"));
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(localizedString("AppName", "Presenter"));
    setWindowIcon(appimages::icon(QStringLiteral("AppIcon")));
    setStyleSheet(appimages::styleSheet());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    resize(560, 420);
    hideOnDeactivate(this);
}

void PromptWindowController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PromptWindowController::makeKeyAndOrderFront()
{
    centerOnPointerScreen(this);
    show();
    raise();
    activateWindow();
}
