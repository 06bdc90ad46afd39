// The settings window shell, the support page, the prompt and the fly-out.
#include "settings/settingsfixture.h"

#include "appinfo.h"
#include "base/localizer.h"
#include "config/settingsdomain.h"
#include "settings/hideondeactivate.h"
#include "settings/flywindowcontroller.h"
#include "settings/helpaddress.h"
#include "settings/promptviewcontroller.h"
#include "settings/promptwindowcontroller.h"
#include "settings/recordinghost.h"
#include "settings/settingviewcontroller.h"
#include "settings/settingwindowcontroller.h"
#include "settings/supporttabviewcontroller.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QScrollBar>
#include <QTest>

namespace {

class Settings : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        hid->start();
        window = std::make_unique<SettingWindowController>(SettingsContext{hid.get(), config.get(), &host, &clock});
    }
    SettingViewController& view() { return *window->contentViewController(); }
    void identity(std::uint8_t firmware, std::uint8_t product)
    {
        attach();
        send({0xA3, firmware, product, 0, 0x39, 0x30, 0, 0, 0});
    }

    RecordingHost host;
    std::unique_ptr<SettingWindowController> window;
};

TEST_F(Settings, FirmwareDecidesWhichTabsShow)
{
    struct Case {
        std::uint8_t firmware;
        std::uint8_t product;
        bool key, general, support;
        int tab;
    };
    // Product type 5 is model KX15; the general page comes first from 0x60 on.
    const Case cases[] = {
        // The keys page is not left on show without its button.
        {0x3F, 0xFF, false, false, true, SettingViewController::SupportTab},
        {0x40, 0x00, true, true, true, SettingViewController::KeyTab},
        {0x60, 0x05, false, true, true, SettingViewController::GeneralTab},
        {0xA0, 0x05, false, true, true, SettingViewController::GeneralTab},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        window = std::make_unique<SettingWindowController>(SettingsContext{hid.get(), config.get(), &host, &clock});
        window->show();
        window->setFirmwareVersion(std::uint32_t{c.firmware} * 256 + c.product);
        EXPECT_EQ(view().tabButton(SettingViewController::KeyTab)->isVisible(), c.key);
        EXPECT_EQ(view().tabButton(SettingViewController::GeneralTab)->isVisible(), c.general);
        EXPECT_EQ(view().tabButton(SettingViewController::SupportTab)->isVisible(), c.support);
        EXPECT_FALSE(view().tabButton(SettingViewController::ShareTab)->isVisible());
        EXPECT_EQ(view().currentTab(), c.tab);
        EXPECT_TRUE(view().tabButton(static_cast<SettingViewController::Tab>(c.tab))->isChecked());
    }
}

// Exactly one tab button looks selected, and it is the page on show, for
// every version word and model, also when the receiver changes under a page.
TEST_F(Settings, OneSelectedTabButtonIsThePageOnShow)
{
    struct Case {
        std::uint8_t firmware;
        std::uint8_t product; // 0xA3 is model KX50
        int tab;
    };
    const Case cases[] = {
        {0x3F, 0x05, SettingViewController::SupportTab}, {0x40, 0x05, SettingViewController::KeyTab},
        {0x40, 0xA3, SettingViewController::KeyTab},     {0x60, 0x05, SettingViewController::GeneralTab},
        {0x60, 0xA3, SettingViewController::KeyTab},     {0xA0, 0x05, SettingViewController::GeneralTab},
        {0xA0, 0xA3, SettingViewController::KeyTab},     {0xFF, 0xA3, SettingViewController::KeyTab},
    };
    const auto checkedTabs = [this] {
        QList<int> checked;
        for (int tab = SettingViewController::KeyTab; tab <= SettingViewController::SupportTab; ++tab) {
            QPushButton* button = view().tabButton(static_cast<SettingViewController::Tab>(tab));
            if (button->isVisible() && button->isChecked())
                checked.append(tab);
        }
        return checked;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("version %1").arg(c.firmware * 256 + c.product, 4, 16).toStdString());
        identity(c.firmware, c.product);
        window = std::make_unique<SettingWindowController>(SettingsContext{hid.get(), config.get(), &host, &clock});
        window->show();
        window->setFirmwareVersion(hid->getVersion());
        EXPECT_EQ(view().currentTab(), c.tab);
        EXPECT_EQ(checkedTabs(), QList<int>{view().currentTab()});
        // Each shown button, clicked, stays the only one selected.
        for (int tab = SettingViewController::KeyTab; tab <= SettingViewController::SupportTab; ++tab) {
            if (!view().tabButton(static_cast<SettingViewController::Tab>(tab))->isVisible())
                continue;
            view().tabButton(static_cast<SettingViewController::Tab>(tab))->click();
            EXPECT_EQ(checkedTabs(), QList<int>{tab});
            EXPECT_EQ(view().currentTab(), tab);
        }
        // A second report of the receiver keeps one button selected.
        window->setFirmwareVersion(hid->getVersion());
        EXPECT_EQ(checkedTabs(), QList<int>{view().currentTab()});
    }
}

