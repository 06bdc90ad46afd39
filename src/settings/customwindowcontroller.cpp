#include "settings/customwindowcontroller.h"

#include "base/localizer.h"
#include "config/hotkey.h"
#include "config/keynames.h"
#include "config/localconfig.h"
#include "diag/logwrite.h"
#include "settings/appimages.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CustomWindowController::CustomWindowController(LocalConfig& config, platform::EventMonitors* monitors, QWidget* parent)
    // A sheet of the settings window: a close button, no minimise or maximise
    // button that would let it float on alone.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      config_(config), monitors_(monitors)
{
    setObjectName(QStringLiteral("SettingWindow"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(appimages::styleSheet());
    setWindowTitle(localizedString("LabelCustomKey", "输入按键"));
    setModal(true);
    labelPrompt_ = new QLabel(localizedString("LabelCustomKey", "输入按键"), this);
    labelPrompt_->setObjectName(QStringLiteral("Title"));
    textInput_ = new QLabel(this);
    textInput_->setObjectName(QStringLiteral("KeyInput"));
    textInput_->setAlignment(Qt::AlignCenter);
    textInput_->setMinimumSize(320, 56);
    textInput_->setStyleSheet(QStringLiteral("background: #10151B; border: 1px solid #3A4452; border-radius: 8px;"
                                             " font-size: 20px; color: #FFD66B;"));
    labelHint_ = new QLabel(localizedString("PromptCustomKeyHint",
                                            "按下要设置的按键（Esc 和 Enter 也可以），再按 Enter 确认，按 Esc 取消"),
                            this);
    labelHint_->setObjectName(QStringLiteral("Muted"));
    labelHint_->setWordWrap(true);
    buttonCancel_ = new QPushButton(localizedString("ButtonCancel", "取消"), this);
    buttonOk_ = new QPushButton(localizedString("ButtonOk", "确定"), this);
    buttonOk_->setObjectName(QStringLiteral("Primary"));
    // The keys belong to the capture: Return and Escape do not close the dialog.
    buttonOk_->setAutoDefault(false);
    buttonCancel_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(buttonCancel_);
    buttons->addWidget(buttonOk_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(16);
    layout->addWidget(labelPrompt_);
    layout->addWidget(textInput_);
    layout->addWidget(labelHint_);
    layout->addLayout(buttons);
    // Window managers that ignore the button hints still offer no maximising
    // to a window of fixed size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(buttonOk_, &QPushButton::clicked, this, &CustomWindowController::buttonOkAction);
    connect(buttonCancel_, &QPushButton::clicked, this, &CustomWindowController::buttonCancelAction);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &CustomWindowController::applicationStateChanged);
}

CustomWindowController::~CustomWindowController() { monitorStop(); }

QString CustomWindowController::readable(const QString& description)
{
    if (description == u"None")
        return description;
    QStringList parts;
    QString rest = description;
    const std::pair<QChar, const char*> symbols[] = {
        {QChar(0x2303), "Ctrl"}, {QChar(0x2325), "Alt"}, {QChar(0x2318), "Super"}, {QChar(0x21E7), "Shift"}};
    bool stripped = true;
    while (stripped && !rest.isEmpty()) {
        stripped = false;
        for (const auto& [symbol, name] : symbols) {
            if (rest.startsWith(symbol)) {
                parts.append(QLatin1String(name));
                rest.remove(0, 1);
                stripped = true;
            }
        }
    }
    if (!rest.isEmpty())
        parts.append(rest);
    return parts.join(u'+');
}

QString CustomWindowController::shownText() const { return textInput_->text(); }

void CustomWindowController::start(std::int32_t index)
{
    keyIndex_ = index;
    keyDescription_ = config_.getCustomKey(index);
    if (keyDescription_ == u"None") {
        textInput_->setText(localizedString("PromptCustomKey", "(按键组合)"));
    } else {
        textInput_->setText(readable(keyDescription_));
        logWrite("快捷键%u原始值: %@", static_cast<unsigned>(index + 1), keyDescription_);
    }
    capturing_ = true;
    recorded_ = false;
    activeSinceStart_ = isActiveWindow();
    if (owner_)
        owner_->removeEventFilter(this);
    owner_ = parentWidget() ? parentWidget()->window() : nullptr;
    if (owner_)
        owner_->installEventFilter(this);
    monitorStart();
}

void CustomWindowController::done(int result)
{
    capturing_ = false;
    monitorStop();
    if (owner_)
        owner_->removeEventFilter(this);
    owner_ = nullptr;
    QDialog::done(result);
}

bool CustomWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // The settings window hides (Escape, a scene, minimising): the capture
    // goes with it rather than swallowing keys from a dialog left on its own.
    if (capturing_ && watched == owner_ && event->type() == QEvent::Hide)
        reject();
    return QDialog::eventFilter(watched, event);
}

void CustomWindowController::applicationStateChanged(Qt::ApplicationState state)
{
    // The user went to another program; its keys are not for us. Before the
    // dialog has had the focus, a deactivation is the window manager still
    // handing the focus over, not the user leaving.
    if (capturing_ && activeSinceStart_ && state != Qt::ApplicationActive)
        reject();
}

void CustomWindowController::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        activeSinceStart_ = true;
    QDialog::changeEvent(event);
}

