// The general page, driven through its real widgets; each change checked on
// the settings, on what the overlays are told and on what the receiver gets.
#include "settings/settingsfixture.h"

#include "scenes/maskview.h"
#include "scenes/staticmethods.h"
#include "settings/generaltabviewcontroller.h"
#include "settings/lasercolorslider.h"
#include "settings/numberfield.h"
#include "settings/recordinghost.h"
#include "support/qtprinters.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QFocusEvent>
#include <QTest>

#include <functional>

namespace {

// What a screen reader reads for the widget.
QString spokenName(const QWidget* widget)
{
    // queryAccessibleInterface takes a non-const QObject pointer, so the const is cast away only
    // to ask; nothing on the widget is changed here.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget));
    return accessible ? accessible->text(QAccessible::Name).trimmed() : QString();
}

// Each test starts with the receiver started, attached and powered on, and a page built from the
// current settings; build() may be called again after the settings are changed, so the page reads
// them afresh.
class GeneralTab : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        hid->start();
        attach();
        powerOn();
        build();
    }
    void build()
    {
        // Assigning a new page to the unique_ptr destroys the previous one, so after a rebuild
        // only one page holds the shared hid, config, host and clock.
        tab = std::make_unique<GeneralTabViewController>(SettingsContext{hid.get(), config.get(), &host, &clock});
        // A fixed size and a shown page give real geometry, which the colour-track grabs and the
        // reading-order checks measure against.
        tab->resize(640, 460);
        tab->show();
    }
    // The minutes the receiver was last told, from its status report.
    int minutesSent()
    {
        hid->requestStatus(false, false, false);
        // Asking for a status report makes the receiver send one more output; byte 3 of the last
        // one, unscrambled, holds the minutes.
        return lastOutput()[3];
    }
    std::array<std::uint8_t, 8> lastOutput()
    {
        // With nothing sent yet, an all-zero array comes back, so an index read gives 0 instead of
        // failing on an empty list.
        return bus->sent.isEmpty() ? std::array<std::uint8_t, 8>{} : unscrambleOutput(bus->sent.last().second);
    }
    bool isOn(QPushButton* button) const { return button->property("on").toBool(); }
    // The remote's timer key as the application core takes it: the timer
    // starts, then the page is brought up to date.
    void remoteTimerKey(std::uint32_t minutes)
    {
        // A temporary PresentationTimer on the same hid, config and clock starts the timer just as
        // the core would; the page only learns of it from updateDeviceWithFlag(true).
        PresentationTimer(*hid, *config, clock).openTimer(1, minutes);
        tab->updateDeviceWithFlag(true);
    }

    RecordingHost host;
    std::unique_ptr<GeneralTabViewController> tab;
};

TEST_F(GeneralTab, TheLastEnabledSceneCannotBeSwitchedOff)
{
    // As the expected values show, the setting holds one bit per scene button: button 0 is 1 and
    // button 2 is 4, so spotlight plus laser gives 5.
    config->setEnabledScenes(4); // only the laser
    build();
    QPushButton* spotlight = tab->sceneButton(0);
    QPushButton* laser = tab->sceneButton(2);
    // With only the laser on, clicking it is refused: the value stays 4 and the switch stays on.
    laser->click();
    EXPECT_EQ(config->enabledScenes(), 4);
    EXPECT_TRUE(isOn(laser));
    spotlight->click();
    EXPECT_EQ(config->enabledScenes(), 5);
    // Once the spotlight is on too, the laser may go off, leaving 1.
    laser->click();
    EXPECT_EQ(config->enabledScenes(), 1);
    EXPECT_FALSE(isOn(laser));
    EXPECT_TRUE(isOn(spotlight));
}