TEST_F(Settings, DeviceNumberZeroShowsDashes)
{
    view().deviceIdUpdate();
    EXPECT_EQ(view().idLabel()->text(), QStringLiteral("--------"));
    identity(0x30, 5);
    view().deviceIdUpdate();
    EXPECT_EQ(view().idLabel()->text(), QStringLiteral("ID:12345"));
    EXPECT_TRUE(view().idLabel()->isHidden());
    window->showIdInfo();
    EXPECT_FALSE(view().idLabel()->isHidden());
}

TEST_F(Settings, LowBatteryBlinksOnceASecond)
{
    identity(0x30, 5);
    send({0xA5, 0x01, 1, 0, 0, 0, 0, 0, 0}); // low, not charging
    QStringList images;
    for (int tick = 0; tick < 4; ++tick) {
        view().deviceStatusRefresh();
        images.append(view().batteryImage());
    }
    EXPECT_EQ(images, (QStringList{"BatteryWarning", "", "BatteryWarning", ""}));
    send({0xA5, 0x02, 3, 0, 0, 0, 0, 0, 0}); // charging
    view().deviceStatusRefresh();
    EXPECT_EQ(view().batteryImage(), QStringLiteral("BatteryCharging"));
}

TEST_F(Settings, TheHeaderNamesNoRemoteWithoutAReceiver)
{
    const QString vendee = localizedString("TitleVendee", "Orvalis");
    view().deviceStatusRefresh();
    EXPECT_EQ(view().batteryImage(), QString()) << "never a receiver";
    EXPECT_EQ(view().titleLabel()->text(), vendee);

    identity(0x30, 5);
    send({0xA5, 0x02, 3, 0, 0, 0, 0, 0, 0}); // charging
    window->setFirmwareVersion(0x30);
    view().deviceStatusRefresh();
    EXPECT_EQ(view().batteryImage(), QStringLiteral("BatteryCharging"));
    EXPECT_EQ(view().titleLabel()->text(), vendee + QStringLiteral(" KX15"));

    emit bus->removed(QStringLiteral("r1"));
    view().deviceStatusRefresh();
    EXPECT_EQ(view().batteryImage(), QString()) << "unplugged";
    EXPECT_EQ(view().titleLabel()->text(), vendee);
}

TEST_F(Settings, TheHeaderRefreshesWhileItShows)
{
    EXPECT_FALSE(view().isRefreshing());
    identity(0x30, 5);
    window->show();
    EXPECT_TRUE(view().isRefreshing());
    EXPECT_EQ(view().idLabel()->text(), QStringLiteral("ID:12345")) << "refreshed as it shows";
    window->hide();
    EXPECT_FALSE(view().isRefreshing());
}

TEST_F(Settings, EscapeHidesTheWindowItIsPressedIn)
{
    FlyWindowController fly;
    fly.show();
    window->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(fly.isVisible());

    window->show();
    QCoreApplication::sendEvent(&fly, &escape);
    EXPECT_FALSE(fly.isVisible()) << "the low-battery notice closes from the keyboard too";
    EXPECT_TRUE(window->isVisible());
}

// The application stops being the active one: the window hides when the
// user had it, and stays while it is still being shown (the focus leaving
// the splash or an overlay, before the window manager has handed it over)
// or when the focus comes back at once (a window manager's own moment).
TEST_F(Settings, OnlyAWindowThatHadTheFocusHidesWhenTheApplicationIsLeft)
{
    const auto state = [](Qt::ApplicationState now) { emit qGuiApp->applicationStateChanged(now); };
    const auto pastTheGrace = [] { QTest::qWait(kLeavingGraceMs + 300); };

    window->show();
    state(Qt::ApplicationInactive); // before the window has been active
    pastTheGrace();
    EXPECT_TRUE(window->isVisible()) << "a deactivation before the window had the focus";

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    state(Qt::ApplicationInactive);
    QTest::qWait(100);
    state(Qt::ApplicationActive);
    pastTheGrace();
    EXPECT_TRUE(window->isVisible()) << "the focus away for a moment and back";

    state(Qt::ApplicationInactive);
    EXPECT_TRUE(window->isVisible()) << "not at once";
    pastTheGrace();
    EXPECT_FALSE(window->isVisible()) << "the user left the window";

    window->show(); // shown again: it has not had the focus since
    state(Qt::ApplicationInactive);
    pastTheGrace();
    EXPECT_TRUE(window->isVisible()) << "the focus the window had before it hid does not count";
}

