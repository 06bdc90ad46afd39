#include "settings/upgradewindowcontroller.h"

#include "base/localizer.h"
#include "settings/appimages.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

UpgradeWindowController::UpgradeWindowController(QWidget* parent) : UpgradeWindowController(new QWidget, parent) {}

UpgradeWindowController::UpgradeWindowController(QWidget* content, QWidget* parent)
    : UtilityWindow(QStringLiteral("UpgradeWindow"), content, QSize(460, 190), parent)
{
    setWindowTitle(localizedString("UpgradeTitle", "翻页笔"));
    // A fixed little window: no minimise, no resize.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());

    auto* icon = new QLabel(content);
    icon->setPixmap(appimages::pixmap(QStringLiteral("AppIcon"), QSize(56, 56), devicePixelRatioF()));
    icon->setFixedSize(56, 56);
    textPrompt_ = new QLabel(content);
    textPrompt_->setObjectName(QStringLiteral("PromptContent"));
    textPrompt_->setWordWrap(true);
    // Prompts may carry the server's words (a version, an address): shown
    // as they are, never as markup.
    textPrompt_->setTextFormat(Qt::PlainText);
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
}

void UpgradeWindowController::updatePrompt(const QString& text)
{
    if (!text.isNull())
        textPrompt_->setText(text);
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
