#include "settings/settingwindowcontroller.h"

#include "settings/settingviewcontroller.h"
#include "settings/tabviewcontroller.h"

SettingWindowController::SettingWindowController(const SettingsContext& context, QWidget* parent)
    : SettingWindowController(new SettingViewController(context), parent)
{
}

SettingWindowController::SettingWindowController(SettingViewController* content, QWidget* parent)
    : UtilityWindow(QStringLiteral("SettingWindow"), content, QSize(), parent), content_(content)
{
    // As large as the fullest page for any receiver and any state, and no
    // larger: the pages are laid out for one size, which neither a page nor
    // the user changes. The sizes come from the style sheet's fonts, so they
    // are measured once polished.
    ensurePolished();
    for (auto tab : {SettingViewController::KeyTab, SettingViewController::GeneralTab,
                     SettingViewController::ShareTab, SettingViewController::SupportTab})
        content_->page(tab)->measureFullestSize();
    setFixedSize(sizeHint());
}

void SettingWindowController::updateDevice(bool flag) { content_->updateDevice(flag); }
void SettingWindowController::qrSync() { content_->qrSync(); }
void SettingWindowController::showHelp() { content_->showHelp(); }
void SettingWindowController::setFirmwareVersion(std::uint32_t version) { content_->setFirmwareVersion(version); }
void SettingWindowController::reconfigureCustomKey() { content_->reconfigureCustomKey(); }
void SettingWindowController::showIdInfo() { content_->showIdInfo(); }
