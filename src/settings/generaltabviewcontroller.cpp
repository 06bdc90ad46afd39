/*
 * Builds the general settings tab. A left card holds the spotlight dimming and laser colour
 * previews with their sliders. A right grid holds magnification, pointer speed, scene switches,
 * anti-loss and the timer. Each user action writes LocalConfig first, then updates the preview,
 * the host's overlays or the receiver over HID, and most actions end by taking the focus off the
 * duration field. loadResource and loadAlarm copy the stored values into the controls and run
 * again when the device or firmware changes. The duration field shows minutes, while the config
 * stores seconds.
 */
#include "settings/generaltabviewcontroller.h"

#include "base/clock.h"
#include "base/localizer.h"
#include "config/localconfig.h"
#include "diag/logwrite.h"
#include "receiver/usbhid.h"
#include "scenes/lasercolorview.h"
#include "scenes/maskview.h"
#include "scenes/staticmethods.h"
#include "settings/appimages.h"
#include "settings/lasercolorslider.h"
#include "settings/numberfield.h"
#include "settings/settingshost.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Index i of the magnifier buttons picks kMagnifications[i]: button 0 is ×2 and button 3 is ×5.
constexpr qint64 kMagnifications[] = {2, 3, 4, 5};
// One bit per scene switch, in button order. The three bits together make the 7 that
// buttonEnableSceneAction masks with.
constexpr qint64 kSceneBits[] = {1, 2, 4}; // spotlight, magnifier, laser

QLabel* sectionTitle(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("FieldTitle"));
    return label;
}


QSlider* slider(int maximum, QWidget* parent)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(0, maximum);
    s->setFocusPolicy(Qt::StrongFocus);
    return s;
}

// The buddy lets the caption's mnemonic move the focus to its control.
QLabel* caption(QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("Muted"));
    label->setBuddy(buddy);
    return label;
}

// WA_StyledBackground lets the style sheet paint the "Card" background on a plain QWidget. The
// margins are set on the given layout before it is installed.
QWidget* card(QWidget* parent, QLayout* content)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("Card"));
    box->setAttribute(Qt::WA_StyledBackground);
    content->setContentsMargins(16, 12, 16, 12);
    box->setLayout(content);
    return box;
}

} // namespace

