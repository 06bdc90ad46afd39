#include "app/statusitem.h"

#include "base/localizer.h"
#include "settings/appimages.h"

#include <QMenu>
#include <QSystemTrayIcon>

StatusItem::StatusItem(QObject* parent) : QObject(parent), tray_(new QSystemTrayIcon(this)), menu_(new QMenu)
{
    menu_->setStyleSheet(appimages::styleSheet());
    menu_->setTitle(localizedString("AppName", "数码翻页笔"));
    QAction* title = menu_->addSection(localizedString("AppName", "数码翻页笔"));
    title->setEnabled(false);
    QAction* show = menu_->addAction(localizedString("Start PPT display", "翻页笔配置"));
    show->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    QAction* quitAction = menu_->addAction(localizedString("Quit", "退出"));
    quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q));
    connect(show, &QAction::triggered, this, &StatusItem::displayMainUI);
    connect(quitAction, &QAction::triggered, this, &StatusItem::quit);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit displayMainUI();
    });
    tray_->setContextMenu(menu_);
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
        tray_->setToolTip(QString());
    } else {
        imageName_ = QStringLiteral("TrayUnPlug");
        tray_->setToolTip(inserted ? localizedString("HidNoConnect", "电源未打开提示")
                                   : localizedString("HidNoDongle", "接收器未插入提示"));
    }
    tray_->setIcon(appimages::icon(imageName_));
}

QString StatusItem::toolTip() const { return tray_->toolTip(); }
