#include "settings/settingviewcontroller.h"

#include "base/localizer.h"
#include "config/localconfig.h"
#include "receiver/usbhid.h"
#include "settings/appimages.h"
#include "settings/generaltabviewcontroller.h"
#include "settings/helpaddress.h"
#include "settings/keytabviewcontroller.h"
#include "settings/roleaccessible.h"
#include "settings/settingshost.h"
#include "settings/sharetabviewcontroller.h"
#include "settings/supporttabviewcontroller.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

SettingViewController::SettingViewController(const SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context)
{
    initView();
    loadResource();
    deviceStatusRefresh();
    refreshTimer_.setInterval(kRefreshMs);
    connect(&refreshTimer_, &QTimer::timeout, this, &SettingViewController::deviceStatusRefresh);
}

// The header refreshes while somebody can see it, and at once when it shows.
void SettingViewController::showEvent(QShowEvent* event)
{
    deviceStatusRefresh();
    refreshTimer_.start();
    // The keyboard starts at the page shown, not at the header's help.
    if (!window()->focusWidget())
        tabButtons_[currentTab()]->setFocus(Qt::ActiveWindowFocusReason);
    QWidget::showEvent(event);
}

void SettingViewController::hideEvent(QHideEvent* event)
{
    refreshTimer_.stop();
    QWidget::hideEvent(event);
}

void SettingViewController::initView()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("Header"));
    header->setAttribute(Qt::WA_StyledBackground);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 12, 16, 12);
    auto* logo = new QLabel(header);
    logo->setPixmap(appimages::pixmap(QStringLiteral("AppIcon"), QSize(40, 40), devicePixelRatioF()));
    labelVendee_ = new QLabel(header);
    labelVendee_->setObjectName(QStringLiteral("Title"));
    labelId_ = new QLabel(header);
    labelId_->setObjectName(QStringLiteral("DeviceId"));
    imageBattery_ = new QLabel(header);
    imageBattery_->setFixedSize(44, 44);
    buttonHelp_ = new QPushButton(header);
    buttonHelp_->setObjectName(QStringLiteral("Flat"));
    buttonHelp_->setIcon(appimages::icon(QStringLiteral("Help")));
    buttonHelp_->setIconSize(QSize(26, 26));
    buttonHelp_->setCursor(Qt::PointingHandCursor);
    headerRow->addWidget(logo);
    headerRow->addSpacing(8);
    headerRow->addWidget(labelVendee_);
    headerRow->addSpacing(16);
    headerRow->addWidget(labelId_);
    headerRow->addStretch();
    headerRow->addWidget(imageBattery_);
    headerRow->addSpacing(8);
    headerRow->addWidget(buttonHelp_);
    connect(buttonHelp_, &QPushButton::clicked, this, &SettingViewController::helpClick);

    auto* sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("Sidebar"));
    sidebar->setAttribute(Qt::WA_StyledBackground);
    sidebar->setFixedWidth(190);
    auto* buttons = new QVBoxLayout(sidebar);
    buttons->setContentsMargins(12, 16, 12, 16);
    buttons->setSpacing(6);

    // Made in reading order, which Tab follows: the header, the list of
    // pages, then the page.
    tabView_ = new QStackedWidget(this);
    for (int tab = KeyTab; tab <= SupportTab; ++tab) {
        auto* button = new QPushButton(sidebar);
        button->setObjectName(QStringLiteral("TabButton"));
        button->setCheckable(true);
        RoleAccessible::assign(button, QAccessible::PageTab);
        button->setCursor(Qt::PointingHandCursor);
        tabButtons_[tab] = button;
        buttons->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, tab] { tabButtonClick(static_cast<Tab>(tab)); });
    }
    buttons->addStretch();
    pages_[KeyTab] = new KeyTabViewController(context_, tabView_);
    pages_[GeneralTab] = new GeneralTabViewController(context_, tabView_);
    pages_[ShareTab] = new ShareTabViewController(context_, tabView_);
    pages_[SupportTab] = new SupportTabViewController(context_, tabView_);
    for (int tab = KeyTab; tab <= SupportTab; ++tab)
        tabView_->addWidget(pages_[tab]);
    // A list opens whole where the screen has room (the keys' functions are
    // more than ten): nothing hides below its last row without a hint.
    for (QComboBox* list : tabView_->findChildren<QComboBox*>())
        list->setMaxVisibleItems(kWholeListRows);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(sidebar);
    body->addWidget(tabView_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addLayout(body, 1);

    for (int tab = KeyTab; tab <= SupportTab; ++tab)
        tabButtons_[tab]->setChecked(tab == KeyTab);
    tabView_->setCurrentIndex(KeyTab);
    labelId_->hide();
}

void SettingViewController::loadResource()
{
    labelId_->setText(QStringLiteral("ID:") + context_.hid->getDeviceId());
    titleUpdate();
    tabButtons_[KeyTab]->setText(localizedString("TabpageKey", "按键设置"));
    tabButtons_[GeneralTab]->setText(localizedString("TabpageGeneral", "通用设置"));
    tabButtons_[ShareTab]->setText(localizedString("TabpageShare", "资料共享"));
    tabButtons_[SupportTab]->setText(localizedString("TabpageSupport", "支持和服务"));
    buttonHelp_->setAccessibleName(localizedString("PromptLabeHelp", "使用说明"));
}

void SettingViewController::deviceStatusRefresh()
{
    deviceIdUpdate();
    deviceStatusUpdate();
    titleUpdate();
}

