/*
 * Builds the support page as one styled card holding a grid of title and value rows: the
 * start-at-login switch, the version with its update button, the download link, the maker's name
 * and address, and the website link. The constructor creates and lays out every widget, routes
 * both links and both buttons to the settings host, and only then calls loadResource, which fills
 * every text from the localizer and the local config. The header's updateDevice calls loadResource
 * again, so the whole page is refilled, switch state included. The links are opened by the host,
 * not by the label.
 */
#include "settings/supporttabviewcontroller.h"

#include "appinfo.h"
#include "base/localizer.h"
#include "config/localconfig.h"
#include "diag/logwrite.h"
#include "settings/appimages.h"
#include "settings/linkkeys.h"
#include "settings/settingshost.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

namespace {

// Every row title gets the same object name, so the style sheet can style all of them through one
// selector.
QLabel* fieldTitle(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("FieldTitle"));
    return label;
}

} // namespace

SupportTabViewController::SupportTabViewController(const SettingsContext& context, QWidget* parent)
    : TabViewController(context, parent)
{
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("Card"));
    card->setAttribute(Qt::WA_StyledBackground);
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(24, 20, 24, 20);
    grid->setHorizontalSpacing(28);
    grid->setVerticalSpacing(16);

    labelAutoStartTitle_ = fieldTitle(card);
    buttonAutoStart_ = switchButton(card);
    labelVersionTitle_ = fieldTitle(card);
    labelVersion_ = new QLabel(card);
    buttonUpdate_ = new QPushButton(card);
    buttonUpdate_->setObjectName(QStringLiteral("Primary"));
    labelDownloadTitle_ = fieldTitle(card);
    labelDownload_ = new QLabel(card);
    labelVendeeTitle_ = fieldTitle(card);
    labelVendee_ = new QLabel(card);
    labelAddressTitle_ = fieldTitle(card);
    labelAddress_ = new QLabel(card);
    labelAddress_->setWordWrap(true);
    labelEmailTitle_ = fieldTitle(card);
    labelEmail_ = new QLabel(card);

    // The row index moves on only at each row's second column, so the six rows take indices 0 to
    // 5.
    int row = 0;
    grid->addWidget(labelAutoStartTitle_, row, 0);
    grid->addWidget(buttonAutoStart_, row++, 1, Qt::AlignLeft);
    grid->addWidget(labelVersionTitle_, row, 0);
    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(labelVersion_);
    versionRow->addSpacing(16);
    versionRow->addWidget(buttonUpdate_);
    versionRow->addStretch();
    grid->addLayout(versionRow, row++, 1);
    grid->addWidget(labelDownloadTitle_, row, 0);
    grid->addWidget(labelDownload_, row++, 1, Qt::AlignLeft); // its focus ring around the link alone
    grid->addWidget(labelVendeeTitle_, row, 0);
    grid->addWidget(labelVendee_, row++, 1);
    grid->addWidget(labelAddressTitle_, row, 0);
    grid->addWidget(labelAddress_, row++, 1);
    grid->addWidget(labelEmailTitle_, row, 0);
    grid->addWidget(labelEmail_, row++, 1, Qt::AlignLeft);
    // Only the value column stretches, so the title column keeps the width of its widest title.
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(card);
    layout->addStretch();

    // setHyperLink turns off the label's own opening of links, so this connection is the only path
    // by which a click opens an address.
    for (QLabel* link : {labelDownload_, labelEmail_})
        connect(link, &QLabel::linkActivated, this,
                [this](const QString& address) { context_.host->openUrl(QUrl(address)); });
    connect(buttonUpdate_, &QPushButton::clicked, this, &SupportTabViewController::buttonUpdateAction);
    connect(buttonAutoStart_, &QPushButton::clicked, this, &SupportTabViewController::buttonAutoStart);
    // Called last, because loadResource writes into every widget created above.
    loadResource();
}

