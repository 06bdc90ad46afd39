#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QMenu;
class QSystemTrayIcon;

// The application's item in the panel's status area, with its menu: open
// the settings ("Start PPT display") and quit. A click on the icon opens the
// settings too, as Linux users expect.
class StatusItem final : public QObject {
    Q_OBJECT

public:
    explicit StatusItem(QObject* parent = nullptr);
    ~StatusItem() override;

    // Whether the desktop has a status area to show the item in.
    static bool isAvailable();

    void update(bool connected, bool inserted);
    // Where the battery is read, when the remote comes on and every few
    // seconds while it stays on.
    std::function<QString()> battery;
    QString imageName() const { return imageName_; }
    QString toolTip() const;
    QMenu* menu() const { return menu_; }

signals:
    void displayMainUI();
    void quit();

private:
    void showBattery();

    QSystemTrayIcon* tray_;
    QTimer batteryTimer_;
    QMenu* menu_;
    QString imageName_;
};