GeneralTabViewController::GeneralTabViewController(const SettingsContext& context, QWidget* parent)
    : TabViewController(context, parent), timer_(*context.hid, *context.config, *context.clock)
{
    // Spotlight and laser, with their previews.
    labelSpotlight_ = sectionTitle(this);
    maskView_ = new MaskView(this);
    maskView_->setFixedSize(int(MaskView::kWidth), int(MaskView::kHeight));
    sliderGray_ = slider(100, this);
    labelGray_ = caption(sliderGray_, this);
    labelLaser_ = sectionTitle(this);
    laserColor_ = new LaserColorView(this);
    laserColor_->setFixedSize(int(MaskView::kWidth), 36);
    sliderColor_ = new LaserColorSlider(this);
    // 0..299 covers the three colour segments of StaticMethods::laserColor. The black at 300
    // cannot be reached from the slider.
    sliderColor_->setRange(0, 299); // the red-green-blue wheel
    labelColor_ = caption(sliderColor_, this);
    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    left->addWidget(labelSpotlight_);
    left->addWidget(maskView_, 0, Qt::AlignHCenter);
    left->addWidget(labelGray_);
    left->addWidget(sliderGray_);
    left->addSpacing(8);
    left->addWidget(labelLaser_);
    left->addWidget(laserColor_, 0, Qt::AlignHCenter);
    left->addWidget(labelColor_);
    left->addWidget(sliderColor_);
    left->addStretch();

    // Magnifier, speed, scenes, anti-loss and timer.
    auto* right = new QGridLayout;
    right->setHorizontalSpacing(12);
    right->setVerticalSpacing(10);
    int row = 0;
    labelMagnifier_ = sectionTitle(this);
    auto* magnifiers = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(QStringLiteral("×%1").arg(kMagnifications[i]), this);
        button->setObjectName(QStringLiteral("Segment"));
        button->setCheckable(true);
        button->setAutoExclusive(true); // one of them, as radio buttons, and read out as such
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::StrongFocus);
        buttonMagnifier_[i] = button;
        magnifiers->addWidget(button);
        // i is captured by value, so each button reports its own index.
        connect(button, &QPushButton::clicked, this, [this, i] { radioButtonClick(i); });
    }
    right->addWidget(labelMagnifier_, row, 0);
    right->addLayout(magnifiers, row++, 1);

    labelSpeed_ = sectionTitle(this);
    sliderSpeed_ = slider(100, this);
    // Without tracking, valueChanged comes once on release. sliderSpeedAction therefore writes the
    // config and the HID speed once per drag, not at every step.
    sliderSpeed_->setTracking(false); // the receiver hears of it when released
    labelSpeedSlow_ = new QLabel(this);
    labelSpeedSlow_->setObjectName(QStringLiteral("Muted"));
    labelSpeedFast_ = new QLabel(this);
    labelSpeedFast_->setObjectName(QStringLiteral("Muted"));
    labelSpeed_->setBuddy(sliderSpeed_);
    auto* speed = new QHBoxLayout;
    speed->addWidget(labelSpeedSlow_);
    speed->addWidget(sliderSpeed_, 1);
    speed->addWidget(labelSpeedFast_);
    right->addWidget(labelSpeed_, row, 0);
    right->addLayout(speed, row++, 1);

    for (int i = 0; i < 3; ++i) {
        labelEnable_[i] = sectionTitle(this);
        buttonEnable_[i] = switchButton(this);
        labelEnable_[i]->setBuddy(buttonEnable_[i]);
        right->addWidget(labelEnable_[i], row, 0);
        right->addWidget(buttonEnable_[i], row++, 1, Qt::AlignLeft);
        // Each switch passes its own scene bit, not its index.
        connect(buttonEnable_[i], &QPushButton::clicked, this, [this, i] { buttonEnableSceneAction(kSceneBits[i]); });
    }

    labelLossPrevent_ = sectionTitle(this);
    buttonLossPrevent_ = switchButton(this);
    labelLossPrevent_->setBuddy(buttonLossPrevent_);
    right->addWidget(labelLossPrevent_, row, 0);
    right->addWidget(buttonLossPrevent_, row++, 1, Qt::AlignLeft);

    labelAlarm_ = sectionTitle(this);
    buttonAlarm_ = switchButton(this);
    labelAlarm_->setBuddy(buttonAlarm_);
    labelAlarmDuration_ = new QLabel(this);
    textAlarmDuration_ = new NumberField(kDurationMaximum, this);
    labelAlarmDuration_->setBuddy(textAlarmDuration_);
    textAlarmDuration_->setFixedWidth(64);
    // The minutes keep their room while the timer is off: the window does not change size.
    for (QWidget* widget : {static_cast<QWidget*>(labelAlarmDuration_), static_cast<QWidget*>(textAlarmDuration_)}) {
        // sizePolicy returns a copy, so the policy is changed and then set back.
        QSizePolicy policy = widget->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        widget->setSizePolicy(policy);
    }
    buttonScreenTimer_ = new QPushButton(this);
    buttonScreenTimer_->setObjectName(QStringLiteral("Primary"));
    buttonScreenTimer_->setFocusPolicy(Qt::StrongFocus);
    auto* alarm = new QHBoxLayout;
    alarm->setSpacing(8); // a caption apart from its field, the field from the button
    alarm->addWidget(buttonAlarm_);
    alarm->addSpacing(4);
    alarm->addWidget(labelAlarmDuration_);
    alarm->addWidget(textAlarmDuration_);
    alarm->addStretch();
    alarm->addWidget(buttonScreenTimer_);
    right->addWidget(labelAlarm_, row, 0);
    right->addLayout(alarm, row++, 1);
    right->setRowStretch(row, 1);
    right->setColumnStretch(1, 1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(card(this, left));
    layout->addWidget(card(this, right), 1);

    // Tab follows the reading order: the left card, then the right one, each
    // from top to bottom and left to right.
    const QList<QWidget*> order{sliderGray_, sliderColor_, buttonMagnifier_[0], buttonMagnifier_[1],
                                buttonMagnifier_[2], buttonMagnifier_[3], sliderSpeed_, buttonEnable_[0],
                                buttonEnable_[1], buttonEnable_[2], buttonLossPrevent_, buttonAlarm_,
                                textAlarmDuration_, buttonScreenTimer_};
    // Each widget is chained to the next, so Tab walks the list from first to last.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(sliderGray_, &QSlider::valueChanged, this, &GeneralTabViewController::sliderGrayAction);
    connect(sliderColor_, &QSlider::valueChanged, this, &GeneralTabViewController::sliderColorAction);
    connect(sliderSpeed_, &QSlider::valueChanged, this, &GeneralTabViewController::sliderSpeedAction);
    connect(buttonLossPrevent_, &QPushButton::clicked, this, &GeneralTabViewController::buttonLossPreventAction);
    connect(buttonAlarm_, &QPushButton::clicked, this, &GeneralTabViewController::buttonAlarmAction);
    connect(buttonScreenTimer_, &QPushButton::clicked, this, &GeneralTabViewController::buttonScreenTimerAction);
    // Typing only reformats the text through updateTimerText. The config changes only on the path
    // that ends the editing.
    connect(textAlarmDuration_, &NumberField::valueEdited, this, &GeneralTabViewController::updateTimerText);
    connect(textAlarmDuration_, &NumberField::applyRequested, this, &GeneralTabViewController::textAlarmDurationAction);
    connect(textAlarmDuration_, &QLineEdit::editingFinished, this, &GeneralTabViewController::textAlarmDurationEndEditing);

    // The stored values are loaded after every connection is made. loadResource blocks the slider
    // signals, so loading writes nothing back.
    loadResource();
    loadAlarm();
}

