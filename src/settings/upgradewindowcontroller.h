#pragma once

#include "settings/utilitywindow.h"

#include <functional>

class QLabel;
class QPushButton;

// The small window of an update: a text that follows the stages, all of it
// shown however long, and a button that closes it. Each time it becomes the
// active window it asks for a check; when it stops being active it goes.
class UpgradeWindowController final : public UtilityWindow {
    Q_OBJECT

public:
    explicit UpgradeWindowController(QWidget* parent = nullptr);

    void updatePrompt(const QString& text);
    void onOkClick() { hide(); }
    void windowDidBecomeKey();
    void windowDidResignKey() { hide(); }

    // Called each time the window becomes active.
    std::function<void()> upgradeRequest;

    QLabel* textPrompt() const { return textPrompt_; }
    QPushButton* okButton() const { return okButton_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    UpgradeWindowController(QWidget* content, QWidget* parent);
    void fitToText();

    QLabel* textPrompt_ = nullptr;
    QPushButton* okButton_ = nullptr;
};
