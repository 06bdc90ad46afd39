#pragma once

#include "settings/settingscontext.h"

#include <QWidget>

class QLabel;

// Asks the user to plug in the receiver and switch the remote on, with a
// link to the instructions.
class PromptViewController final : public QWidget {
    Q_OBJECT

public:
    explicit PromptViewController(const SettingsContext& context, QWidget* parent = nullptr);

    QString getHelpUrl() const;
    void helpClick();

    QLabel* titleLabel() const { return labelTitle_; }
    QLabel* contentLabel() const { return labelContent_; }
    QLabel* helpLabel() const { return lableHelp_; }

private:
    SettingsContext context_;
    QLabel* labelTitle_;
    QLabel* labelContent_;
    QLabel* lableHelp_;
};
