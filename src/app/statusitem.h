#pragma once

#include <QObject>
#include <QString>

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
    QString imageName() const { return imageName_; }
    QString toolTip() const;
    QMenu* menu() const { return menu_; }

signals:
    void displayMainUI();
    void quit();

private:
    QSystemTrayIcon* tray_;
    QMenu* menu_;
    QString imageName_;
};
