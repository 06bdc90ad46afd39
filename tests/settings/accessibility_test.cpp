// Every window from the keyboard and a screen reader: each control that shows
// takes the focus with Tab, in reading order, and has a name to be read out
// (its own caption, its label's text, or the name it was given); Space and
// Enter press a button as a click does.
#include "settings/settingsfixture.h"

#include "base/localizer.h"

#include "settings/customwindowcontroller.h"
#include "settings/flywindowcontroller.h"
#include "settings/promptwindowcontroller.h"
#include "settings/recordinghost.h"
#include "settings/settingviewcontroller.h"
#include "settings/settingwindowcontroller.h"
#include "settings/tabviewcontroller.h"
#include "settings/upgradewindowcontroller.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

namespace {

// What a screen reader reads for the widget.
QString spokenName(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name).trimmed() : QString();
}

bool isControl(QWidget* widget)
{
    if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget)
        || qobject_cast<QSlider*>(widget) || qobject_cast<QLineEdit*>(widget))
        return true;
    // A label with a link: the keyboard must follow it as the mouse does.
    const auto* label = qobject_cast<QLabel*>(widget);
    return label && label->text().contains(QStringLiteral("<a "));
}

QString describe(QWidget* widget)
{
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(QLatin1String(widget->metaObject()->className()), widget->objectName(), spokenName(widget).left(30));
}

// The controls of the window that show, each with what is wrong with it.
QStringList unreachableOrNameless(QWidget* window)
{
    QStringList faults;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!isControl(widget) || !widget->isVisibleTo(window))
            continue;
        // Of a choice of one, Tab reaches the chosen button and the arrows the others.
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        const bool byArrows = button && button->autoExclusive() && !button->isChecked();
        if (!(widget->focusPolicy() & Qt::TabFocus) && !byArrows)
            faults.append(describe(widget) + QStringLiteral(" is not reached by Tab"));
        if (spokenName(widget).isEmpty())
            faults.append(describe(widget) + QStringLiteral(" has no accessible name"));
        else if (!spokenName(widget).contains(QRegularExpression(QStringLiteral("\\w"))))
            faults.append(describe(widget) + QStringLiteral(" is read out as punctuation alone"));
    }
    return faults;
}

// The controls Tab goes through, in its order.
QList<QWidget*> tabChain(QWidget* window)
{
    QList<QWidget*> chain;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (w->window() == window && w->isVisibleTo(window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            chain.append(w);
    return chain;
}

// The part of the window a control is read in: the header, the column of
// tab buttons, a card of a page (cards stand side by side, each read
// whole), the page, or the window itself.
QWidget* section(QWidget* widget, QWidget* window)
{
    for (QWidget* w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        if (w->objectName() == u"Header" || w->objectName() == u"Sidebar" || w->objectName() == u"Card"
            || qobject_cast<TabViewController*>(w))
            return w;
    return window;
}

// Tab reads each part of the window once, and inside a part goes from top
// to bottom, and from left to right along a row.
QStringList outOfReadingOrder(QWidget* window)
{
    QStringList faults;
    // Laid out as on the screen.
    window->show();
    QCoreApplication::processEvents();
    const QList<QWidget*> chain = tabChain(window);
    QList<QWidget*> finished;
    for (qsizetype i = 1; i < chain.size(); ++i) {
        QWidget* a = chain[i - 1];
        QWidget* b = chain[i];
        if (section(a, window) != section(b, window)) {
            finished.append(section(a, window));
            if (finished.contains(section(b, window)))
                faults.append(describe(b) + QStringLiteral(" comes back to a part of the window Tab has left"));
            continue;
        }
        const QRect ra(a->mapTo(window, QPoint(0, 0)), a->size());
        const QRect rb(b->mapTo(window, QPoint(0, 0)), b->size());
        const bool below = rb.center().y() > ra.bottom();
        const bool sameRow = (rb.center().y() >= ra.top() && rb.center().y() <= ra.bottom())
                          || (ra.center().y() >= rb.top() && ra.center().y() <= rb.bottom());
        if (!below && !(sameRow && rb.left() > ra.left()))
            faults.append(describe(b) + QStringLiteral(" comes after ") + describe(a)
                          + QStringLiteral(" by Tab but stands above or left of it"));
    }
    return faults;
}

// Each button that shows answers Space and Enter with one click each.
QStringList notPressedByKeys(const QList<QAbstractButton*>& buttons, QWidget* window)
{
    QStringList faults;
    window->show();
    for (QAbstractButton* button : buttons) {
        if (!button->isVisibleTo(window) || !button->isEnabled())
            continue;
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, key);
            if (clicked.size() != 1)
                faults.append(describe(button) + QStringLiteral(" is not pressed by ")
                              + QKeySequence(key).toString());
            if (!button->isVisibleTo(window) || !button->isEnabled())
                break;
        }
    }
    return faults;
}

class Accessibility : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        hid->start();
    }
    void identity(std::uint8_t firmware, std::uint8_t product)
    {
        attach();
        send({0xA3, firmware, product, 0, 0x39, 0x30, 0, 0, 0});
    }
    SettingsContext context() { return SettingsContext{hid.get(), config.get(), &host, &clock}; }

    RecordingHost host;
};