GeneralTabViewController::~GeneralTabViewController()
{
    // A window closed while the duration field has the focus ends its editing
    // from inside the base class's destructor, when this part is gone.
    textAlarmDuration_->disconnect(this);
}

void GeneralTabViewController::loadResource()
{
    LocalConfig& config = *context_.config;
    // Loading shows the stored values; it is no user action.
    const QSignalBlocker grayBlock(sliderGray_), colorBlock(sliderColor_), speedBlock(sliderSpeed_);
    // The preview always uses kPreviewScale; only its dimming follows the stored gray level.
    maskView_->updateScale(kPreviewScale);
    maskView_->updateGray(config.grayLevelSpotlight());
    sliderColor_->setValue(int(config.laserColor()));
    laserColor_->updateColor(StaticMethods::laserColor(config.laserColor()));
    sliderGray_->setValue(int(config.grayLevelSpotlight()));
    sliderSpeed_->setValue(int(config.speedLevel()));
    showSwitch(buttonLossPrevent_, config.lossPrevention());
    const qint64 magnification = config.magnification();
    // A stored magnification that is not in the table leaves every button as it was.
    for (int i = 0; i < 4; ++i)
        if (kMagnifications[i] == magnification)
            showMagnification(i);

    labelSpotlight_->setText(localizedString("LabelSpotLightSetting", "聚光灯设置"));
    labelGray_->setText(localizedString("LabelGrayLevel", "遮罩浓度"));
    labelColor_->setText(localizedString("LabelLaserColor", "激光颜色"));
    labelMagnifier_->setText(localizedString("LabelMagnifierSetting", "放大镜设置"));
    labelLossPrevent_->setText(localizedString("LabelAntiLossSetting", "防丢设置"));
    labelLaser_->setText(localizedString("LabelLaserSetting", "数码激光设置"));
    labelSpeed_->setText(localizedString("LabelSpeedSetting", "移动速度设置"));
    labelAlarm_->setText(localizedString("LabelTimerSwith", "定时器"));
    labelAlarmDuration_->setText(localizedString("LabelTimerInterval", "定时时间"));
    labelSpeedSlow_->setText(localizedString("LabelSpeedSlow", "慢"));
    labelSpeedFast_->setText(localizedString("LabelSpeedFast", "快"));
    buttonScreenTimer_->setText(localizedString("ButtonScreenTimer", "屏幕计时"));
    buttonScreenTimer_->setToolTip(localizedString("ToolTipButtonScreenTimer", "ToolTip:屏幕计时"));
    labelEnable_[0]->setText(localizedString("LabelEnableSpotlight", "聚光灯开关"));
    labelEnable_[1]->setText(localizedString("LabelEnableMagnifier", "放大镜开关"));
    labelEnable_[2]->setText(localizedString("LabelEnableDigiLaser", "数字光圈开关"));
    // This runs after the texts above because the accessible names are copied from them.
    setAccessibleNames();
    showEnabledScenes(config.enabledScenes());
}

void GeneralTabViewController::setAccessibleNames()
{
    // A control is called by its caption; a magnification button by the
    // section and its own text, since "×2" alone says little.
    sliderGray_->setAccessibleName(labelGray_->text());
    sliderColor_->setAccessibleName(labelColor_->text());
    for (QPushButton* button : buttonMagnifier_)
        button->setAccessibleName(labelMagnifier_->text() + u' ' + button->text());
    sliderSpeed_->setAccessibleName(labelSpeed_->text());
    for (int i = 0; i < 3; ++i)
        buttonEnable_[i]->setAccessibleName(labelEnable_[i]->text());
    buttonLossPrevent_->setAccessibleName(labelLossPrevent_->text());
    buttonAlarm_->setAccessibleName(labelAlarm_->text());
    textAlarmDuration_->setAccessibleName(labelAlarmDuration_->text());
    buttonScreenTimer_->setAccessibleName(buttonScreenTimer_->text());
    buttonScreenTimer_->setAccessibleDescription(buttonScreenTimer_->toolTip());
}

