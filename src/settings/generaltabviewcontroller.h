/*
 * Declares the controller of the general settings tab, a TabViewController that keeps raw pointers
 * to its sliders, buttons, labels and preview views as fields. Each control action handles one
 * widget's change, and loadResource and loadAlarm fill the widgets. The accessors return those
 * widgets without any check. The PresentationTimer is held by value, so its lifetime is the
 * controller's.
 */
#pragma once

#include "receiver/presentationtimer.h"
#include "settings/tabviewcontroller.h"

#include <array>

class LaserColorSlider;
class LaserColorView;
class MaskView;
class NumberField;
class QLabel;
class QPushButton;
class QSlider;

// The general page: the spotlight's dimming, the laser colour, the
// magnification, the pointer speed, which scenes the mode key selects, the
// anti-loss alarm and the presentation timer. Every change is stored at
// once and goes to the overlays, the previews and the receiver.
class GeneralTabViewController final : public TabViewController {
    Q_OBJECT

public:
    // The duration field's upper bound comes from the timer's own limit, so the field and the
    // timer cannot disagree on the maximum.
    static constexpr int kDurationMaximum = int(PresentationTimer::kMaximumMinutes);
    static constexpr int kPreviewScale = 62;

    explicit GeneralTabViewController(const SettingsContext& context, QWidget* parent = nullptr);
    ~GeneralTabViewController() override;

    void loadResource();
    void loadAlarm();
    void updateDeviceWithFlag(bool flag) override;
    void setFirmwareVersion(std::uint32_t version) override;

    // Control actions.
    void radioButtonClick(int index);
    void showMagnification(int index);
    void sliderGrayAction(int value);
    void sliderColorAction(int value);
    void sliderSpeedAction(int value);
    void buttonLossPreventAction();
    // A scene button reports one bit; showEnabledScenes takes a whole mask of such bits.
    void buttonEnableSceneAction(qint64 bit);
    void buttonAlarmAction();
    void buttonScreenTimerAction();
    void updateTimerText(int minutes);
    void textAlarmDurationAction();
    void textAlarmDurationEndEditing();
    void textAlarmDurationBlur();

    // For tests and pictures.
    QSlider* graySlider() const { return sliderGray_; }
    LaserColorSlider* colorSlider() const { return sliderColor_; }
    QSlider* speedSlider() const { return sliderSpeed_; }
    // The index must be 0 to 3, since std::array's operator[] does no bounds check.
    QPushButton* magnifierButton(int index) const { return buttonMagnifier_[index]; }
    // The index must be 0 to 2, since the array holds three scene buttons.
    QPushButton* sceneButton(int index) const { return buttonEnable_[index]; }
    QPushButton* lossPreventButton() const { return buttonLossPrevent_; }
    QPushButton* alarmButton() const { return buttonAlarm_; }
    QPushButton* screenTimerButton() const { return buttonScreenTimer_; }
    NumberField* durationField() const { return textAlarmDuration_; }
    MaskView* maskView() const { return maskView_; }
    LaserColorView* laserColorView() const { return laserColor_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void showEnabledScenes(qint64 mask);
    void showAlarm(bool on);
    void setAccessibleNames();

    PresentationTimer timer_;
    MaskView* maskView_;
    LaserColorView* laserColor_;
    QSlider* sliderGray_;
    LaserColorSlider* sliderColor_;
    QSlider* sliderSpeed_;
    QPushButton* buttonLossPrevent_;
    QPushButton* buttonAlarm_;
    // Zero-initialised, so a slot not yet filled holds nullptr rather than garbage.
    std::array<QPushButton*, 4> buttonMagnifier_{};
    std::array<QPushButton*, 3> buttonEnable_{};
    QPushButton* buttonScreenTimer_;
    NumberField* textAlarmDuration_;
    QLabel* labelSpotlight_;
    QLabel* labelGray_;
    QLabel* labelColor_;
    QLabel* labelMagnifier_;
    QLabel* labelLossPrevent_;
    QLabel* labelLaser_;
    QLabel* labelSpeed_;
    QLabel* labelAlarm_;
    QLabel* labelAlarmDuration_;
    QLabel* labelSpeedSlow_;
    QLabel* labelSpeedFast_;
    // Parallel to buttonEnable_: the label at an index belongs to the scene button at the same
    // index.
    std::array<QLabel*, 3> labelEnable_{};
};
