/*
 * Declares the settings window, a UtilityWindow whose whole content is one SettingViewController;
 * the public constructor builds that content and hands it to the private one, which keeps it in
 * content_, and each core operation is forwarded to it.
 */
#pragma once

#include "settings/settingscontext.h"
#include "settings/utilitywindow.h"

#include <cstdint>

class SettingViewController;

// The settings window. Every operation of the application core is passed to
// its content.
class SettingWindowController final : public UtilityWindow {
    Q_OBJECT

public:
    explicit SettingWindowController(const SettingsContext& context, QWidget* parent = nullptr);

    SettingViewController* contentViewController() const { return content_; }

    void updateDevice(bool flag);
    void qrSync();
    void showHelp();
    void setFirmwareVersion(std::uint32_t version);
    void reconfigureCustomKey();
    void showIdInfo();

private:
    SettingWindowController(SettingViewController* content, QWidget* parent);

    SettingViewController* content_;
};
