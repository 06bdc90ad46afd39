// The keys page and the capture dialog, driven through their widgets; each
// change checked on the settings and on the key report the receiver gets.
#include "settings/settingsfixture.h"

#include "base/localizer.h"
#include "settings/customwindowcontroller.h"
#include "settings/keypictureview.h"
#include "settings/keytabviewcontroller.h"
#include "settings/recordinghost.h"

#include <QComboBox>
#include <QApplication>
#include <QLabel>

namespace {

// Fixture for the keys page: each test starts with a started receiver that is attached and
// identified as firmware 0x60, product 6. It reaches the page only through its widgets and
// injected hooks, then checks the stored settings, the log and the key report that goes back to
// the receiver.
class KeyTab : public SettingsTest {
protected:
    // The order matters: the base setup comes first, the receiver is started and attached next,
    // and identity comes last, because the controller reads the version that the identity message
    // leaves in hid.
    void SetUp() override
    {
        SettingsTest::SetUp();
        hid->start();
        attach();
        identity(0x60, 6);
    }
    // Sends an identity message whose first three bytes are 0xA3, the firmware and the product,
    // then builds a fresh controller for that receiver. Calling it again in a test rebuilds the
    // page for another receiver while the settings in config carry over.
    void identity(std::uint8_t firmware, std::uint8_t product)
    {
        send({0xA3, firmware, product, 0, 1, 0, 0, 0, 0});
        // Assigning to the unique_ptr destroys the previous controller, so a test never holds two
        // pages at once.
        tab = std::make_unique<KeyTabViewController>(
            SettingsContext{hid.get(), config.get(), &host, &clock, &monitors});
        tab->setFirmwareVersion(hid->getVersion());
        // Alerts are collected in the alerts list instead of being shown, so a test can count them
        // without a modal box blocking it.
        tab->showAlert = [this](const QString&, const QString& text) { alerts.append(text); };
        tab->show();
    }
    // Picks an item of a custom key's pop-up by function name, as a click would.
    void choose(std::int32_t index, const QString& name)
    {
        QComboBox* popUp = tab->pressPopUp(index);
        // Scans the pop-up's items by the name of each item's hot key; the first match wins.
        for (int i = 0; i < popUp->count(); ++i) {
            if (tab->itemHotKey(index, i)->Name() == name) {
                popUp->setCurrentIndex(i);
                // In Qt, setCurrentIndex emits only currentIndexChanged and never activated, the
                // signal a user's pick sends, so the pick is completed by emitting it by hand.
                emit popUp->activated(i);
                return;
            }
        }
        // A name that is not offered fails the test without stopping it, and the pop-up is left as
        // it was.
        ADD_FAILURE() << "no item " << name.toStdString();
    }
    QString selected(std::int32_t index) const
    {
        // itemHotKey can return null, for example when the current index is -1; the empty string
        // then compares unequal to any name.
        const HotKey* hotKey = tab->itemHotKey(index, tab->pressPopUp(index)->currentIndex());
        return hotKey ? hotKey->Name() : QString();
    }
    // The key report the receiver gets when it asks.
    std::array<std::uint8_t, 8> keyReport()
    {
        // Clearing the recorded traffic first makes the last message sent after the 0xA7 request
        // the answer to it.
        bus->sent.clear();
        send({0xA7, 0, 0, 0, 0, 0, 0, 0, 0});
        // With no answer the report is all zeros, so the byte checks fail rather than read past an
        // empty list.
        return bus->sent.isEmpty() ? std::array<std::uint8_t, 8>{} : unscrambleOutput(bus->sent.last().second);
    }

