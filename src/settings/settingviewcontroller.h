#pragma once

#include "settings/settingscontext.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>

class QLabel;
class QPushButton;
class QStackedWidget;
class TabViewController;
class GeneralTabViewController;
class SupportTabViewController;

// The content of the settings window: the device header (product, device
// number, battery), the tab buttons with their pages, and the help button.
// Passes the application core's news on to the pages.
class SettingViewController final : public QWidget {
    Q_OBJECT

public:
    enum Tab { KeyTab = 0, GeneralTab = 1, ShareTab = 2, SupportTab = 3 };
    static constexpr int kRefreshMs = 500;
    static constexpr int kWholeListRows = 40; // more than any list holds

    explicit SettingViewController(const SettingsContext& context, QWidget* parent = nullptr);

    void initView();
    void loadResource();
    void deviceStatusRefresh();
    void deviceIdUpdate();
    void deviceStatusUpdate();
    // The remote's battery in words, for the tray and a screen reader: a
    // level of 1 to 5, charging or full (status 0, 1, 2), low.
    static QString batteryText(int level, int status, bool low);
    void lowBatteryShow();
    void titleUpdate();
    void tabButtonClick(Tab tab);
    void helpClick();
    void timerInputBlur();

    // Forwarded by the window from the application core.
    void updateDevice(bool flag);
    void qrSync();
    void showHelp() { helpClick(); }
    void setFirmwareVersion(std::uint32_t version);
    void reconfigureCustomKey();
    void showIdInfo();

    // The help document of the product in the receiver.
    QString helpUrl() const;

    // For tests and pictures.
    QString batteryImage() const { return batteryImage_; }
    QLabel* idLabel() const { return labelId_; }
    QLabel* titleLabel() const { return labelVendee_; }
    QPushButton* tabButton(Tab tab) const { return tabButtons_[tab]; }
    int currentTab() const;
    TabViewController* page(Tab tab) const { return pages_[tab]; }

    bool isRefreshing() const { return refreshTimer_.isActive(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setBatteryImage(const QString& name);
    void setBatteryName(const QString& name);

    SettingsContext context_;
    QTimer refreshTimer_;
    bool lowbatFlash_ = false;
    QString batteryImage_;
    QLabel* labelVendee_ = nullptr;
    QLabel* labelId_ = nullptr;
    QLabel* imageBattery_ = nullptr;
    QPushButton* buttonHelp_ = nullptr;
    QStackedWidget* tabView_ = nullptr;
    std::array<QPushButton*, 4> tabButtons_{};
    std::array<TabViewController*, 4> pages_{};
};
