#include "settings/promptwindowcontroller.h"

#include "settings/promptviewcontroller.h"

PromptWindowController::PromptWindowController(const SettingsContext& context, QWidget* parent)
    : PromptWindowController(new PromptViewController(context), parent)
{
}

PromptWindowController::PromptWindowController(PromptViewController* content, QWidget* parent)
    : UtilityWindow(QStringLiteral("PromptWindow"), content, QSize(560, 420), parent), content_(content)
{
}