TEST_F(Accessibility, EveryControlOfTheSettingsWindowIsReachedAndNamed)
{
    struct Case {
        std::uint8_t firmware; // 0: no receiver yet
        std::uint8_t product;
    };
    const Case cases[] = {{0, 0}, {0x30, 6}, {0x40, 6}, {0x60, 6}, {0x60, 0xA3}, {0xA0, 0xA3}, {0xA0, 1}};
    for (const Case& c : cases) {
        SettingWindowController window(context());
        if (c.firmware) {
            identity(c.firmware, c.product);
            window.setFirmwareVersion(hid->getVersion());
        }
        SettingViewController& view = *window.contentViewController();
        for (auto tab : {SettingViewController::KeyTab, SettingViewController::GeneralTab,
                         SettingViewController::ShareTab, SettingViewController::SupportTab}) {
            if (!view.tabButton(tab)->isVisibleTo(&window))
                continue;
            view.tabButtonClick(tab);
            QStringList faults = unreachableOrNameless(&window) + outOfReadingOrder(&window);
            if (c.firmware == 0xA0)
                faults += notPressedByKeys(view.page(tab)->findChildren<QAbstractButton*>(), &window);
            for (const QString& fault : faults)
                ADD_FAILURE() << "firmware " << std::hex << int(c.firmware) << " product " << int(c.product)
                              << ", tab " << std::dec << int(tab) << ": " << fault.toStdString();
        }
    }

    // The share page, whose button the firmware table keeps hidden, from
    // each of its sources: each shows a box of controls of its own.
    SettingWindowController window(context());
    SettingViewController& view = *window.contentViewController();
    view.tabButton(SettingViewController::ShareTab)->show();
    for (const auto& [local, thisComputer] : {std::pair{true, false}, std::pair{false, false}, std::pair{false, true}}) {
        config->setQrLocalSource(local);
        config->setQrHostSource(thisComputer);
        window.updateDevice(false);
        view.tabButtonClick(SettingViewController::ShareTab);
        for (const QString& fault : unreachableOrNameless(&window))
            ADD_FAILURE() << "share page, local " << local << " this computer " << thisComputer << ": " << fault.toStdString();
    }
}

// A switch looks and reads the same on every page: one size, and a screen
// reader hears whether it is on, also after it was pressed.
TEST_F(Accessibility, EverySwitchIsAlikeAndSaysWhetherItIsOn)
{
    identity(0x60, 6);
    SettingWindowController window(context());
    window.setFirmwareVersion(hid->getVersion());
    window.show();
    const QList<QPushButton*> switches = [&] {
        QList<QPushButton*> found;
        for (QPushButton* button : window.findChildren<QPushButton*>())
            if (button->objectName() == u"Switch")
                found.append(button);
        return found;
    }();
    ASSERT_GE(switches.size(), 5) << "scenes, anti-loss, timer, source, start at login";
    for (QPushButton* button : switches) {
        SCOPED_TRACE(spokenName(button).toStdString());
        EXPECT_EQ(button->size(), switches.first()->size());
        for (int press = 0; press < 2; ++press) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
            ASSERT_NE(accessible, nullptr);
            EXPECT_TRUE(accessible->state().checkable);
            EXPECT_EQ(bool(accessible->state().checked), button->property("on").toBool()) << "press " << press;
            if (!button->isEnabled())
                break;
            button->click();
        }
    }
}