// Example: family "Arial", size 14 and html "<a href=…>x</a>" give a span styled
// "font-family:'Arial'; font-size:14px;" around that link. The html goes in as it is, so callers
// escape their own parts.
QString SupportTabViewController::stringFromHTML(const QString& html, const QString& family, int pixelSize)
{
    return QStringLiteral("<span style=\"font-family:'%1'; font-size:%2px;\">%3</span>")
        .arg(family)
        .arg(pixelSize)
        .arg(html);
}

void SupportTabViewController::setHyperLink(QLabel* label, const QString& html, int pixelSize)
{
    QTextDocument document;
    document.setHtml(html);
    QString href;
    // The search stops at the first anchor found, so in HTML with several links the first one's
    // address wins; with no link href stays empty.
    for (QTextBlock block = document.begin(); block.isValid() && href.isEmpty(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd() && href.isEmpty(); ++fragment)
            href = fragment.fragment().charFormat().anchorHref();
    // Before the text: a screen reader may ask what the label is as it changes.
    LinkKeys::install(label, href);
    // Set explicitly, so the span is never shown as literal text by format guessing.
    label->setTextFormat(Qt::RichText);
    label->setText(stringFromHTML(html, label->font().family(), pixelSize));
    // The link is opened by the application, which knows the user's browser.
    label->setOpenExternalLinks(false);
}

void SupportTabViewController::loadResource()
{
    LocalConfig& config = *context_.config;
    labelAutoStartTitle_->setText(localizedString("PromptAutoStart", "开机自动启动"));
    // The switch takes its accessible name from the title, so this must follow the title's
    // setText.
    buttonAutoStart_->setAccessibleName(labelAutoStartTitle_->text());
    showSwitch(buttonAutoStart_, config.autoStart());
    labelVersionTitle_->setText(localizedString("PromptVersion", "软件版本"));
    labelVersion_->setText(QLatin1String(appinfo::kVersionText));
    buttonUpdate_->setText(localizedString("ButtonUpdate", "检查更新"));
    labelDownloadTitle_->setText(localizedString("PromptDownload", "下载地址"));
    // Both the address and the shown text are HTML-escaped, because they are put inside an
    // attribute and inside markup.
    setHyperLink(labelDownload_, QStringLiteral("<a href=\"%1\" style=\"color:#4DA3FF\">%2</a>")
                                     .arg(config.makerDownloadPage().toHtmlEscaped(),
                                          localizedString("HyperLinkDownload", "点击下载").toHtmlEscaped()));
    labelVendeeTitle_->setText(localizedString("PromptVendee", "开发商"));
    labelVendee_->setText(Localizer::instance().text("LabelVendee", config.makerName()));
    labelAddressTitle_->setText(localizedString("PromptAddress", "地址"));
    labelAddress_->setText(Localizer::instance().text("LabelAddress", config.makerAddress()));
    // The row is titled the website, so it opens the site, shown by its
    // name: a mail link there would surprise.
    labelEmailTitle_->setText(localizedString("PromptMail", "软件网站"));
    const QUrl site(config.makerSite());
    setHyperLink(labelEmail_, QStringLiteral("<a href=\"%1\" style=\"color:#4DA3FF\">%2</a>")
                                  .arg(site.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                       (site.host().isEmpty() ? config.makerSite() : site.host()).toHtmlEscaped()));
}

void SupportTabViewController::buttonAutoStart()
{
    LocalConfig& config = *context_.config;
    // The new state comes from the config, not from the button's checked state. The switch is
    // redrawn first, then the value is saved and logged, and last the host is told.
    const bool now = !config.autoStart();
    showSwitch(buttonAutoStart_, now);
    config.setAutoStart(now);
    logWrite("开机自动启动：%@", now ? QStringLiteral("开") : QStringLiteral("关"));
    context_.host->setUserLaunchAgents(now);
}

void SupportTabViewController::buttonUpdateAction()
{
    // Only logs and hands the check to the host, which does the rest.
    logWrite("检查软件更新");
    context_.host->upgradeApplication();
}
