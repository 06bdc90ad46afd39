#pragma once

#include "platform/eventmonitors.h"

#include <QDialog>
#include <QPointer>

class LocalConfig;
class QLabel;
class QPushButton;

// The dialog that captures a key combination for a custom key: every key
// pressed while it shows, in this application or another, becomes the
// description ("⌃⇧C"); no control of ours gets those keys. Once a key is
// recorded, Enter alone keeps it and Escape alone cancels.
// A sheet of the settings window: however the capture ends (OK, Cancel, the
// close button, the settings window hiding, the application losing the
// focus) the monitors stop, and every end but OK is a cancel.
class CustomWindowController final : public QDialog {
    Q_OBJECT

public:
    CustomWindowController(LocalConfig& config, platform::EventMonitors* monitors, QWidget* parent = nullptr);
    ~CustomWindowController() override;

    void start(std::int32_t index);
    void monitorStart();
    void monitorStop();
    void keyDown(const platform::InputEvent& event);
    // A key (X11 key code) pressed while capturing, from the monitors.
    void keyPressed(std::uint32_t keyCode, Qt::KeyboardModifiers modifiers);
    // A key (X11 key code) pressed with the modifiers held.
    void previewKeyDown(std::uint32_t keyCode, Qt::KeyboardModifiers modifiers);
    static QString getKeyName(std::uint32_t keyCode);
    void buttonOkAction();
    void buttonCancelAction();
    // Every end of the capture comes here.
    void done(int result) override;

    QString keyDescription() const { return keyDescription_; }
    QString shownText() const;
    bool monitoring() const { return eventLocalKeyboard_ != 0; }

    // How a Linux user reads a description: "⌃⇧C" is "Ctrl+Shift+C".
    static QString readable(const QString& description);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applicationStateChanged(Qt::ApplicationState state);

    LocalConfig& config_;
    platform::EventMonitors* monitors_;
    QString keyDescription_ = QStringLiteral("None");
    std::int32_t keyIndex_ = 0;
    platform::EventMonitors::Handle eventGlobalKeyboard_ = 0;
    platform::EventMonitors::Handle eventLocalKeyboard_ = 0;
    bool capturing_ = false;
    bool recorded_ = false; // a key was recorded in this capture: Enter and Escape now end it
    bool activeSinceStart_ = false; // the dialog has had the focus during this capture
    QPointer<QWidget> owner_; // the settings window, watched while capturing
    QLabel* labelPrompt_;
    QLabel* textInput_;
    QLabel* labelHint_;
    QPushButton* buttonCancel_;
    QPushButton* buttonOk_;
};