void GeneralTabViewController::loadAlarm()
{
    LocalConfig& config = *context_.config;
    timer_.setAlarm(config.timerEnable(), config.timerStart(), config.timerDuration());
    buttonAlarm_->setEnabled(true);
    labelAlarm_->setEnabled(true);
    labelAlarmDuration_->setEnabled(true);
    showAlarm(config.timerEnable());
    // The config keeps seconds and the field shows whole minutes: 1800 gives 30. The false matches
    // the other call sites, which pass true only when the shown value differs from the stored one.
    textAlarmDuration_->showValue(int(config.timerDuration() / 60), false);
    // Deferred 10 ms through the event loop, so the field's focus is cleared after the events
    // already pending have run.
    QTimer::singleShot(10, this, &GeneralTabViewController::textAlarmDurationBlur);
}

void GeneralTabViewController::showAlarm(bool on)
{
    showSwitch(buttonAlarm_, on);
    // The caption and the field keep their room when hidden, so turning the timer off leaves the
    // layout in place. The screen timer button is only disabled.
    textAlarmDuration_->setVisible(on);
    labelAlarmDuration_->setVisible(on);
    buttonScreenTimer_->setEnabled(on);
}

void GeneralTabViewController::showEnabledScenes(qint64 mask)
{
    // Mask 5, for example, shows spotlight and laser on and magnifier off.
    for (int i = 0; i < 3; ++i)
        showSwitch(buttonEnable_[i], (mask & kSceneBits[i]) != 0);
}

void GeneralTabViewController::updateDeviceWithFlag(bool flag)
{
    // A false flag reloads every control. The alarm is reloaded in both cases.
    if (!flag)
        loadResource();
    loadAlarm();
}

void GeneralTabViewController::setFirmwareVersion(std::uint32_t version)
{
    loadResource();
    // The scene switches are locked when the receiver model keeps every scene on. Their shown
    // states still come from the config.
    for (QPushButton* button : buttonEnable_)
        button->setEnabled(!ReceiverModel(version).scenesAlwaysOn());
}

