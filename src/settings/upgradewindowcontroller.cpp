#include "settings/upgradewindowcontroller.h"

#include "base/localizer.h"
#include "settings/appimages.h"
#include "settings/wrappinglabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The window keeps this width and grows in height with its text.
constexpr QSize kSmallest(460, 190);

} // namespace

UpgradeWindowController::UpgradeWindowController(QWidget* parent) : UpgradeWindowController(new QWidget, parent) {}

UpgradeWindowController::UpgradeWindowController(QWidget* content, QWidget* parent)
    : UtilityWindow(QStringLiteral("UpgradeWindow"), content, kSmallest, parent)
{
    setWindowTitle(localizedString("UpgradeTitle", "翻页笔"));
    // No minimise, and no resize by the user: the window takes the size of its text.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* icon = new QLabel(content);
    icon->setPixmap(appimages::pixmap(QStringLiteral("AppIcon"), QSize(56, 56), devicePixelRatioF()));
    icon->setFixedSize(56, 56);
    // Prompts may carry the server's words (a version, an address): shown
    // as they are, never as markup, and an address longer than a line is
    // broken inside it.
    textPrompt_ = new WrappingLabel(content);
    textPrompt_->setObjectName(QStringLiteral("PromptContent"));
    textPrompt_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    okButton_ = new QPushButton(localizedString("PromptOk", "好"), content);
    okButton_->setObjectName(QStringLiteral("Primary"));
    okButton_->setMinimumWidth(96);
    okButton_->setDefault(true);

    auto* row = new QHBoxLayout;
    row->setSpacing(18);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(textPrompt_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton_);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->addLayout(row, 1);
    layout->addLayout(buttons);

    connect(okButton_, &QPushButton::clicked, this, &UpgradeWindowController::onOkClick);
    textPrompt_->setText(localizedString("PromptLast", "程序已经最新版本！"));
    fitToText();
}

void UpgradeWindowController::updatePrompt(const QString& text)
{
    if (text.isNull())
        return;
    textPrompt_->setText(text);
    fitToText();
}

void UpgradeWindowController::fitToText()
{
    // The text's font comes with the style sheet; the layouts keep the
    // heights of the last text until they are told.
    ensurePolished();
    for (QLayout* each : findChildren<QLayout*>())
        each->invalidate();
    textPrompt_->parentWidget()->updateGeometry();
    setFixedSize(kSmallest.width(), std::max(kSmallest.height(), layout()->totalHeightForWidth(kSmallest.width())));
}

void UpgradeWindowController::windowDidBecomeKey()
{
    if (upgradeRequest)
        upgradeRequest();
}

void UpgradeWindowController::changeEvent(QEvent* event)
{
    UtilityWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isVisible())
        return;
    if (isActiveWindow())
        windowDidBecomeKey();
    else
        windowDidResignKey();
}