    RecordingHost host;
    QStringList alerts;
    std::unique_ptr<KeyTabViewController> tab;
};

// Markup holds both keys: choosing it on one key sets the other too, and moving either key off it
// resets the other to None.
TEST_F(KeyTab, MarkupAlwaysTakesBothKeys)
{
    choose(0, QStringLiteral("Markup"));
    EXPECT_EQ(config->getShortcut(0), "Markup");
    EXPECT_EQ(config->getShortcut(1), "Markup");
    EXPECT_EQ(selected(1), "Markup");
    EXPECT_FALSE(tab->markupLabel()->isHidden());
    EXPECT_TRUE(hid->state().keysToSend);
    // The log must hold exactly one line for the assignment, so the mirrored key must not log a
    // second one.
    EXPECT_EQ(log.count(QStringLiteral("长按上键: ") + localizedString("HotkeyMarkup", "Markup")), 1);

    choose(0, QStringLiteral("Copy"));
    EXPECT_EQ(config->getShortcut(0), "Copy");
    EXPECT_EQ(config->getShortcut(1), "None");
    EXPECT_TRUE(tab->markupLabel()->isHidden());
    const auto report = keyReport();
    // Bytes 2 and 3 follow the HID modifier bits and usage table: Ctrl is bit value 1 and C is
    // usage 6.
    EXPECT_EQ(report[0], 0x7A);
    EXPECT_EQ(report[2], 1) << "Ctrl";
    EXPECT_EQ(report[3], 6) << "C";

    // SelfMarkup chosen on key 1 pulls key 0 along in the same way.
    choose(1, QStringLiteral("SelfMarkup"));
    EXPECT_EQ(config->getShortcut(0), "SelfMarkup");
    EXPECT_EQ(selected(0), "SelfMarkup");
}

TEST_F(KeyTab, AnAssignmentNoLongerOfferedShowsMarkupAndStaysStored)
{
    config->setShortcut(0, QStringLiteral("SelfMarkup"));
    // Under this firmware the stored SelfMarkup has no item, so the pop-up shows Markup while the
    // setting keeps its old value.
    identity(0x30, 5); // self markup needs firmware 0x40
    EXPECT_EQ(selected(0), "Markup");
    EXPECT_EQ(config->getShortcut(0), "SelfMarkup");

    config->setShortcut(0, QStringLiteral("Laser"));
    identity(0x10, 5); // no markup either
    // With no Markup item either, the pop-up falls back to its first item, and Laser is still
    // stored.
    EXPECT_EQ(tab->pressPopUp(0)->currentIndex(), 0);
    EXPECT_EQ(config->getShortcut(0), "Laser");
}

TEST_F(KeyTab, CapturingCommandAloneStoresItAndSendsModifierEightKeyZero)
{
    // runModal is replaced so the dialog runs synchronously inside the lambda, and its result
    // serves as the modal's return code.
    tab->runModal = [](CustomWindowController& dialog) {
        dialog.previewKeyDown(135, Qt::MetaModifier); // Menu: a key without a name
        EXPECT_EQ(dialog.keyDescription(), QStringLiteral("⌘"));
        EXPECT_EQ(dialog.shownText(), QStringLiteral("Super"));
        dialog.buttonOkAction();
        return dialog.result();
    };
    choose(0, QStringLiteral("Customized"));
    EXPECT_EQ(config->getShortcut(0), "Customized");
    EXPECT_EQ(config->getCustomKey(0), QStringLiteral("⌘"));
    EXPECT_FALSE(tab->customWindow()->monitoring()) << "the monitors go with the dialog";
    const auto report = keyReport();
    EXPECT_EQ(report[1] & 0x03, 1) << "a keyboard key";
    // With the HID modifier bits, the GUI key is 8; byte 3 is 0 because no other key was pressed.
    EXPECT_EQ(report[2], 8);
    EXPECT_EQ(report[3], 0);
}

TEST_F(KeyTab, CaptureBuildsTheDescriptionFromTheModifiersHeld)
{
    CustomWindowController& dialog = *tab->customWindow();
    // Starts a capture for key 1 directly, without going through the pop-up.
    dialog.start(1);
    EXPECT_TRUE(dialog.monitoring());
    // The keys go to the capture, not to any control: the local monitor swallows them.
    EXPECT_FALSE(monitors.fireLocal(keyEvent(x11key::C, Qt::ControlModifier | Qt::ShiftModifier)));
    EXPECT_EQ(dialog.keyDescription(), QStringLiteral("⌃⇧C"));
    EXPECT_EQ(dialog.shownText(), QStringLiteral("Ctrl+Shift+C"));
    monitors.fireGlobal(keyEvent(22, Qt::AltModifier | Qt::MetaModifier)); // BackSpace, in another program
    // A later key replaces the whole description, modifiers included, and keys from other programs
    // are recorded as well.
    EXPECT_EQ(dialog.keyDescription(), QStringLiteral("⌥⌘Backspace"));
    dialog.buttonOkAction();
    EXPECT_EQ(config->getCustomKey(1), QStringLiteral("⌥⌘Backspace"));
    // OK stores only the custom key; the shortcut is set to Customized by hand so that the report
    // carries it.
    config->setShortcut(1, QStringLiteral("Customized"));
    const auto report = keyReport();
    // Key 1's modifiers travel in byte 4, and its usage travels in byte 5: Alt is 4 and GUI is 8,
    // which gives 12.
    EXPECT_EQ(report[4], 4 | 8) << "Option and Command";
    EXPECT_EQ(report[5], 42) << "usage 42 erases backwards";
}

// Leaving the application ends a capture; a deactivation before the dialog
// has had the focus (the window manager handing it over) does not.
TEST_F(KeyTab, OnlyLeavingTheDialogEndsTheCapture)
{
    // Kept so the test can show that abandoning the capture stored nothing.
    const QString before = config->getShortcut(0);
    QApplication::setActiveWindow(tab.get());
    // Emits the state change that the application would send when it loses the focus.
    const auto leave = [] { emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive); };
    bool capturingAfterEarlyDeactivation = false;
    tab->runModal = [&](CustomWindowController& dialog) {
        dialog.show();
        leave();
        capturingAfterEarlyDeactivation = dialog.monitoring();
        QApplication::setActiveWindow(&dialog); // the window manager hands the focus over
        EXPECT_TRUE(dialog.isActiveWindow());
        leave();
        // If leaving fails to close the dialog, it returns 1, which is QDialog::Accepted, and the
        // check on the stored shortcut below then fails.
        return dialog.isVisible() ? 1 : dialog.result();
    };
    choose(0, QStringLiteral("Customized"));
    EXPECT_TRUE(capturingAfterEarlyDeactivation) << "still capturing after a deactivation before the dialog's focus";
    EXPECT_FALSE(tab->customWindow()->monitoring()) << "leaving the dialog ended the capture";
    EXPECT_EQ(config->getShortcut(0), before) << "and changed nothing";
}

