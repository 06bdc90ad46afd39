#include "settings/settingwindowcontroller.h"

#include "base/localizer.h"
#include "settings/appimages.h"
#include "settings/hideondeactivate.h"
#include "settings/settingviewcontroller.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

SettingWindowController::SettingWindowController(const SettingsContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window), content_(new SettingViewController(context, this))
{
    setObjectName(QStringLiteral("SettingWindow"));
    setAttribute(Qt::WA_StyledBackground);
    setWindowTitle(localizedString("AppName", "Presenter"));
    setWindowIcon(appimages::icon(QStringLiteral("AppIcon")));
    setStyleSheet(appimages::styleSheet());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    resize(820, 540);
    hideOnDeactivate(this);
}

void SettingWindowController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingWindowController::updateScale(bool increase, qint64 scene) { content_->updateScale(increase, scene); }
void SettingWindowController::updateDevice(bool flag) { content_->updateDevice(flag); }
void SettingWindowController::qrSync() { content_->qrSync(); }
void SettingWindowController::showHelp() { content_->showHelp(); }
void SettingWindowController::setFirmwareVersion(std::uint32_t version) { content_->setFirmwareVersion(version); }
void SettingWindowController::reconfigureCustomKey() { content_->reconfigureCustomKey(); }
void SettingWindowController::showIdInfo() { content_->showIdInfo(); }
void SettingWindowController::OpenTimer(std::uint32_t action, std::uint32_t minutes) { content_->OpenTimer(action, minutes); }

void SettingWindowController::makeKeyAndOrderFront()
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