TEST_F(Accessibility, TheTabButtonsArePressedByKeys)
{
    identity(0xA0, 0xA3);
    SettingWindowController window(context());
    window.setFirmwareVersion(hid->getVersion());
    SettingViewController& view = *window.contentViewController();
    QList<QAbstractButton*> buttons;
    for (auto tab : {SettingViewController::KeyTab, SettingViewController::GeneralTab,
                     SettingViewController::SupportTab})
        buttons.append(view.tabButton(tab));
    buttons.append(view.findChild<QWidget*>(QStringLiteral("Header"))->findChildren<QAbstractButton*>());
    for (const QString& fault : notPressedByKeys(buttons, &window))
        ADD_FAILURE() << fault.toStdString();
}

TEST_F(Accessibility, EveryControlOfTheSmallWindowsIsReachedAndNamed)
{
    PromptWindowController prompt(context());
    FlyWindowController fly;
    fly.popup(FlyWindowController::Presenter, QGuiApplication::primaryScreen());
    UpgradeWindowController upgrade;
    upgrade.updatePrompt(QStringLiteral("1.2.3"));
    CustomWindowController capture(*config, nullptr);
    const std::pair<const char*, QWidget*> windows[] = {
        {"prompt", &prompt}, {"fly-out", &fly}, {"upgrade", &upgrade}, {"capture", &capture}};
    for (const auto& [name, window] : windows) {
        QStringList faults = unreachableOrNameless(window) + outOfReadingOrder(window);
        // The capture dialog takes Return as part of a key combination.
        if (window != &capture)
            faults += notPressedByKeys(window->findChildren<QAbstractButton*>(), window);
        for (const QString& fault : faults)
            ADD_FAILURE() << name << ": " << fault.toStdString();
    }
}

// The window opens with the keyboard at the list of pages; Tab goes from
// the header to the list and on to the page shown, whichever it is.
TEST_F(Accessibility, TabGoesFromTheHeaderToTheListOfPagesToThePage)
{
    SettingWindowController window(context());
    SettingViewController& view = *window.contentViewController();
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(QApplication::focusWidget(), view.tabButton(SettingViewController::KeyTab));
    for (auto tab : {SettingViewController::KeyTab, SettingViewController::GeneralTab,
                     SettingViewController::ShareTab, SettingViewController::SupportTab}) {
        view.tabButtonClick(tab);
        QCoreApplication::processEvents();
        const QList<QWidget*> chain = tabChain(&window);
        ASSERT_GE(chain.size(), 6) << int(tab);
        EXPECT_EQ(chain.first()->parentWidget()->objectName(), QStringLiteral("Header")) << int(tab);
        for (int i = 1; i <= 4; ++i)
            EXPECT_EQ(chain[i]->objectName(), QStringLiteral("TabButton")) << int(tab) << " " << i;
        EXPECT_TRUE(view.page(tab)->isAncestorOf(chain[5])) << int(tab) << ": " << describe(chain[5]).toStdString();
    }
}

// Every link: one Tab stop, which shows that it has the focus, and Enter
// or Space opens where the link leads.
TEST_F(Accessibility, EveryLinkIsOneTabStopThatShowsAndOpensIt)
{
    SettingWindowController settings(context());
    settings.contentViewController()->tabButtonClick(SettingViewController::SupportTab);
    PromptWindowController prompt(context());
    for (QWidget* window : {static_cast<QWidget*>(&settings), static_cast<QWidget*>(&prompt)}) {
        window->show();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QList<QLabel*> links;
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisibleTo(window) && label->text().contains(QStringLiteral("<a ")))
                links.append(label);
        ASSERT_FALSE(links.isEmpty());
        const QList<QWidget*> chain = tabChain(window);
        for (QLabel* link : links) {
            const std::string name = link->text().toStdString();
            // Tab from the control before it: the link has the focus, and
            // the next Tab leaves it.
            const qsizetype at = chain.indexOf(link);
            ASSERT_GE(at, 0) << name;
            if (chain.size() > 1)
                chain[(at + chain.size() - 1) % chain.size()]->setFocus(Qt::TabFocusReason);
            else
                link->clearFocus(); // the window's only stop
            const QImage before = link->grab().toImage();
            QWidget* from = QApplication::focusWidget();
            QTest::keyClick(from ? from : window, Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), link) << name;
            EXPECT_NE(link->grab().toImage(), before) << name << ": the focus shows";
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
                const qsizetype urls = host.urls.size();
                QTest::keyClick(link, key);
                EXPECT_EQ(host.urls.size(), urls + 1) << name << " by " << QKeySequence(key).toString().toStdString();
            }
            QTest::keyClick(link, Qt::Key_Tab);
            if (chain.size() > 1) {
                EXPECT_NE(QApplication::focusWidget(), link) << name << ": one Tab stop";
            }
        }
        window->hide();
    }
}