// A keyboard alone can assign Escape, Enter or Tab and still leave the dialog.
TEST_F(KeyTab, TheFirstKeyIsRecordedThenEnterKeepsItAndEscapeCancels)
{
    // X11 key codes, which keyEvent and previewKeyDown take.
    constexpr std::uint32_t kEscape = 9, kEnter = 36, kTab = 23, kA = 38, kB = 56;
    struct Press {
        std::uint32_t code;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    };
    struct Case {
        const char* what;
        std::vector<Press> presses;
        // When stored is not null, the capture must end accepted with this description as the
        // custom key.
        const char* stored; // nullptr: cancelled, nothing changed
    };
    // Traced rule: the first key pressed is recorded, whichever it is. Enter alone then accepts
    // and Escape alone cancels, while either one with a modifier is recorded as a key. For
    // example, in "Escape twice" the first Escape is recorded, the second cancels, and None stays
    // stored.
    const Case cases[] = {
        {"Escape, then Enter", {{kEscape}, {kEnter}}, "Escape"},
        {"Enter, then Enter", {{kEnter}, {kEnter}}, "Enter"},
        {"Tab, then Enter", {{kTab}, {kEnter}}, "Tab"},
        {"Escape twice", {{kEscape}, {kEscape}}, nullptr},
        {"Ctrl+C, then Escape", {{x11key::C, Qt::ControlModifier}, {kEscape}}, nullptr},
        {"a later key replaces the first", {{kA}, {kB}, {kEnter}}, "B"},
        {"Enter with a modifier is recorded", {{kA}, {kEnter, Qt::ControlModifier}, {kEnter}}, "⌃Enter"},
        {"Escape with a modifier is recorded", {{kA}, {kEscape, Qt::ShiftModifier}, {kEnter}}, "⇧Escape"},
        {"a modifier alone records nothing yet", {{37, Qt::ControlModifier}, {kEscape}, {kEnter}}, "Escape"},
    };
    CustomWindowController& dialog = *tab->customWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same dialog and key serve every case, so the custom key is reset to None and an
        // accepted case cannot leak into the next one.
        config->setCustomKey(0, QStringLiteral("None"));
        dialog.start(0);
        for (const Press& press : c.presses) {
            // The capture must still run before each press; only the last press may end it.
            ASSERT_TRUE(dialog.monitoring()) << "ended early";
            monitors.fireLocal(keyEvent(press.code, press.modifiers));
        }
        EXPECT_FALSE(dialog.monitoring()) << "the keyboard ended the capture";
        EXPECT_EQ(dialog.result(), c.stored ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(config->getCustomKey(0), c.stored ? QString::fromUtf8(c.stored) : QStringLiteral("None"));
    }
}

