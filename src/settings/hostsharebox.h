#pragma once

#include "settings/settingscontext.h"
#include "share/shareclient.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
enum class LocalShareEnd;

// The controls of the share page's third source: a file this computer
// serves on the local network while the share is on. The share itself
// belongs to the application core and goes on while the window is closed.
class HostShareBox final : public QWidget {
    Q_OBJECT

public:
    // chooseFile and showAlert are the page's (tests replace them there).
    HostShareBox(const SettingsContext& context, const std::function<QString()>& chooseFile,
                 const std::function<void(const QString&, const QString&)>& showAlert, QWidget* parent = nullptr);

    void loadResource();
    // Shows each state the share can be in, calling `measure` in each, then
    // the true one again: for the page to take the size of the fullest.
    void forEachState(const std::function<void()>& measure);
    void buttonFileAction();
    void buttonPasswordAction();
    void buttonShareAction();
    void buttonDispAction();

    QLineEdit* pathField() const { return textPath_; }
    QPushButton* fileButton() const { return buttonFile_; }
    QPushButton* passwordButton() const { return buttonPassword_; }
    QLineEdit* passwordField() const { return textPassword_; }
    QPushButton* shareButton() const { return buttonShare_; }
    QPushButton* dispButton() const { return buttonDisp_; }
    QLineEdit* addressField() const { return textAddress_; }
    QLabel* statusLabel() const { return labelStatus_; }

signals:
    // The chosen file breaks the size rules; the page tells the user.
    void fileRefused(ShareClient::FileCheck check, const QString& path);
    // What the share leads to changed (the page refreshes its icon).
    void changed();

private:
    void start();
    void started();
    void ended(LocalShareEnd why);
    void showStatus();
    void warn(const QString& text);

    SettingsContext context_;
    const std::function<QString()>& chooseFile_;
    const std::function<void(const QString&, const QString&)>& showAlert_;
    QString endedWhy_; // why the last share ended, while no other is on
    bool starting_ = false; // this page started the share that is preparing
    QString startingPassword_;
    int copiedPercent_ = 0; // of the copy made before the share listens
    QLabel* labelTitle_;
    QLineEdit* textPath_;
    QPushButton* buttonFile_;
    QPushButton* buttonPassword_;
    QLineEdit* textPassword_;
    QPushButton* buttonShare_;
    QPushButton* buttonDisp_;
    QLineEdit* textAddress_; // selectable, for the address to be copied
    QLabel* labelStatus_;
};
