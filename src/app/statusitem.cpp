/*
 * Builds the tray icon and its menu and keeps the icon and tooltip in step with the receiver's
 * state. update switches between the plugged and unplugged images. While connected, a timer
 * refreshes the tooltip from the battery callback every five seconds; when disconnected, the timer
 * stops and the tooltip tells whether the receiver is missing or the remote is off. Menu actions
 * and a plain click are forwarded as the displayMainUI and quit signals.
 */
#include "app/statusitem.h"

#include "base/localizer.h"
#include "settings/appimages.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace {
// The receiver reports the battery every second or so; a tooltip need not
// follow it that closely.
constexpr int kBatteryRefreshMs = 5000;
} // namespace

// menu_ has no parent, since a QMenu can only take a widget as parent; the destructor deletes it.
StatusItem::StatusItem(QObject* parent) : QObject(parent), tray_(new QSystemTrayIcon(this)), menu_(new QMenu)
{
    menu_->setStyleSheet(appimages::styleSheet());
    menu_->setTitle(localizedString("AppName", "数码翻页笔"));
    QAction* title = menu_->addSection(localizedString("AppName", "数码翻页笔"));
    // The section heading is disabled so that it shows the name without acting as an item.
    title->setEnabled(false);
    // No shortcuts shown: a panel's menu takes them only while it is open.
    QAction* show = menu_->addAction(localizedString("Start PPT display", "翻页笔配置"));
    QAction* quitAction = menu_->addAction(localizedString("Quit", "退出"));
    connect(show, &QAction::triggered, this, &StatusItem::displayMainUI);
    connect(quitAction, &QAction::triggered, this, &StatusItem::quit);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only Trigger, a plain click, opens the settings; the context menu is left to the tray
        // icon.
        if (reason == QSystemTrayIcon::Trigger)
            emit displayMainUI();
    });
    batteryTimer_.setInterval(kBatteryRefreshMs);
    connect(&batteryTimer_, &QTimer::timeout, this, &StatusItem::showBattery);
    tray_->setContextMenu(menu_);
    // Starts unplugged until the first update.
    imageName_ = QStringLiteral("TrayUnPlug");
    tray_->setIcon(appimages::icon(imageName_));
    tray_->show();
}

StatusItem::~StatusItem() { delete menu_; }

bool StatusItem::isAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void StatusItem::update(bool connected, bool inserted)
{
    if (connected) {
        imageName_ = QStringLiteral("TrayPlugIn");
        // Shows the battery at once rather than after the first tick five seconds later.
        showBattery();
        batteryTimer_.start();
    } else {
        batteryTimer_.stop();
        imageName_ = QStringLiteral("TrayUnPlug");
        // inserted tells the two unplugged cases apart: receiver present but remote off, or no
        // receiver at all.
        tray_->setToolTip(inserted ? localizedString("HidNoConnect", "电源未打开提示")
                                   : localizedString("HidNoDongle", "接收器未插入提示"));
    }
    tray_->setIcon(appimages::icon(imageName_));
}

void StatusItem::showBattery()
{
    const QString name = localizedString("AppName", "数码翻页笔");
    // With no callback or an empty answer the tooltip is just the name; otherwise the battery text
    // follows on a second line.
    const QString text = battery ? battery() : QString();
    tray_->setToolTip(text.isEmpty() ? name : name + u'\n' + text);
}

QString StatusItem::toolTip() const { return tray_->toolTip(); }