TEST_F(KeyTab, CancellingTheCaptureChangesNothing)
{
    choose(0, QStringLiteral("VolumeUp"));
    // The index of VolumeUp, so the test can check that the pop-up returns to it after the cancel.
    const int before = tab->pressPopUp(0)->currentIndex();
    tab->runModal = [](CustomWindowController& dialog) {
        dialog.previewKeyDown(38, Qt::ControlModifier);
        dialog.buttonCancelAction();
        return dialog.result();
    };
    choose(0, QStringLiteral("Customized"));
    EXPECT_EQ(tab->pressPopUp(0)->currentIndex(), before);
    EXPECT_EQ(config->getShortcut(0), "VolumeUp");
    // A cancelled capture stores neither the shortcut nor the custom key.
    EXPECT_EQ(config->getCustomKey(0), "None");
}

TEST_F(KeyTab, TheTraditionalLaserAsksForAttentionTheDigitalDoesNot)
{
    QComboBox* mode = tab->laserModePopUp();
    EXPECT_TRUE(mode->isVisible());
    // Choosing index 1 turns digiLaserKeyFunc on, raises exactly one alert and hides the
    // double-click pop-up; choosing 0 reverses the first and last of these without a second alert.
    mode->setCurrentIndex(1);
    emit mode->activated(1);
    EXPECT_TRUE(config->digiLaserKeyFunc());
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_TRUE(tab->laserDClickPopUp()->isHidden());
    mode->setCurrentIndex(0);
    emit mode->activated(0);
    EXPECT_FALSE(config->digiLaserKeyFunc());
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_FALSE(tab->laserDClickPopUp()->isHidden());
}

TEST_F(KeyTab, OnlyTheLaserProductOffersTheLaserMode)
{
    // Product 5 keeps the double-click choice but loses the mode pop-up.
    identity(0x60, 5);
    EXPECT_TRUE(tab->laserModePopUp()->isHidden());
    EXPECT_FALSE(tab->laserDClickPopUp()->isHidden());
    // With firmware 0x30 both laser pop-ups hide, and the label shows its localized text for this
    // case.
    identity(0x30, 6); // firmware below 0x60: no laser choices at all
    EXPECT_TRUE(tab->laserModePopUp()->isHidden());
    EXPECT_TRUE(tab->laserDClickPopUp()->isHidden());
    EXPECT_EQ(tab->digiSelectLabel()->text(), localizedString("TextKeyDigitMouse", "点击：鼠标左键\n长按：鼠标移动"));
}

TEST_F(KeyTab, UpDownChoiceIsStoredAndNamesTheDownKey)
{
    QComboBox* upDown = tab->upDownPopUp();
    upDown->setCurrentIndex(2);
    emit upDown->activated(2);
    EXPECT_EQ(config->getUpDownKeyConfiguration(), 2);
    EXPECT_EQ(tab->downKeyLabel()->text(), localizedString("KeyUpDownRight", "右"));
    // The up/down choice travels in the top two bits of report byte 1, so index 2 reads back as 2
    // after a shift by 6.
    EXPECT_EQ(keyReport()[1] >> 6, 2) << "the up/down choice travels in the key report";
}