// The model is named only while its receiver is there: what the link
// remembers of a receiver unplugged is no longer so.
void SettingViewController::titleUpdate()
{
    const QString vendee = localizedString("TitleVendee", "Orvalis");
    labelVendee_->setText(context_.hid->isDeviceInsert() ? vendee + u' ' + context_.hid->getProductModel() : vendee);
}

void SettingViewController::deviceIdUpdate()
{
    const QString id = context_.hid->getDeviceId();
    labelId_->setText(!id.isEmpty() && id != u"0" ? QStringLiteral("ID:") + id : QStringLiteral("--------"));
}

void SettingViewController::deviceStatusUpdate()
{
    // No receiver, no battery to tell of.
    if (!context_.hid->isDeviceInsert()) {
        setBatteryName(QString());
        setBatteryImage(QString());
        return;
    }
    int status = 0;
    bool low = false;
    const int level = context_.hid->getBatteryStatus(&status, &low);
    setBatteryName(batteryText(level, status, low));
    if (status == 2) {
        setBatteryImage(QStringLiteral("BatteryFull"));
    } else if (status == 1) {
        setBatteryImage(QStringLiteral("BatteryCharging"));
    } else if (status == 0) {
        if (!low && level >= 1 && level <= 5)
            setBatteryImage(QStringLiteral("BatteryL%1").arg(level));
        else
            lowBatteryShow();
    }
}

QString SettingViewController::batteryText(int level, int status, bool low)
{
    if (status == 2)
        return localizedString("TrayBatteryFull", "电量已满");
    if (status == 1)
        return localizedString("TrayBatteryCharging", "正在充电");
    if (low)
        return localizedString("TrayBatteryLow", "电量不足");
    return localizedString("TrayBattery", "电量 %1%").arg(std::clamp(level, 1, 5) * 20);
}

void SettingViewController::setBatteryName(const QString& name)
{
    // Told only when it changes: a screen reader reads out each change.
    if (imageBattery_->accessibleName() != name)
        imageBattery_->setAccessibleName(name);
}

void SettingViewController::lowBatteryShow()
{
    if (lowbatFlash_) {
        setBatteryImage(QString());
        lowbatFlash_ = false;
    } else {
        setBatteryImage(QStringLiteral("BatteryWarning"));
        lowbatFlash_ = true;
    }
}

void SettingViewController::setBatteryImage(const QString& name)
{
    if (name == batteryImage_)
        return;
    batteryImage_ = name;
    imageBattery_->setPixmap(name.isEmpty() ? QPixmap()
                                            : appimages::pixmap(name, QSize(44, 44), devicePixelRatioF()));
}

void SettingViewController::tabButtonClick(Tab tab)
{
    if (!tabButtons_[tab]->isEnabled())
        return;
    for (int t = KeyTab; t <= SupportTab; ++t)
        tabButtons_[t]->setChecked(t == tab);
    tabView_->setCurrentIndex(tab);
}

int SettingViewController::currentTab() const { return tabView_->currentIndex(); }

QString SettingViewController::helpUrl() const
{
    return helpAddress(*context_.config, context_.hid->getProductModel(), false);
}

void SettingViewController::helpClick() { context_.host->openUrl(QUrl(helpUrl())); }

void SettingViewController::mousePressEvent(QMouseEvent* event)
{
    timerInputBlur();
    QWidget::mousePressEvent(event);
}

void SettingViewController::timerInputBlur()
{
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
}

void SettingViewController::updateDevice(bool flag)
{
    if (!flag) {
        deviceIdUpdate();
        for (Tab tab : {KeyTab, ShareTab, SupportTab})
            pages_[tab]->updateDevice();
    }
    pages_[GeneralTab]->updateDeviceWithFlag(flag);
}

void SettingViewController::qrSync() { pages_[ShareTab]->qrSync(); }

void SettingViewController::reconfigureCustomKey()
{
    pages_[KeyTab]->reconfigureCustomKey();
    pages_[GeneralTab]->reconfigureCustomKey();
}

void SettingViewController::showIdInfo() { labelId_->setHidden(!labelId_->isHidden()); }

void SettingViewController::setFirmwareVersion(std::uint32_t version)
{
    titleUpdate();
    for (Tab tab : {GeneralTab, KeyTab, ShareTab})
        tabButtons_[tab]->hide();

    // The buttons stack from the top in the order key, general, support, so
    // hiding one moves the others up as the firmware table places them. The
    // selected button is always the page on show: a KX50 keeps its page, so
    // the general button is not marked as well. The firmware as given, the
    // model as the link reports it.
    const ReceiverModel model((version & ~0xFFu) | context_.hid->model().productType());
    if (!model.hasGeneralPage()) {
        tabButtons_[SupportTab]->show();
    } else if (model.hasKeyPage()) {
        tabButtons_[KeyTab]->show();
        tabButtons_[GeneralTab]->show();
        tabButtons_[SupportTab]->show();
    } else {
        tabButtons_[GeneralTab]->show();
        tabButtons_[SupportTab]->show();
        tabButtonClick(GeneralTab);
    }
    // A page whose button has just gone would stay on show with nothing
    // selected (the keys page of old firmware, which cannot take keys): the
    // first button still shown takes over.
    if (tabButtons_[currentTab()]->isHidden()) {
        for (Tab tab : {KeyTab, GeneralTab, SupportTab})
            if (!tabButtons_[tab]->isHidden()) {
                tabButtonClick(tab);
                break;
            }
    }
    tabButtonClick(static_cast<Tab>(currentTab()));
    for (Tab tab : {KeyTab, ShareTab, SupportTab, GeneralTab})
        pages_[tab]->setFirmwareVersion(version);
}