TEST_F(GeneralTab, ProductType164DisablesTheSceneSwitchesUntilAnotherComes)
{
    // Under firmware 0x60A4 all three scene switches are greyed; a later 0x6005 turns them back
    // on, so the state is not sticky.
    tab->setFirmwareVersion(0x60A4);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(tab->sceneButton(i)->isEnabled());
    tab->setFirmwareVersion(0x6005);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(tab->sceneButton(i)->isEnabled());
}

TEST_F(GeneralTab, MagnificationButtonsFollowTheSetting)
{
    // Magnification 6 matches none of the four buttons, so the rebuilt page shows no choice at all
    // rather than a wrong one.
    config->setMagnification(6);
    build();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(tab->magnifierButton(i)->isChecked()) << "6 has no button";
    // Button 2 stands for magnification 4: one click stores it, tells the overlays once through
    // the host, and logs it once.
    tab->magnifierButton(2)->click();
    EXPECT_EQ(config->magnification(), 4);
    EXPECT_EQ(host.magnifications, QList<qint64>{4});
    EXPECT_EQ(log.count("放大倍数: 4"), 1);
    EXPECT_TRUE(tab->magnifierButton(2)->isChecked());
    EXPECT_EQ(int(tab->magnifierButton(0)->isChecked() + tab->magnifierButton(1)->isChecked()
                  + tab->magnifierButton(3)->isChecked()), 0);
}

TEST_F(GeneralTab, SlidersStoreAndTellThePreviewsAndTheOverlays)
{
    // A single setValue reaches all four places: the setting, the mask preview, the overlays
    // through the host, and one log line.
    tab->graySlider()->setValue(40);
    EXPECT_EQ(config->grayLevelSpotlight(), 40);
    EXPECT_EQ(tab->maskView()->gray(), 40);
    EXPECT_EQ(host.grays, QList<qint64>{40});
    EXPECT_EQ(log.count("当前灰度系数: 40"), 1);

    // The overlays get the colour the shared StaticMethods::laserColor maps 150 to, so the preview
    // and the laser agree.
    tab->colorSlider()->setValue(150);
    EXPECT_EQ(config->laserColor(), 150);
    ASSERT_EQ(host.colors.size(), 1);
    EXPECT_EQ(host.colors.first(), StaticMethods::laserColor(150));
}

TEST_F(GeneralTab, SpeedGoesToTheReceiverOnlyWhenTheSliderIsReleased)
{
    QSlider* speed = tab->speedSlider();
    // While the slider is held down, moving it to 80 changes neither the setting nor the receiver
    // state, both still 50.
    speed->setSliderDown(true);
    speed->setSliderPosition(80);
    EXPECT_EQ(config->speedLevel(), 50) << "nothing while dragging";
    EXPECT_EQ(hid->state().speed, 50);
    // Releasing the slider commits 80 to the setting and to the receiver, and the next status
    // report carries it in byte 4.
    speed->setSliderDown(false);
    EXPECT_EQ(config->speedLevel(), 80);
    EXPECT_EQ(hid->state().speed, 80);
    hid->requestStatus(false, false, false);
    EXPECT_EQ(lastOutput()[4], 80) << "the next status report carries it";
    EXPECT_EQ(log.count("当前移动速度系数: 80"), 1);
}

TEST_F(GeneralTab, AntiLossSwitchTogglesAndLogs)
{
    const bool before = config->lossPrevention();
    // The expected log line depends on the state before the click: a switch that was on logs it
    // going off.
    tab->lossPreventButton()->click();
    EXPECT_EQ(config->lossPrevention(), !before);
    EXPECT_EQ(isOn(tab->lossPreventButton()), !before);
    EXPECT_EQ(log.count(before ? QStringLiteral("防丢开关: 关") : QStringLiteral("防丢开关: 开")), 1);
}

