#include "settings/promptwindowcontroller.h"

#include "settings/promptviewcontroller.h"

#include <QLayout>

#include <algorithm>

PromptWindowController::PromptWindowController(const SettingsContext& context, QWidget* parent)
    : PromptWindowController(new PromptViewController(context), parent)
{
}

PromptWindowController::PromptWindowController(PromptViewController* content, QWidget* parent)
    : UtilityWindow(QStringLiteral("PromptWindow"), content, QSize(), parent), content_(content)
{
    // Laid out for one size, and tall enough for its texts at that width in
    // the style sheet's fonts.
    const QSize size(560, 420);
    ensurePolished();
    setFixedSize(size.width(), std::max(size.height(), layout()->totalHeightForWidth(size.width())));
}
