#pragma once

#include "settings/settingscontext.h"
#include "settings/utilitywindow.h"

class PromptViewController;

// The window that shows the prompt while the remote is not connected.
class PromptWindowController final : public UtilityWindow {
    Q_OBJECT

public:
    explicit PromptWindowController(const SettingsContext& context, QWidget* parent = nullptr);

    PromptViewController* contentViewController() const { return content_; }

private:
    PromptWindowController(PromptViewController* content, QWidget* parent);

    PromptViewController* content_;
};