TEST_F(GeneralTab, ATimerWhoseTimeHasPassedIsSwitchedOffOnReload)
{
    config->setTimerDuration(125);
    config->setTimerEnable(true);
    // The countdown started 200 s ago with 125 s to run, so it ended 75 s earlier; building the
    // page must switch both the setting and the receiver alarm off.
    config->setTimerStart(clock.now().toSecsSinceEpoch() - 200);
    build();
    EXPECT_FALSE(config->timerEnable());
    EXPECT_FALSE(hid->state().isAlarmOpen);
    EXPECT_EQ(tab->durationField()->text(), QStringLiteral("2")) << "125 s shows 2 minutes";
}

TEST_F(GeneralTab, TimerSwitchStartsTheCountdownAfresh)
{
    config->setTimerDuration(600);
    build();
    clock.advanceSeconds(30);
    // The clock is 30 s on when the switch is pressed, so the start recorded must be the present
    // moment, not the time the page was built; 600 s reach the receiver as 10 minutes.
    tab->alarmButton()->click();
    EXPECT_TRUE(config->timerEnable());
    EXPECT_EQ(config->timerStart(), clock.now().toSecsSinceEpoch());
    EXPECT_EQ(minutesSent(), 10);
    tab->screenTimerButton()->click();
    EXPECT_EQ(host.screenTimers, 1);
    tab->alarmButton()->click();
    EXPECT_FALSE(config->timerEnable());
    EXPECT_FALSE(hid->state().isAlarmOpen);
}

TEST_F(GeneralTab, DurationFieldTakesDigitsAboveZeroAndAppliesOnReturn)
{
    config->setTimerDuration(420);
    config->setTimerEnable(true);
    build();
    NumberField* field = tab->durationField();
    field->setFocus();
    field->selectAll();
    // The field holds 7 (420 s) and is all selected; a lone 0 typed over it is refused, so 7
    // stays.
    QTest::keyClicks(field, QStringLiteral("0"));
    EXPECT_EQ(field->text(), QStringLiteral("7")) << "a 0 alone cannot be typed";
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QString()) << "an emptied field stays empty while edited";
    EXPECT_FALSE(field->isApplied()) << "white while edited";
    QTest::keyClicks(field, QStringLiteral("45"));
    EXPECT_EQ(field->text(), QStringLiteral("45")) << "typed in place of the old value, not after a 1";
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClicks(field, QStringLiteral("1"));
    EXPECT_EQ(field->text(), QStringLiteral("145"));
    EXPECT_EQ(field->cursorPosition(), 1) << "the cursor stays where the user types";
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("2x"));
    EXPECT_EQ(field->text(), QStringLiteral("2"));
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClicks(field, QStringLiteral("1"));
    EXPECT_EQ(field->text(), QStringLiteral("12"));
    // Up steps the typed 12 to 13; Return then stores 13 × 60 = 780 s.
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(field->text(), QStringLiteral("13"));
    const std::int64_t before = clock.now().toSecsSinceEpoch();
    clock.advanceSeconds(5);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(field->isApplied()) << "yellow once applied";
    EXPECT_EQ(config->timerDuration(), 13 * 60);
    // The clock moved 5 s after `before` was taken, so a restarted countdown must start at before
    // + 5.
    EXPECT_EQ(config->timerStart(), before + 5) << "the countdown restarts with the new length";
    EXPECT_EQ(minutesSent(), 13);

    field->setFocus();
    field->setText(QStringLiteral("2"));
    QTest::keyClick(field, Qt::Key_Down);
    // From 2, the first Down gives 1 and the second leaves it at 1.
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(field->text(), QStringLiteral("1")) << "never below 1";

    // Left empty: the shortest length applies when the editing ends.
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("1"));
    EXPECT_TRUE(field->isApplied());
    EXPECT_EQ(config->timerDuration(), 60);
    EXPECT_EQ(minutesSent(), 1);
    // Or left for another control.
    config->setTimerDuration(420);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("9"));
    QTest::keyClick(field, Qt::Key_Backspace);
    QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason); // the window need not be active
    QCoreApplication::sendEvent(field, &left);
    EXPECT_EQ(field->text(), QStringLiteral("1"));
    EXPECT_EQ(config->timerDuration(), 60);
}