TEST_F(Settings, LeavingIsNotCountedWhileADialogOfOursTakesTheFocus)
{
    const auto state = [](Qt::ApplicationState now) { emit qGuiApp->applicationStateChanged(now); };
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QDialog dialog(window.get());
    dialog.setModal(true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::qWait(300); // the toolkit's own changes of state, as the dialog took the focus, are over

    // On a busy machine the window manager takes its time to give the
    // dialog the focus: for a while no window of ours has it. Or the user
    // leaves: the dialog goes by its own rule, then the window.
    state(Qt::ApplicationInactive);
    QTest::qWait(kLeavingGraceMs + 300);
    EXPECT_TRUE(window->isVisible()) << "the dialog in front tells the leaving";
    dialog.hide();
    EXPECT_FALSE(window->isVisible()) << "the user left";
}

TEST_F(Settings, StartAtLoginToggledTwiceRestoresTheSetting)
{
    auto* support = window->findChild<SupportTabViewController*>();
    ASSERT_NE(support, nullptr);
    const bool before = config->autoStart();
    support->autoStartButton()->click();
    EXPECT_EQ(config->autoStart(), !before);
    support->autoStartButton()->click();
    EXPECT_EQ(config->autoStart(), before);
    EXPECT_EQ(host.loginItems, (QList<bool>{!before, before}));
    EXPECT_EQ(log.count(QStringLiteral("开机自动启动：关")), 1);
    EXPECT_EQ(log.count(QStringLiteral("开机自动启动：开")), 1);

    support->updateButton()->click();
    EXPECT_EQ(host.upgrades, 1);
    EXPECT_EQ(log.count("检查软件更新"), 1);
    EXPECT_EQ(support->versionLabel()->text(), QLatin1String(appinfo::kVersionText));
}

// A long list (the keys' 21 functions) hides nothing without a hint.
TEST_F(Settings, EveryDropDownShowsItsWholeListOrAScrollBar)
{
    identity(0x60, 6);
    window->setFirmwareVersion(0x60);
    window->show();
    int longLists = 0;
    for (QComboBox* box : window->findChildren<QComboBox*>()) {
        if (box->count() <= 1)
            continue;
        longLists += box->count() > 10;
        box->showPopup();
        QAbstractItemView* list = box->view();
        const QRect first = list->visualRect(list->model()->index(0, box->modelColumn()));
        const QRect last = list->visualRect(list->model()->index(box->count() - 1, box->modelColumn()));
        const bool whole = first.top() >= 0 && last.bottom() < list->viewport()->height();
        const QScrollBar* bar = list->verticalScrollBar();
        const bool scrolls = bar->isVisible() && bar->width() >= 8 && list->rect().contains(bar->geometry());
        EXPECT_TRUE(whole || scrolls) << box->accessibleName().toStdString() << ": " << box->count() << " entries, "
                                      << "last at " << last.y() << " in " << list->viewport()->height()
                                      << ", bar " << bar->isVisible() << " " << bar->width();
        box->hidePopup();
    }
    EXPECT_GT(longLists, 0) << "the keys' lists are long";
}

TEST_F(Settings, TheWebsiteRowOpensTheMakersSite)
{
    auto* support = window->findChild<SupportTabViewController*>();
    ASSERT_NE(support, nullptr);
    const QString text = support->websiteLabel()->text();
    EXPECT_FALSE(text.contains(QStringLiteral("mailto:"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QUrl(config->makerSite()).host())) << "shown by its name: " << text.toStdString();
    const QRegularExpressionMatch link = QRegularExpression(QStringLiteral("href=\"([^\"]*)\"")).match(text);
    ASSERT_TRUE(link.hasMatch()) << text.toStdString();
    EXPECT_EQ(QUrl(link.captured(1)), QUrl(config->makerSite()));
}

TEST_F(Settings, HelpAddressNamesTheModelAndKx10GoesToTheSite)
{
    const QString root = config->updateServerRoot();
    EXPECT_EQ(helpAddress(*config, QStringLiteral("KX15"), true), root + QStringLiteral("kv/KX15/help_en.pdf"));
    EXPECT_EQ(helpAddress(*config, QStringLiteral("KX10"), true), config->makerSite());
    EXPECT_EQ(helpAddress(*config, QStringLiteral("KX10"), false), root + QStringLiteral("kv/KX10/help_en.pdf"));
    EXPECT_EQ(helpAddress(*config, QStringLiteral("../x?y"), false), root + QStringLiteral("kv/..%2Fx%3Fy/help_en.pdf"))
        << "a model from the receiver stays one path segment";

    identity(0x30, 5);
    view().helpClick();
    ASSERT_EQ(host.urls.size(), 1);
    EXPECT_TRUE(host.urls.first().toString().endsWith(QStringLiteral("/KX15/help_en.pdf")));
}

TEST_F(Settings, ServiceAddressesAreSettingsWithBuildDefaults)
{
    EXPECT_TRUE(config->updateServerRoot().endsWith(u'/'));
    config->globalData().setValue(QStringLiteral("UpdateServerRoot"), QStringLiteral("https://127.0.0.1:8443/"));
    EXPECT_EQ(helpAddress(*config, QStringLiteral("KX15"), false),
              QStringLiteral("https://127.0.0.1:8443/kv/KX15/help_en.pdf"));
}

TEST_F(Settings, FlyOutOfAnUnknownTypeMovesButKeepsItsContents)
{
    FlyWindowController fly;
    QScreen* screen = QGuiApplication::primaryScreen();
    fly.popup(FlyWindowController::Presenter, screen);
    const QString title = fly.titleLabel()->text();
    EXPECT_EQ(fly.deviceImage(), QStringLiteral("DeviceTypePresenter"));
    fly.move(0, 0);
    fly.popup(3, screen);
    EXPECT_NE(fly.pos(), QPoint(0, 0));
    EXPECT_EQ(fly.titleLabel()->text(), title);
    EXPECT_EQ(fly.deviceImage(), QStringLiteral("DeviceTypePresenter"));
}

TEST_F(Settings, TheFlyOutsTitleShowsWholeWithTheStyleSheetsFont)
{
    FlyWindowController fly;
    fly.popup(FlyWindowController::Presenter, QGuiApplication::primaryScreen());
    fly.show();
    QCoreApplication::processEvents();
    // The title's larger font comes from the style sheet; the window sized
    // before it applied cut the title's last word off.
    QLabel* title = fly.titleLabel();
    EXPECT_GE(title->width(), title->sizeHint().width()) << title->text().toStdString();
    EXPECT_EQ(fly.windowTitle(), title->text()) << "named for the window manager and a screen reader";
    EXPECT_TRUE(fly.testAttribute(Qt::WA_TranslucentBackground)) << "no square corners outside the rounded border";
}

TEST_F(Settings, PromptLinksToTheHelpOfTheModel)
{
    PromptWindowController prompt(SettingsContext{hid.get(), config.get(), &host, &clock});
    PromptViewController* view = prompt.contentViewController();
    EXPECT_FALSE(view->contentLabel()->text().isEmpty());
    EXPECT_TRUE(view->helpLabel()->text().contains(view->getHelpUrl().toHtmlEscaped()));
    view->helpClick();
    EXPECT_EQ(host.urls.size(), 1);
}

TEST(BatteryText, TheBatteryIsToldInWordsAsTheIconShowsIt)
{
    const struct {
        int level;
        int status;
        bool low;
        QString text;
    } cases[] = {
        {5, 0, false, localizedString("TrayBattery", "电量 %1%").arg(100)},
        {1, 0, false, localizedString("TrayBattery", "电量 %1%").arg(20)},
        {9, 0, false, localizedString("TrayBattery", "电量 %1%").arg(100)}, // never more than full
        {2, 0, true, localizedString("TrayBatteryLow", "电量不足")},
        {2, 1, true, localizedString("TrayBatteryCharging", "正在充电")},
        {5, 2, false, localizedString("TrayBatteryFull", "电量已满")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingViewController::batteryText(c.level, c.status, c.low), c.text) << c.level << " " << c.status << " " << c.low;
}

} // namespace