void CustomWindowController::keyPressEvent(QKeyEvent* event)
{
    // The monitors let lock keys through as no key press; Num Lock is a key
    // that can be assigned, so the dialog takes it itself.
    if (capturing_ && event->key() == Qt::Key_NumLock) {
        keyPressed(event->nativeScanCode(), event->modifiers());
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CustomWindowController::monitorStart()
{
    if (!monitors_ || eventLocalKeyboard_)
        return;
    eventGlobalKeyboard_ =
        monitors_->addGlobalMonitor(platform::KeyDownMask, [this](const platform::InputEvent& e) { keyDown(e); });
    eventLocalKeyboard_ = monitors_->addLocalMonitor(platform::KeyDownMask, [this](const platform::InputEvent& e) {
        keyDown(e);
        return false; // consumed: no control of ours gets it
    });
}

void CustomWindowController::monitorStop()
{
    for (platform::EventMonitors::Handle* handle : {&eventGlobalKeyboard_, &eventLocalKeyboard_}) {
        if (*handle && monitors_)
            monitors_->removeMonitor(*handle);
        *handle = 0;
    }
}

void CustomWindowController::keyDown(const platform::InputEvent& event)
{
    if (event.type == platform::InputEvent::KeyDown)
        keyPressed(event.nativeKeyCode, event.modifiers);
}

// The first key is recorded whatever it is, Escape and Enter too, as a
// remote's key may stand for them; after it, Enter alone keeps it and
// Escape alone cancels, so the keyboard can always leave the dialog. Any
// other key is recorded in its place.
void CustomWindowController::keyPressed(std::uint32_t keyCode, Qt::KeyboardModifiers modifiers)
{
    const QString name = getKeyName(keyCode);
    const bool alone = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier));
    if (recorded_ && alone && name == u"Enter") {
        buttonOkAction();
        return;
    }
    if (recorded_ && alone && name == u"Escape") {
        buttonCancelAction();
        return;
    }
    previewKeyDown(keyCode, modifiers);
    // A modifier on its own is only the start of a combination.
    recorded_ = recorded_ || !name.isEmpty();
}

QString CustomWindowController::getKeyName(std::uint32_t keyCode)
{
    return keynames::capturedKeyName(keynames::CaptureCodes::X11, keyCode);
}

void CustomWindowController::previewKeyDown(std::uint32_t keyCode, Qt::KeyboardModifiers modifiers)
{
    // The receiver's modifier bits: Control, Alt as Option, Super as Command, Shift.
    QString description;
    if (modifiers & Qt::ControlModifier)
        description += QChar(0x2303);
    if (modifiers & Qt::AltModifier)
        description += QChar(0x2325);
    if (modifiers & Qt::MetaModifier)
        description += QChar(0x2318);
    if (modifiers & Qt::ShiftModifier)
        description += QChar(0x21E7);
    description += getKeyName(keyCode);
    keyDescription_ = description;
    textInput_->setText(description.isEmpty() ? localizedString("PromptCustomKey", "(按键组合)") : readable(description));
}

void CustomWindowController::buttonOkAction()
{
    const HotKey hotKey(QStringLiteral("Customized"), keyDescription_);
    config_.setCustomKey(keyIndex_, hotKey.getCustomizedName());
    done(Accepted);
}

void CustomWindowController::buttonCancelAction() { done(Rejected); }