// The receiver's status report carries the minutes in one byte: whichever
// way a length comes in, no more than 255 minutes are stored or sent.
TEST_F(GeneralTab, TimerLengthsStayWithinWhatTheReceiverCanBeTold)
{
    // Selecting all first means the typed digits replace the value shown instead of being added to
    // it.
    const auto type = [this](const char* text) {
        NumberField* field = tab->durationField();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(text));
        QTest::keyClick(field, Qt::Key_Return);
    };
    // The file is named after the device id and written under the fixture's temporary directory;
    // mkpath makes the folder, which may not exist yet. The seconds given are 256 × 60 = 15360 and
    // 999 × 60 = 59940.
    const auto fromFile = [this](const char* id, const char* seconds) {
        QDir().mkpath(dir.path() + "/s");
        QFile out(dir.path() + "/s/" + id + ".conf");
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray("[General]\nTimerEnable=true\nTimerStart=")
                  + QByteArray::number(clock.secondsSinceEpoch()) + "\nTimerDuration=" + seconds + '\n');
        out.close();
        // Each file case uses its own id, so the page reads the file just written and not one from
        // an earlier case.
        config->setDeviceId(QString::fromLatin1(id));
        tab->updateDeviceWithFlag(false);
    };
    struct Case {
        const char* name;
        std::function<void()> act;
        int minutes;
    };
    // Typing stops at the digit that would pass 255, so 256 becomes 25 and 999 becomes 99, while
    // the remote and the file cases are clamped to 255.
    const Case cases[] = {
        {"typed 255", [&] { type("255"); }, 255},
        {"typed 256: the last digit is refused", [&] { type("256"); }, 25},
        {"typed 999: the last digit is refused", [&] { type("999"); }, 99},
        {"stepped up from 255", [&] {
             tab->durationField()->setText(QStringLiteral("255"));
             QTest::keyClick(tab->durationField(), Qt::Key_Up);
             QTest::keyClick(tab->durationField(), Qt::Key_Return);
         }, 255},
        {"remote's key, 256", [&] { remoteTimerKey(256); }, 255},
        {"remote's key, 999", [&] { remoteTimerKey(999); }, 255},
        {"settings file, 256", [&] { fromFile("1256", "15360"); }, 255},
        {"settings file, 999", [&] { fromFile("1999", "59940"); }, 255},
    };
    // Every case starts alike: a running timer of 420 s started now and a freshly built page, so
    // one case leaves nothing behind for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->setTimerEnable(true);
        config->setTimerStart(clock.secondsSinceEpoch());
        config->setTimerDuration(420);
        build();
        c.act();
        EXPECT_EQ(config->timerDuration(), c.minutes * 60);
        EXPECT_EQ(tab->durationField()->text(), QString::number(c.minutes));
        EXPECT_TRUE(hid->state().isAlarmOpen);
        // The receiver must be told the same clamped minutes that the field shows and the setting
        // stores.
        EXPECT_EQ(minutesSent(), c.minutes);
    }
}

