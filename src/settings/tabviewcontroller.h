#pragma once

#include "settings/settingscontext.h"

#include <QWidget>

class QPushButton;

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

    // Finds the largest size the page takes for any receiver it can show, so
    // that the window need not change size when a receiver changes the page.
    // A page whose contents do not depend on the receiver keeps its own hint.
    virtual void measureFullestSize() {}
    QSize sizeHint() const override { return QWidget::sizeHint().expandedTo(fullestSize_); }

protected:
    // An on/off switch drawn as an image, the same on every page: Tab and
    // Space reach it, and a screen reader hears whether it is on.
    static QPushButton* switchButton(QWidget* parent);
    // Shows the switch's state; `offImage` for a switch between two choices.
    static void showSwitch(QPushButton* button, bool on, const QString& offImage = QStringLiteral("SwitchOff"));

    // The size the page asks for as it is now. Layouts keep their children's
    // sizes until events they post are handled, which a page being measured
    // before it shows never gets, so every such store is cleared first.
    QSize currentSizeHint();

    SettingsContext context_;
    QSize fullestSize_;
};
