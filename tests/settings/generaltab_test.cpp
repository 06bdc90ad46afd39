// The general page, driven through its real widgets; each change checked on
// the settings, on what the overlays are told and on what the receiver gets.
#include "app/appfixture.h"

#include "scenes/maskview.h"
#include "scenes/staticmethods.h"
#include "settings/generaltabviewcontroller.h"
#include "settings/numberfield.h"
#include "settings/recordinghost.h"

#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace {

class GeneralTab : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        hid->start();
        attach();
        powerOn();
        build();
    }
    void build()
    {
        tab = std::make_unique<GeneralTabViewController>(SettingsContext{hid.get(), config.get(), &host, &clock});
        tab->resize(640, 460);
        tab->show();
    }
    // The minutes the receiver was last told, from its status report.
    int minutesSent()
    {
        hid->requestStatus(false, false, false);
        return lastOutput()[3];
    }
    std::array<std::uint8_t, 8> lastOutput()
    {
        return bus->sent.isEmpty() ? std::array<std::uint8_t, 8>{} : unscrambleOutput(bus->sent.last().second);
    }
    bool isOn(QPushButton* button) const { return button->property("on").toBool(); }

    RecordingHost host;
    std::unique_ptr<GeneralTabViewController> tab;
};

TEST_F(GeneralTab, TheLastEnabledSceneCannotBeSwitchedOff)
{
    config->setEnableScenes(4); // only the laser
    build();
    QPushButton* spotlight = tab->sceneButton(0);
    QPushButton* laser = tab->sceneButton(2);
    laser->click();
    EXPECT_EQ(config->EnableScenes(), 4);
    EXPECT_TRUE(isOn(laser));
    spotlight->click();
    EXPECT_EQ(config->EnableScenes(), 5);
    laser->click();
    EXPECT_EQ(config->EnableScenes(), 1);
    EXPECT_FALSE(isOn(laser));
    EXPECT_TRUE(isOn(spotlight));
}

TEST_F(GeneralTab, ProductType164DisablesTheSceneSwitchesUntilAnotherComes)
{
    tab->setFirmwareVersion(0x60A4);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(tab->sceneButton(i)->isEnabled());
    tab->setFirmwareVersion(0x6005);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(tab->sceneButton(i)->isEnabled());
}

TEST_F(GeneralTab, MagnificationButtonsFollowTheSetting)
{
    config->setMagnification(6);
    build();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(tab->magnifierButton(i)->isChecked()) << "6 has no button";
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
    tab->graySlider()->setValue(40);
    EXPECT_EQ(config->grayLevelSpotlight(), 40);
    EXPECT_EQ(tab->maskView()->gray(), 40);
    EXPECT_EQ(host.grays, QList<qint64>{40});
    EXPECT_EQ(log.count("当前灰度系数: 40"), 1);

    tab->colorSlider()->setValue(150);
    EXPECT_EQ(config->laserColor(), 150);
    ASSERT_EQ(host.colors.size(), 1);
    EXPECT_EQ(host.colors.first(), StaticMethods::laserNSColor(150));
}

TEST_F(GeneralTab, SpeedGoesToTheReceiverOnlyWhenTheSliderIsReleased)
{
    QSlider* speed = tab->speedSlider();
    speed->setSliderDown(true);
    speed->setSliderPosition(80);
    EXPECT_EQ(config->speedLevel(), 50) << "nothing while dragging";
    EXPECT_EQ(hid->state().curSpeed, 50);
    speed->setSliderDown(false);
    EXPECT_EQ(config->speedLevel(), 80);
    EXPECT_EQ(hid->state().curSpeed, 80);
    hid->requestStatus(false, false, false);
    EXPECT_EQ(lastOutput()[4], 80) << "the next status report carries it";
    EXPECT_EQ(log.count("当前移动速度系数: 80"), 1);
}

TEST_F(GeneralTab, AntiLossSwitchTogglesAndLogs)
{
    const bool before = config->lossPrevention();
    tab->lossPreventButton()->click();
    EXPECT_EQ(config->lossPrevention(), !before);
    EXPECT_EQ(isOn(tab->lossPreventButton()), !before);
    EXPECT_EQ(log.count(before ? QStringLiteral("防丢开关: 关") : QStringLiteral("防丢开关: 开")), 1);
}

TEST_F(GeneralTab, TheRemotesTimerKeyStartsAndStopsTheTimer)
{
    tab->OpenTimer(1, 5);
    EXPECT_TRUE(config->timerEnable());
    EXPECT_EQ(config->timerDuration(), 300);
    EXPECT_EQ(config->timerStart(), clock.now().toSecsSinceEpoch());
    EXPECT_TRUE(tab->durationField()->isVisible());
    EXPECT_EQ(tab->durationField()->text(), QStringLiteral("5"));
    EXPECT_TRUE(tab->screenTimerButton()->isEnabled());
    EXPECT_EQ(minutesSent(), 5);

    tab->OpenTimer(0, 0);
    EXPECT_FALSE(config->timerEnable());
    EXPECT_FALSE(tab->durationField()->isVisible());
    EXPECT_FALSE(tab->screenTimerButton()->isEnabled());
    EXPECT_FALSE(hid->state().isAlarmOpen);
}

TEST_F(GeneralTab, ATimerWhoseTimeHasPassedIsSwitchedOffOnReload)
{
    config->setTimerDuration(125);
    config->setTimerEnable(true);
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
    QTest::keyClicks(field, QStringLiteral("0"));
    EXPECT_EQ(field->text(), QStringLiteral("7")) << "a 0 alone cannot be typed";
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("1")) << "deleting every digit shows 1";
    EXPECT_FALSE(field->isApplied()) << "white while edited";
    QTest::keyClicks(field, QStringLiteral("2x"));
    EXPECT_EQ(field->text(), QStringLiteral("12"));
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(field->text(), QStringLiteral("13"));
    const std::int64_t before = clock.now().toSecsSinceEpoch();
    clock.advanceSeconds(5);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(field->isApplied()) << "yellow once applied";
    EXPECT_EQ(config->timerDuration(), 13 * 60);
    EXPECT_EQ(config->timerStart(), before + 5) << "the countdown restarts with the new length";
    EXPECT_EQ(minutesSent(), 13);

    field->setFocus();
    field->setText(QStringLiteral("2"));
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(field->text(), QStringLiteral("1")) << "never below 1";
}

} // namespace