// The track runs red, green, blue, purple; up to blue the colour under the
// handle is the one the laser will draw there.
TEST_F(GeneralTab, TheColourTrackRunsRedGreenBluePurpleUnderTheHandle)
{
    LaserColorSlider* slider = tab->colorSlider();
    const int y = slider->height() / 2;
    // The handle is moved to the far end before the grab so it does not cover the track at the
    // sampled point; handleCentre(value) gives the x where that value's handle would sit.
    const auto trackAt = [&](int handleAt, int value) {
        slider->setValue(handleAt); // the handle out of the way
        return slider->grab().toImage().pixelColor(slider->handleCentre(value), y);
    };
    const struct {
        int value;
        QColor expected;
    } cases[] = {
        {0, StaticMethods::laserColor(0)},     // red
        {50, StaticMethods::laserColor(50)},   // red and green
        {100, StaticMethods::laserColor(100)}, // green
        {150, StaticMethods::laserColor(150)}, // green and blue
        {200, StaticMethods::laserColor(200)}, // blue
        {299, QColor(0x80, 0x00, 0x80)},         // purple at the end
    };
    for (const auto& c : cases) {
        // Values below 150 sample the left half, so the handle goes to the maximum; the others
        // sample the right half, so it goes to the minimum.
        const QColor drawn = trackAt(c.value < 150 ? slider->maximum() : slider->minimum(), c.value);
        EXPECT_NEAR(drawn.red(), c.expected.red(), 4) << c.value;
        EXPECT_NEAR(drawn.green(), c.expected.green(), 4) << c.value;
        EXPECT_NEAR(drawn.blue(), c.expected.blue(), 4) << c.value;
    }
    // Sampling at the handle's own centre must hit the handle, not the track, which shows that
    // handleCentre agrees with where the slider paints it.
    EXPECT_EQ(trackAt(120, 120), QColor(0xF4, 0xF6, 0xF8)) << "the handle is drawn where the slider takes it to be";
}

// Every control can be reached and worked from the keyboard and is called by
// its caption.
TEST_F(GeneralTab, EveryControlIsNamedAndTabVisitsThemInReadingOrder)
{
    // The timer is set running so that the duration field and the screen-timer button are part of
    // the controls counted.
    config->setTimerEnable(true); // the duration field and the screen-timer button on show
    config->setTimerStart(clock.secondsSinceEpoch());
    build();
    tab->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(tab.get()));

    QList<QWidget*> controls;
    for (QWidget* w : tab->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled())
            continue;
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w) || qobject_cast<QComboBox*>(w)
            || qobject_cast<QLineEdit*>(w))
            controls.append(w);
    }
    // Fourteen controls show and are enabled; dropping the three unchecked magnification buttons
    // leaves the eleven Tab stops checked next.
    ASSERT_EQ(controls.size(), 14);
    // A choice of one (the magnifications) is one stop, at its chosen button,
    // as radio buttons are; the arrows move along it.
    QList<QWidget*> stops;
    for (QWidget* w : controls) {
        const auto* button = qobject_cast<QAbstractButton*>(w);
        if (!(button && button->autoExclusive() && !button->isChecked()))
            stops.append(w);
        EXPECT_FALSE(spokenName(w).isEmpty()) << w->metaObject()->className();
    }
    ASSERT_EQ(stops.size(), 11);
    for (QWidget* w : stops)
        EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus) << w->metaObject()->className() << " " << spokenName(w).toStdString();
    // Any label with a buddy must give that control its spoken name, word for word.
    for (const QLabel* label : tab->findChildren<QLabel*>()) {
        if (label->buddy()) {
            EXPECT_EQ(spokenName(label->buddy()), label->text()) << "a control is read out by its caption";
        }
    }

    // Reading order: card by card from the left; in a card a later control
    // lies below the earlier one or beside it to the right.
    const auto cardOf = [](const QWidget* w) {
        while (w && w->objectName() != QStringLiteral("Card"))
            w = w->parentWidget();
        return w;
    };
    const auto inTab = [this](const QWidget* w) { return QRect(w->mapTo(tab.get(), QPoint(0, 0)), w->size()); };
    // Tab starts at the gray slider; each press must land on a stop not yet visited, so the loop
    // ends only after every stop has been reached once.
    QList<QWidget*> visited{tab->graySlider()};
    tab->graySlider()->setFocus();
    while (visited.size() < stops.size()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_TRUE(now && stops.contains(now) && !visited.contains(now))
            << "Tab number " << visited.size() << " went to " << (now ? now->metaObject()->className() : "nothing");
        const QWidget* before = visited.last();
        const QRect a = inTab(before), b = inTab(now);
        if (cardOf(before) == cardOf(now)) {
            const bool below = b.center().y() > a.bottom();
            const bool besideRight = b.top() <= a.bottom() && b.bottom() >= a.top() && b.left() > a.left();
            EXPECT_TRUE(below || besideRight)
                << spokenName(before).toStdString() << " then " << spokenName(now).toStdString();
        } else {
            // Going from one card to the next, the new card must start further right than the card
            // just left.
            EXPECT_GT(inTab(cardOf(now)).left(), inTab(cardOf(before)).left()) << spokenName(now).toStdString();
        }
        visited.append(now);
    }
    // After the filter above, the only auto-exclusive buttons left in the stops are the checked
    // ones, so the last of them found becomes the starting point for the arrow.
    QAbstractButton* chosen = nullptr;
    for (QWidget* w : stops)
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->autoExclusive())
            chosen = button;
    ASSERT_NE(chosen, nullptr);
    chosen->setFocus(Qt::TabFocusReason);
    // Right must move the focus to another button of the same choice, one standing further right.
    QTest::keyClick(chosen, Qt::Key_Right);
    auto* next = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    ASSERT_TRUE(next && next != chosen && next->autoExclusive())
        << "the arrow moves along the choice: " << (next ? next->text().toStdString() : "nothing") << " from "
        << chosen->text().toStdString() << " " << chosen->hasFocus();
    EXPECT_GT(inTab(next).left(), inTab(chosen).left());
}