// The caption shown with a control: the label it is the buddy of.
QLabel* captionOf(QWidget* page, QWidget* control)
{
    // Only labels visible within the page count, so a hidden label that shares the same buddy
    // cannot stand in for the caption.
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->buddy() == control && label->isVisibleTo(page))
            return label;
    // Returns null when no caption is found; the tests assert on this before using the label.
    return nullptr;
}

// Product 0xA3 switches the page to a picture. Each control must sit right of the picture and
// strictly below the one before it, and the walk starts from -1 so that a first control at y 0
// passes.
TEST_F(KeyTab, TheKX50ShowsItsPictureWithTheControlsInTheOrderOfItsKeys)
{
    EXPECT_FALSE(tab->showsPicture()) << "another product keeps the list";
    identity(0x60, 0xA3);
    ASSERT_TRUE(tab->showsPicture());
    EXPECT_TRUE(tab->picture()->isVisibleTo(tab.get()));
    // Laser key, then up, then down, top to bottom beside the picture.
    const QRectF picture = tab->picture()->pictureRect();
    int above = -1;
    for (QWidget* control : {static_cast<QWidget*>(tab->laserDClickPopUp()), static_cast<QWidget*>(tab->pressPopUp(0)),
                             static_cast<QWidget*>(tab->upDownPopUp()), static_cast<QWidget*>(tab->pressPopUp(1)),
                             static_cast<QWidget*>(tab->downKeyLabel())}) {
        ASSERT_TRUE(control->isVisibleTo(tab.get()));
        // Positions are taken in the picture's coordinates so they compare directly with its
        // rectangle.
        const QPoint at = control->mapTo(tab->picture(), QPoint());
        EXPECT_GT(at.x(), picture.right());
        EXPECT_GT(at.y(), above);
        above = at.y();
    }
    // Back to a product without a picture, the list takes the controls again.
    identity(0x60, 6);
    EXPECT_FALSE(tab->showsPicture());
    EXPECT_FALSE(tab->picture()->isVisibleTo(tab.get()));
    EXPECT_TRUE(tab->laserModePopUp()->isVisibleTo(tab.get()));
}

// A screen reader reads each pop-up by the caption shown with it (on the
// KX50 the double click's pop-up had none), and Tab goes down the page.
TEST_F(KeyTab, EveryPopUpIsNamedByItsCaptionAndTabGoesInReadingOrder)
{
    // For each product the page is rebuilt. Every shown pop-up must have a non-empty visible
    // caption, its accessible name must equal that caption, and the pop-ups must run strictly
    // downward in reading order.
    for (std::uint8_t product : {std::uint8_t{6}, std::uint8_t{5}, std::uint8_t{0xA3}}) {
        identity(0x60, product);
        QList<QWidget*> shown;
        for (QWidget* control : tab->readingOrder())
            if (control->isVisibleTo(tab.get()))
                shown.append(control);
        ASSERT_GE(shown.size(), 4) << int(product);
        int above = -1;
        for (QWidget* control : shown) {
            const QLabel* caption = captionOf(tab.get(), control);
            ASSERT_TRUE(caption) << int(product) << ": " << control->accessibleName().toStdString();
            EXPECT_FALSE(caption->text().isEmpty());
            EXPECT_EQ(control->accessibleName(), caption->text()) << int(product);
            const int y = control->mapTo(tab.get(), QPoint()).y();
            EXPECT_GT(y, above) << int(product) << ": " << caption->text().toStdString();
            above = y;
        }
        // The focus chain visits the shown pop-ups in that order.
        QList<QWidget*> chain;
        // Walks the focus chain from the first shown control, keeping only shown controls; it
        // stops on wrapping back to it or once every other control has been found.
        for (QWidget* w = shown.first()->nextInFocusChain(); w != shown.first() && chain.size() < shown.size() - 1;
             w = w->nextInFocusChain())
            if (shown.contains(w))
                chain.append(w);
        EXPECT_EQ(chain, shown.mid(1)) << int(product);
    }
    // The loop ends on product 0xA3, so this checks the double-click pop-up's caption on the KX50
    // page.
    EXPECT_EQ(captionOf(tab.get(), tab->laserDClickPopUp())->text(), localizedString("LabelLaserDClick", "双击激光键"));
}

} // namespace