// A screen reader is told what each thing is: a page tab, which the page
// shown has selected; a radio button of a choice of one; a link it can
// follow; a window, an alert; the battery in words.
TEST_F(Accessibility, EachPartSaysWhatItIs)
{
    identity(0x60, 6);
    SettingWindowController window(context());
    SettingViewController& view = *window.contentViewController();
    view.tabButtonClick(SettingViewController::GeneralTab);
    window.show();
    const auto roleOf = [](QObject* object) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
        return accessible ? accessible->role() : QAccessible::NoRole;
    };
    EXPECT_EQ(roleOf(&window), QAccessible::Window);
    for (auto tab : {SettingViewController::KeyTab, SettingViewController::GeneralTab}) {
        QAbstractButton* button = view.tabButton(tab);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::PageTab);
        EXPECT_EQ(accessible->text(QAccessible::Name), button->text());
        EXPECT_EQ(bool(accessible->state().selected), tab == SettingViewController::GeneralTab) << int(tab);
    }
    // Pressed as a screen reader presses it.
    QAccessibleInterface* keys = QAccessible::queryAccessibleInterface(view.tabButton(SettingViewController::KeyTab));
    ASSERT_TRUE(keys->actionInterface());
    keys->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(view.currentTab(), SettingViewController::KeyTab);

    int radios = 0;
    for (QPushButton* button : view.page(SettingViewController::GeneralTab)->findChildren<QPushButton*>())
        if (button->objectName() == u"Segment")
            radios += roleOf(button) == QAccessible::RadioButton;
    EXPECT_EQ(radios, 4) << "the magnifications";

    view.tabButtonClick(SettingViewController::SupportTab);
    int links = 0;
    for (QLabel* label : view.page(SettingViewController::SupportTab)->findChildren<QLabel*>()) {
        if (!label->text().contains(QStringLiteral("<a ")))
            continue;
        ++links;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
        EXPECT_EQ(accessible->role(), QAccessible::Link);
        EXPECT_FALSE(accessible->text(QAccessible::Name).contains(u'<')) << "its words, not its markup";
        const qsizetype urls = host.urls.size();
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(host.urls.size(), urls + 1) << "followed";
    }
    EXPECT_EQ(links, 2);

    QLabel* battery = nullptr;
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->width() == 44 && label->height() == 44 && label->parentWidget()->objectName() == u"Header")
            battery = label;
    ASSERT_NE(battery, nullptr);
    EXPECT_FALSE(spokenName(battery).isEmpty()) << "the battery in words";

    const auto lists = view.page(SettingViewController::ShareTab)->findChildren<QComboBox*>();
    ASSERT_EQ(lists.size(), 1);
    // Labelled by its caption, which a screen reader reads with it.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(lists.first());
    ASSERT_NE(list, nullptr);
    QStringList captions;
    for (const auto& [other, relation] : list->relations(QAccessible::Label))
        captions.append(other->text(QAccessible::Name));
    EXPECT_EQ(captions, QStringList{localizedString("LabelQRShow", "黑屏显示分享码")});

    FlyWindowController fly;
    fly.popup(FlyWindowController::Presenter, QGuiApplication::primaryScreen());
    EXPECT_EQ(roleOf(&fly), QAccessible::AlertMessage);
    EXPECT_FALSE(spokenName(&fly).isEmpty());
    PromptWindowController prompt(context());
    EXPECT_EQ(roleOf(&prompt), QAccessible::Window);
}

} // namespace