// Space, Return and Enter press the button that has the keyboard focus.
TEST_F(GeneralTab, SpaceAndEnterWorkTheButtonsAndSwitches)
{
    const struct {
        Qt::Key key;
        const char* name;
    } keys[] = {{Qt::Key_Space, "Space"}, {Qt::Key_Return, "Return"}, {Qt::Key_Enter, "Enter"}};
    for (const auto& [key, name] : keys) {
        SCOPED_TRACE(name);
        // Every key gets the same start: all three scenes on (7), magnification 2, the timer
        // running and no screen-timer requests, on a freshly built page.
        config->setTimerEnable(true);
        config->setTimerStart(clock.secondsSinceEpoch());
        config->setEnabledScenes(7);
        config->setMagnification(2);
        host.screenTimers = 0;
        build();
        tab->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(tab.get()));
        const auto press = [key](QPushButton* button) {
            button->setFocus();
            QTest::keyClick(button, key);
        };

        const bool lossBefore = config->lossPrevention();
        press(tab->lossPreventButton());
        EXPECT_EQ(config->lossPrevention(), !lossBefore);
        // isChecked mirrors the switch's state, which is what a screen reader reports.
        EXPECT_EQ(tab->lossPreventButton()->isChecked(), !lossBefore) << "a screen reader hears the state";
        press(tab->sceneButton(1));
        // Pressing scene button 1 clears its bit, so 7 becomes 5.
        EXPECT_EQ(config->enabledScenes(), 5);
        EXPECT_FALSE(tab->sceneButton(1)->isChecked());
        press(tab->magnifierButton(3));
        EXPECT_EQ(config->magnification(), 5);
        press(tab->screenTimerButton());
        EXPECT_EQ(host.screenTimers, 1);
        press(tab->alarmButton());
        EXPECT_FALSE(config->timerEnable());
        EXPECT_FALSE(tab->alarmButton()->isChecked());
    }
}

// Return where no button has the focus leads to the duration field.
TEST_F(GeneralTab, ReturnOnASliderGoesToTheDurationField)
{
    config->setTimerEnable(true);
    config->setTimerStart(clock.secondsSinceEpoch());
    build();
    tab->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(tab.get()));
    tab->speedSlider()->setFocus();
    // Return on the speed slider, where no button has the focus, must move the focus into the
    // duration field.
    QTest::keyClick(tab->speedSlider(), Qt::Key_Return);
    EXPECT_TRUE(tab->durationField()->hasFocus());
}

} // namespace
