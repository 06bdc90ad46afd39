/*
 * Builds the prompt shown while no receiver is connected: a picture, the title, the instruction
 * text and a help link, stacked in one column. The link's address comes from getHelpUrl, which
 * asks for the help address of the model that the receiver link reports. Activating the link, by
 * mouse or by keyboard, goes through helpClick to the host, which opens that same address.
 */
#include "settings/promptviewcontroller.h"

#include "base/localizer.h"
#include "receiver/usbhid.h"
#include "settings/appimages.h"
#include "settings/helpaddress.h"
#include "settings/settingshost.h"
#include "settings/supporttabviewcontroller.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

PromptViewController::PromptViewController(const SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context)
{
    auto* picture = new QLabel(this);
    picture->setPixmap(appimages::pixmap(QStringLiteral("TrayUnPlug"), QSize(120, 120), devicePixelRatioF()));
    picture->setAlignment(Qt::AlignCenter);
    labelTitle_ = new QLabel(localizedString("AppName", "数码翻页笔"), this);
    labelTitle_->setObjectName(QStringLiteral("BigTitle"));
    labelTitle_->setAlignment(Qt::AlignCenter);
    labelContent_ = new QLabel(localizedString("PromptWaitReceiver", "请把接收器插入电脑的USB口，并打开翻页笔电源开关"), this);
    labelContent_->setObjectName(QStringLiteral("PromptContent"));
    labelContent_->setAlignment(Qt::AlignCenter);
    labelContent_->setWordWrap(true);
    lableHelp_ = new QLabel(this);
    lableHelp_->setAlignment(Qt::AlignCenter);
    // The address and the translated text are both HTML-escaped before they go into the markup, so
    // characters such as & or < in either stay literal.
    SupportTabViewController::setHyperLink(
        lableHelp_, QStringLiteral("<a href=\"%1\" style=\"color:#4DA3FF\">%2</a>")
                        .arg(getHelpUrl().toHtmlEscaped(), localizedString("PromptLabeHelp", "使用说明").toHtmlEscaped()),
        17);
    connect(lableHelp_, &QLabel::linkActivated, this, [this] { helpClick(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 36, 40, 36);
    layout->setSpacing(18);
    layout->addWidget(picture);
    layout->addWidget(labelTitle_);
    layout->addWidget(labelContent_);
    // The stretch pushes the help link to the bottom, keeping the picture, title and text together
    // at the top.
    layout->addStretch();
    layout->addWidget(lableHelp_, 0, Qt::AlignHCenter); // its focus ring around the link alone
}

QString PromptViewController::getHelpUrl() const
{
    return helpAddress(*context_.config, context_.hid->getProductModel(), true);
}

// The address is built again on each click, so it follows the model reported at that moment.
void PromptViewController::helpClick() { context_.host->openUrl(QUrl(getHelpUrl())); }
