#pragma once

#include "settings/settingscontext.h"

#include <QWidget>

// One page of the settings window. The window passes the application core's
// news to every page; a page takes what concerns it.
class TabViewController : public QWidget {
    Q_OBJECT

public:
    explicit TabViewController(const SettingsContext& context, QWidget* parent = nullptr);

    virtual void updateDevice() {}
    virtual void updateDeviceWithFlag(bool) {} // the general page's form
    virtual void setFirmwareVersion(std::uint32_t) {}
    virtual void qrSync() {}
    virtual void reconfigureCustomKey() {}
    virtual void OpenTimer(std::uint32_t, std::uint32_t) {}

protected:
    SettingsContext context_;
};
