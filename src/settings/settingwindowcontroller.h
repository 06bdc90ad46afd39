#pragma once

#include "settings/settingscontext.h"

#include <QWidget>

#include <cstdint>

class SettingViewController;

// The settings window. Escape hides it; hiding only takes it off the screen.
// Every operation of the application core is passed to its content.
class SettingWindowController final : public QWidget {
    Q_OBJECT

public:
    explicit SettingWindowController(const SettingsContext& context, QWidget* parent = nullptr);

    SettingViewController* contentViewController() const { return content_; }

    void updateScale(bool increase, qint64 scene);
    void updateDevice(bool flag);
    void qrSync();
    void showHelp();
    void setFirmwareVersion(std::uint32_t version);
    void reconfigureCustomKey();
    void showIdInfo();
    void OpenTimer(std::uint32_t action, std::uint32_t minutes);

    // Centres the window on the screen under the pointer, shows it and gives it the focus.
    void makeKeyAndOrderFront();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    SettingViewController* content_;
};

// Centres a top-level window on the screen that holds the pointer.
void centerOnPointerScreen(QWidget* window);
