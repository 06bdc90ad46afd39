#pragma once

#include "platform/eventmonitors.h"

#include <QDialog>

class LocalConfig;
class QLabel;
class QPushButton;

// The dialog that captures a key combination for a custom key: every key
// pressed while it shows, in this application or another, becomes the
// description ("⌃⇧C"); no control of ours gets those keys.
class CustomWindowController final : public QDialog {
    Q_OBJECT

public:
    CustomWindowController(LocalConfig& config, platform::EventMonitors* monitors, QWidget* parent = nullptr);
    ~CustomWindowController() override;

    void start(std::int32_t index);
    void monitorStart();
    void monitorStop();
    void keyDown(const platform::InputEvent& event);
    // A key (X11 key code) pressed with the modifiers held.
    void previewKeyDown(std::uint32_t keyCode, Qt::KeyboardModifiers modifiers);
    static QString getKeyName(std::uint32_t keyCode);
    void buttonOkAction();
    void buttonCancelAction();

    QString keyDescription() const { return keyDescription_; }
    QString shownText() const;
    bool monitoring() const { return eventLocalKeyboard_ != 0; }

    // How a Linux user reads a description: "⌃⇧C" is "Ctrl+Shift+C".
    static QString readable(const QString& description);

private:
    LocalConfig& config_;
    platform::EventMonitors* monitors_;
    QString keyDescription_ = QStringLiteral("None");
    std::int32_t keyIndex_ = 0;
    platform::EventMonitors::Handle eventGlobalKeyboard_ = 0;
    platform::EventMonitors::Handle eventLocalKeyboard_ = 0;
    QLabel* labelPrompt_;
    QLabel* textInput_;
    QPushButton* buttonCancel_;
    QPushButton* buttonOk_;
};