void GeneralTabViewController::showMagnification(int index)
{
    // One Tab stop, at the chosen one, as radio buttons have; the arrows
    // move along them.
    for (int i = 0; i < 4; ++i) {
        // setChecked emits toggled, not clicked, so this does not call radioButtonClick again.
        buttonMagnifier_[i]->setChecked(i == index);
        buttonMagnifier_[i]->setFocusPolicy(i == index ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void GeneralTabViewController::radioButtonClick(int index)
{
    // The buttons change first, then the config, the log and the host's overlays.
    showMagnification(index);
    const qint64 magnification = kMagnifications[index];
    context_.config->setMagnification(magnification);
    logWrite("放大倍数: %d", int(magnification));
    context_.host->updateMagnification(magnification);
    textAlarmDurationBlur();
}

void GeneralTabViewController::sliderGrayAction(int value)
{
    logWrite("当前灰度系数: %ld", long(value));
    context_.config->setGrayLevelSpotlight(value);
    // The value is 0..100 from the slider, and the preview and every overlay dim by the same
    // level.
    maskView_->updateGray(value);
    context_.host->updateGray(value);
    textAlarmDurationBlur();
}

void GeneralTabViewController::sliderColorAction(int value)
{
    logWrite("当前颜色系数: %ld", long(value));
    context_.config->setLaserColor(value);
    const QColor color = StaticMethods::laserColor(value);
    laserColor_->updateColor(color);
    context_.host->updateColor(color);
    textAlarmDurationBlur();
}

void GeneralTabViewController::sliderSpeedAction(int value)
{
    logWrite("当前移动速度系数: %ld", long(value));
    context_.config->setSpeedLevel(value);
    // The slider's 0..100 always fits in one byte.
    context_.hid->setSpeed(static_cast<std::uint8_t>(value & 0xFF));
    textAlarmDurationBlur();
}

void GeneralTabViewController::buttonLossPreventAction()
{
    // The switch is toggled from the config, not from the button, so it ends up showing the stored
    // state.
    const bool on = !context_.config->lossPrevention();
    context_.config->setLossPrevention(on);
    showSwitch(buttonLossPrevent_, on);
    logWrite("防丢开关: %@", on ? QStringLiteral("开") : QStringLiteral("关"));
    textAlarmDurationBlur();
}

void GeneralTabViewController::buttonEnableSceneAction(qint64 bit)
{
    qint64 mask = context_.config->enabledScenes();
    // Turning a scene on always succeeds. With mask 3 and bit 1, 3 & ~1 & 7 is 2, so the bit is
    // cleared and the mask becomes 2. With mask 1 and bit 1 the result is 0, so the mask stays 1.
    if (!(mask & bit))
        mask |= bit;
    else if (mask & ~bit & 7)
        mask &= ~bit; // the last enabled scene stays on
    // The switches are redrawn from the mask in every case, so a refused switch shows on again.
    showEnabledScenes(mask);
    context_.config->setEnabledScenes(mask);
}

void GeneralTabViewController::buttonAlarmAction()
{
    LocalConfig& config = *context_.config;
    const bool on = !config.timerEnable();
    showAlarm(on);
    // Turning the timer on or off restarts it: the start becomes now and the duration is kept.
    const std::int64_t now = context_.clock->secondsSinceEpoch();
    config.setTimerEnable(on);
    config.setTimerStart(now);
    timer_.setAlarm(on, now, config.timerDuration());
}

void GeneralTabViewController::buttonScreenTimerAction()
{
    textAlarmDurationBlur();
    context_.host->openScreenTimer();
}

void GeneralTabViewController::updateTimerText(int minutes)
{
    // Stored seconds become whole minutes: 2700 gives 45.
    const int stored = int(context_.config->timerDuration() / 60);
    // Typed: the text stays as the user has it, an empty one too, so that
    // 45 can be typed in place of the old value and the cursor stays put;
    // the shortest length applies when the editing ends.
    if (textAlarmDuration_->value() == minutes) {
        // Only the applied mark changes. It is set when the typed minutes equal the stored ones.
        textAlarmDuration_->setApplied(minutes == stored);
        return;
    }
    // A number that differs from the field's value replaces the text, and 0 becomes 1, the
    // shortest length.
    const int shown = minutes == 0 ? 1 : minutes;
    textAlarmDuration_->showValue(shown, shown != stored);
}

void GeneralTabViewController::textAlarmDurationAction()
{
    // The field is marked applied first, because textAlarmDurationEndEditing reads isApplied when
    // it turns 0 into 1.
    textAlarmDuration_->setApplied(true);
    // Leaving the field ends the editing; the value applies whether or not
    // the window had the focus to lose.
    textAlarmDurationEndEditing();
}

void GeneralTabViewController::textAlarmDurationEndEditing()
{
    LocalConfig& config = *context_.config;
    // An empty or zero field becomes 1 minute, and its applied mark stays as it was.
    if (textAlarmDuration_->value() == 0)
        textAlarmDuration_->showValue(1, !textAlarmDuration_->isApplied());
    // The minutes are clamped to kDurationMaximum and then turned into seconds: 45 gives 2700.
    const std::int64_t seconds = std::int64_t{std::min(textAlarmDuration_->value(), kDurationMaximum)} * 60;
    // An unchanged length leaves the stored start time and the alarm alone.
    if (seconds > 0 && seconds != config.timerDuration()) {
        const std::int64_t now = context_.clock->secondsSinceEpoch();
        config.setTimerDuration(seconds);
        config.setTimerStart(now);
        timer_.setAlarm(config.timerEnable(), now, seconds);
    }
    textAlarmDurationBlur();
}

void GeneralTabViewController::textAlarmDurationBlur()
{
    // Most actions call this, so the keyboard focus leaves the duration field after them.
    if (textAlarmDuration_->hasFocus())
        textAlarmDuration_->clearFocus();
}

void GeneralTabViewController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A button with the keyboard focus is pressed, as by Space; from
        // anywhere else Return leads to the duration field.
        auto* button = qobject_cast<QAbstractButton*>(focusWidget());
        // Only an enabled button of this tab that actually holds the focus is clicked.
        if (button && button->hasFocus() && isAncestorOf(button) && button->isEnabled())
            button->click();
        else
            textAlarmDuration_->setFocus();
        return;
    }
    TabViewController::keyPressEvent(event);
}

void GeneralTabViewController::mousePressEvent(QMouseEvent* event)
{
    // A click on the tab's own background takes the focus off the duration field before the base
    // class handles it.
    textAlarmDurationBlur();
    TabViewController::mousePressEvent(event);
}
