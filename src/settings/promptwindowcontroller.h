#pragma once

#include "settings/settingscontext.h"

#include <QWidget>

class PromptViewController;

// The window that shows the prompt while the remote is not connected.
class PromptWindowController final : public QWidget {
    Q_OBJECT

public:
    explicit PromptWindowController(const SettingsContext& context, QWidget* parent = nullptr);

    PromptViewController* contentViewController() const { return content_; }
    void makeKeyAndOrderFront();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    PromptViewController* content_;
};
