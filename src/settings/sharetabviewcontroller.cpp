/*
 * Builds and runs the settings page that chooses what the receiver's share code points to: a local
 * file uploaded through ShareClient, an online address typed in, or this computer's share, run by
 * HostShareBox. LocalConfig holds the chosen source, paths, address, password and stored share
 * URL; loadResource copies it into the widgets, and the button actions write it back and ask the
 * settings host for a new code with setQrCode. A local share runs in steps: the chooser checks and
 * stores a path, the share button hands that path to ShareClient, and the client's signals end in
 * shareDone, or in refuseFile, alertShareError or resetLocalShare. qrSync asks the service what is
 * shared for this device; syncDone may then set serviceFileName_, which replaces the path in the
 * field and blocks the local share button until a file is chosen again.
 */
#include "settings/sharetabviewcontroller.h"

#include "base/clock.h"
#include "base/localizer.h"
#include "config/localconfig.h"
#include "diag/logexcerpt.h"
#include "diag/logwrite.h"
#include "receiver/usbhid.h"
#include "settings/appimages.h"
#include "settings/hostsharebox.h"
#include "settings/settingshost.h"
#include "share/localshare.h"
#include "share/shareclient.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Colour of the source label that names the source in use; showSource gives kOtherColor to the
// other label, and to both while this computer's share is the source.
const QString kCurrentColor = QStringLiteral("#4EF5F3");
const QString kOtherColor = QStringLiteral("#AcAcAc");
// A path in the log: whole, as far as any real one goes, but escaped.
constexpr qsizetype kLoggedPathChars = 4096;

// Every log line that names a chosen or refused path passes it through here, so the path is
// escaped and cut at kLoggedPathChars.
QString logged(const QString& path) { return logexcerpt::excerpt(path, kLoggedPathChars); }

// A checkable button that stands for a check box; it shows no tick of its own, so setCheckImage
// must be called after each change of its checked state to swap its icon.
QPushButton* checkBox(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("CheckBox"));
    button->setCheckable(true);
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A caption whose look comes from the style sheet through the "FieldTitle" object name.
QLabel* fieldTitle(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("FieldTitle"));
    return label;
}

// A plain QWidget paints no style sheet background unless WA_StyledBackground is set, so without
// it the "ShareBox" style would not show.
QWidget* box(QWidget* parent)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("ShareBox"));
    widget->setAttribute(Qt::WA_StyledBackground);
    return widget;
}

} // namespace

// chooseFile and showAlert are set before any widget is built because HostShareBox receives both
// below; client_ has this page as its parent, so Qt deletes it with the page.
ShareTabViewController::ShareTabViewController(const SettingsContext& context, QWidget* parent)
    : TabViewController(context, parent), client_(new ShareClient(*context.clock, this))
{
    // Gives the first selected file, or an empty string when the dialog is cancelled;
    // buttonLocalFileAction reads empty as giving up.
    chooseFile = [this] {
        QFileDialog dialog(this, localizedString("PromptOpenFile", "选择一个分享文件"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setLabelText(QFileDialog::Accept, localizedString("PromptOk", "好"));
        dialog.setStyleSheet(appimages::styleSheet());
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    };
    // The message is both the title and the main text, and the second argument is the detail; the
    // single accept button closes it.
    showAlert = [this](const QString& message, const QString& text) {
        QMessageBox alert(QMessageBox::Warning, message, message, QMessageBox::NoButton, this);
        alert.setInformativeText(text);
        alert.setStyleSheet(appimages::styleSheet());
        alert.addButton(localizedString("PromptOk", "好"), QMessageBox::AcceptRole);
        alert.exec();
    };

    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("Card"));
    card->setAttribute(Qt::WA_StyledBackground);

    labelQrMode_ = fieldTitle(card);
    buttonQrMode_ = new QComboBox(card);
    // Two empty items whose texts loadResource sets; item 0 stands for qrMode 0 and item 1 for 2,
    // as buttonModeAction writes them.
    buttonQrMode_->addItems({QString(), QString()});
    buttonQrMode_->setMinimumWidth(120);
    labelQrMode_->setBuddy(buttonQrMode_); // a screen reader reads the list by its caption

    labelSourceLocal_ = new QLabel(card);
    labelSourceOnline_ = new QLabel(card);
    buttonSource_ = switchButton(card);
    buttonHost_ = new QPushButton(card);
    buttonHost_->setObjectName(QStringLiteral("Segment"));
    buttonHost_->setCheckable(true);
    buttonHost_->setCursor(Qt::PointingHandCursor);
    imgCloudFile_ = new QLabel(card);
    imgCloudFile_->setFixedSize(48, 48);

    // Local box grid: row 0 holds the caption, the read-only path and the chooser button; row 1
    // the password check; row 2 the share and show buttons.
    boxLocal_ = box(card);
    labelLocalTitle_ = fieldTitle(boxLocal_);
    textLocalPath_ = new QLineEdit(boxLocal_);
    // Only a file chosen here passes the size rules.
    textLocalPath_->setReadOnly(true);
    buttonLocalFile_ = new QPushButton(QStringLiteral("…"), boxLocal_);
    buttonLocalFile_->setFixedWidth(44);
    buttonLocalPassword_ = checkBox(boxLocal_);
    buttonShareLocal_ = new QPushButton(boxLocal_);
    buttonShareLocal_->setObjectName(QStringLiteral("Primary"));
    buttonShareLocal_->setMinimumWidth(190);
    buttonDispLocal_ = new QPushButton(boxLocal_);
    auto* localGrid = new QGridLayout(boxLocal_);
    localGrid->setContentsMargins(0, 0, 0, 0);
    localGrid->setHorizontalSpacing(12);
    localGrid->setVerticalSpacing(12);
    localGrid->addWidget(labelLocalTitle_, 0, 0);
    localGrid->addWidget(textLocalPath_, 0, 1);
    localGrid->addWidget(buttonLocalFile_, 0, 2);
    localGrid->addWidget(buttonLocalPassword_, 1, 1, Qt::AlignLeft);
    auto* localButtons = new QHBoxLayout;
    localButtons->addWidget(buttonShareLocal_);
    localButtons->addWidget(buttonDispLocal_);
    localButtons->addStretch();
    localGrid->addLayout(localButtons, 2, 1, 1, 2);
    localGrid->setColumnStretch(1, 1);

    // Online box grid: row 0 the address, row 1 the password check beside its text, row 2 the
    // share and show buttons.
    boxOnline_ = box(card);
    labelOnlineTitle_ = fieldTitle(boxOnline_);
    textOnlinePath_ = new QLineEdit(boxOnline_);
    textOnlinePath_->setPlaceholderText(QStringLiteral("https://"));
    buttonOnlinePassword_ = checkBox(boxOnline_);
    textOnlinePassword_ = new QLineEdit(boxOnline_);
    buttonShareOnline_ = new QPushButton(boxOnline_);
    buttonShareOnline_->setObjectName(QStringLiteral("Primary"));
    buttonShareOnline_->setMinimumWidth(190);
    buttonDispOnline_ = new QPushButton(boxOnline_);
    auto* onlineGrid = new QGridLayout(boxOnline_);
    onlineGrid->setContentsMargins(0, 0, 0, 0);
    onlineGrid->setHorizontalSpacing(12);
    onlineGrid->setVerticalSpacing(12);
    onlineGrid->addWidget(labelOnlineTitle_, 0, 0);
    onlineGrid->addWidget(textOnlinePath_, 0, 1);
    onlineGrid->addWidget(buttonOnlinePassword_, 1, 0);
    onlineGrid->addWidget(textOnlinePassword_, 1, 1);
    auto* onlineButtons = new QHBoxLayout;
    onlineButtons->addWidget(buttonShareOnline_);
    onlineButtons->addWidget(buttonDispOnline_);
    onlineButtons->addStretch();
    onlineGrid->addLayout(onlineButtons, 2, 1);
    onlineGrid->setColumnStretch(1, 1);

    // The host share box uses the same file chooser and alert as this page, so its dialogs look
    // and read the same.
    boxHost_ = new HostShareBox(context, chooseFile, showAlert, card);

    labelDescription_ = new QLabel(card);
    labelDescription_->setObjectName(QStringLiteral("Muted"));
    labelDescription_->setWordWrap(true);

    // Card rows: code mode, source choice, the three boxes (showBox leaves exactly one visible)
    // and the help text below them.
    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(24, 20, 24, 20);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(18);
    grid->addWidget(labelQrMode_, 0, 0);
    grid->addWidget(buttonQrMode_, 0, 1, Qt::AlignLeft);
    auto* sourceRow = new QHBoxLayout;
    sourceRow->setSpacing(10);
    sourceRow->addWidget(labelSourceLocal_);
    sourceRow->addWidget(buttonSource_);
    sourceRow->addWidget(labelSourceOnline_);
    sourceRow->addSpacing(12);
    sourceRow->addWidget(buttonHost_);
    sourceRow->addStretch();
    sourceRow->addWidget(imgCloudFile_);
    grid->addLayout(sourceRow, 1, 0, 1, 2);
    grid->addWidget(boxLocal_, 2, 0, 1, 2);
    grid->addWidget(boxOnline_, 3, 0, 1, 2);
    grid->addWidget(boxHost_, 4, 0, 1, 2);
    grid->addWidget(labelDescription_, 5, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(card);
    layout->addStretch();

    connect(buttonQrMode_, &QComboBox::activated, this, &ShareTabViewController::buttonModeAction);
    connect(buttonSource_, &QPushButton::clicked, this, &ShareTabViewController::buttonSourceAction);
    connect(buttonHost_, &QPushButton::clicked, this, &ShareTabViewController::buttonHostAction);
    // Files the host box refuses get the same warnings and log lines as files refused here.
    connect(boxHost_, &HostShareBox::fileRefused, this, &ShareTabViewController::refuseFile);
    // When this computer's share is the source, showImageCloud reads the host box's path, so each
    // change in the box refreshes the cloud image.
    connect(boxHost_, &HostShareBox::changed, this, [this] { showImageCloud(context_.config->qrLocalSource()); });
    connect(buttonLocalPassword_, &QPushButton::clicked, this, &ShareTabViewController::buttonLocalPasswordAction);
    connect(buttonOnlinePassword_, &QPushButton::clicked, this, &ShareTabViewController::buttonOnlinePasswordAction);
    connect(buttonLocalFile_, &QPushButton::clicked, this, &ShareTabViewController::buttonLocalFileAction);
    connect(buttonShareLocal_, &QPushButton::clicked, this, &ShareTabViewController::buttonLocalShareAction);
    connect(buttonShareOnline_, &QPushButton::clicked, this, &ShareTabViewController::buttonOnlineShareAction);
    connect(buttonDispLocal_, &QPushButton::clicked, this, &ShareTabViewController::buttonLocalDispAction);
    connect(buttonDispOnline_, &QPushButton::clicked, this, &ShareTabViewController::buttonOnlineDispAction);

    connect(client_, &ShareClient::shared, this, [this](const UploadResponse& response) { shareDone(response); });
    connect(client_, &ShareClient::uploadProgress, this, [this](int percent) {
        // The percent replaces "%d" in the localized text; for 42 the button reads the upload text
        // with 42 in it.
        buttonShareLocal_->setText(localizedString("ShareFileUpload", "正在上传文件...(%d)").replace(QStringLiteral("%d"), QString::number(percent)));
    });
    connect(client_, &ShareClient::uploadFailed, this, &ShareTabViewController::alertShareError);
    connect(client_, &ShareClient::mimeTypeUnknown, this, [this] {
        warn("ShareFileMimeUnknow", "不支持的文件类型");
        resetLocalShare();
    });
    connect(client_, &ShareClient::synced, this, [this](const UploadResponse& response) { syncDone(response); });
    // The refusal is reported against the stored local path, the one buttonLocalShareAction handed
    // to the client, and the share state is cleared.
    connect(client_, &ShareClient::fileRefused, this, [this](ShareClient::FileCheck check) {
        refuseFile(check, context_.config->qrLocalPath());
        resetLocalShare();
    });

    // The client is configured before loadResource, which asks it whether an upload is running.
    configureClient();
    loadResource();
}

// Builds the client's endpoint, key and CA certificates from LocalConfig; a change in the config
// reaches the client only when this runs again.
void ShareTabViewController::configureClient()
{
    const LocalConfig& config = *context_.config;
    ShareClient::Configuration configuration;
    configuration.endpoint = QUrl(config.shareServiceUrl());
    configuration.key = config.shareKey();
    configuration.caCertificates = config.shareCaCertificates();
    client_->configure(configuration);
}

QString ShareTabViewController::deviceId() const { return context_.hid->getDeviceId(); }

// Clearing the service's name first lets loadResource show the stored path of the new receiver
// rather than the previous receiver's synced name.
void ShareTabViewController::updateDevice()
{
    // Another receiver: its own chosen file, until its sync says otherwise.
    serviceFileName_.clear();
    loadResource();
}

// Sets every text in the current language and copies the stored settings into the widgets; it runs
// at construction and after each change of receiver.
void ShareTabViewController::loadResource()
{
    LocalConfig& config = *context_.config;
    labelQrMode_->setText(localizedString("LabelQRShow", "黑屏显示分享码"));
    buttonQrMode_->setItemText(0, localizedString("QrShowDark", "是"));
    buttonQrMode_->setItemText(1, localizedString("QrShowCancel", "否"));
    // Any non-zero stored mode shows as item 1; for example a stored 2 selects item 1.
    buttonQrMode_->setCurrentIndex(config.qrMode() != 0 ? 1 : 0);
    buttonDispLocal_->setText(localizedString("QrShowImmediately", "立刻显示"));
    // Read out by what it does, not as "…".
    buttonLocalFile_->setAccessibleName(localizedString("PromptOpenFile", "选择一个分享文件"));
    buttonDispOnline_->setText(localizedString("QrShowImmediately", "立刻显示"));
    labelSourceLocal_->setText(localizedString("LabelQRLocal", "本地资料"));
    labelSourceOnline_->setText(localizedString("LabelQROnline", "在线资料"));
    buttonHost_->setText(localizedString("LabelQRHost", "本机共享"));
    // Wide enough for the bold text it has when chosen, in the style
    // sheet's font, which applies only once the button is polished.
    buttonHost_->ensurePolished();
    QFont bold = buttonHost_->font();
    bold.setBold(true);
    // The advance of the text in bold plus 32 pixels of padding; a text 60 pixels wide in bold
    // gives a minimum width of 92.
    buttonHost_->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(buttonHost_->text()) + 32);
    labelLocalTitle_->setText(localizedString("LabelLocalFile", "本地资料"));
    labelOnlineTitle_->setText(localizedString("LabelOnlineFile", "在线资料"));
    // The switch has no text of its own, so a screen reader gets both source names, joined with a
    // slash.
    buttonSource_->setAccessibleName(labelSourceLocal_->text() + QStringLiteral(" / ") + labelSourceOnline_->text());
    textLocalPath_->setAccessibleName(labelLocalTitle_->text());
    textOnlinePath_->setAccessibleName(labelOnlineTitle_->text());
    textOnlinePath_->setText(config.getQrUrl(false));
    // A name from the last sync, when set, is shown in place of the stored path.
    textLocalPath_->setText(serviceFileName_.isEmpty() ? config.qrLocalPath() : serviceFileName_);

    buttonLocalPassword_->setText(localizedString("CheckBoxLocalPassword", "提取密码"));
    // The local password check shows as on whenever a local password is stored.
    buttonLocalPassword_->setChecked(!config.getQrPassword(true).isEmpty());
    buttonLocalPassword_->setToolTip(
        localizedString("ToolTipCheckBoxLocalPassword", "本选项改变后，需要再次点击\"分享\"按钮才可生效。"));
    setCheckImage(buttonLocalPassword_);
    textOnlinePassword_->setText(config.getQrPassword(false));
    buttonOnlinePassword_->setText(localizedString("CheckBoxOnlinePassword", "提取密码"));
    textOnlinePassword_->setAccessibleName(buttonOnlinePassword_->text());
    buttonOnlinePassword_->setChecked(config.qrOnlinePasswordEnabled());
    setCheckImage(buttonOnlinePassword_);

    // While an upload runs the button keeps its progress text, so a language reload does not
    // overwrite it.
    if (!client_->isUploading())
        buttonShareLocal_->setText(!config.getQrUrl(true).isEmpty() ? localizedString("ShareFileDone", "分享")
                                                                    : localizedString("ButtonLocalFileShare", "分享"));
    buttonShareOnline_->setText(!config.getQrUrl(false).isEmpty() ? localizedString("ShareFileDone", "分享")
                                                                  : localizedString("ButtonOnlineFileShare", "分享"));
    boxHost_->loadResource();
    // Runs last because showImageCloud reads the path fields filled above.
    showSource(config.qrLocalSource());
}

// For example local true with this computer's share on: the switch shows local, both labels take
// kOtherColor and only the host box is visible.
void ShareTabViewController::showSource(bool local)
{
    // This computer's share, while it is the source, stands in for both.
    const bool host = context_.config->qrHostSource();
    showSwitch(buttonSource_, local, QStringLiteral("SwitchOnline"));
    buttonHost_->setChecked(host);
    labelSourceLocal_->setStyleSheet(QStringLiteral("color: %1;").arg(local && !host ? kCurrentColor : kOtherColor));
    labelSourceOnline_->setStyleSheet(QStringLiteral("color: %1;").arg(!local && !host ? kCurrentColor : kOtherColor));
    showBox(local, host);
    showImageCloud(local);
}

// Only one of the three boxes is visible at a time, and the help text follows the source it
// belongs to.
void ShareTabViewController::showBox(bool local, bool host)
{
    boxLocal_->setVisible(local && !host);
    boxOnline_->setVisible(!local && !host);
    boxHost_->setVisible(host);
    if (host)
        labelDescription_->setText(localizedString(
            "ShareHostHelp", "本机共享使用说明\n1.同一网络（Wi-Fi）中的设备扫描二维码即可下载。\n2.共享在停止、退出程序或到时间后结束。"));
    else
        labelDescription_->setText(local ? localizedString("ShareLocalHelp", "本地资料分享使用说明\n1.待补充 \n2.待补充")
                                         : localizedString("ShareOnlineHelp", "在线资料分享使用说明\n1.待补充 \n2.待补充"));
}

// The window's constructor calls this before fixing its size, so every arrangement that can be
// shown is laid out once and the largest size hint is kept.
void ShareTabViewController::measureFullestSize()
{
    // Each source, and this computer's share in each state it shows: the
    // window keeps one size whatever the user chooses or the share does.
    const QString localShare = buttonShareLocal_->text();
    QSize fullest;
    const auto measure = [&] { fullest = fullest.expandedTo(currentSizeHint()); };
    // The local button's current text, its shared text and its progress text at 100, the widest a
    // percent can make it, are each measured with the local box shown.
    for (const QString& text : {localShare, localizedString("ShareFileDone", "已分享/重新分享"),
                                localizedString("ShareFileUpload", "正在上传文件...(%d)").replace(QStringLiteral("%d"), QStringLiteral("100"))}) {
        buttonShareLocal_->setText(text);
        showBox(true, false);
        measure();
    }
    buttonShareLocal_->setText(localShare);
    showBox(false, false);
    measure();
    showBox(false, true);
    boxHost_->forEachState(measure);
    // Puts back the boxes the stored source calls for, so measuring leaves nothing visible that
    // the user did not choose.
    showBox(context_.config->qrLocalSource(), context_.config->qrHostSource());
    fullestSize_ = fullest;
}

// The path comes from the host box while this computer's share is the source, otherwise from the
// local or online field; an empty path shows the no-file image and tooltip.
void ShareTabViewController::showImageCloud(bool local)
{
    const QString path = context_.config->qrHostSource() ? boxHost_->pathField()->text()
                         : local                         ? textLocalPath_->text()
                                                         : textOnlinePath_->text();
    if (path.isEmpty()) {
        cloudImageName_ = QStringLiteral("ImgCloudNoFile");
        imgCloudFile_->setToolTip(localizedString("ToolTipImageNoCloudFile", "无分享文件"));
    } else {
        cloudImageName_ = QStringLiteral("ImgCloudHaveFile");
        imgCloudFile_->setToolTip(localizedString("ToolTipImageCloudFile", "当前分享文件:  ") + path);
    }
    // The pixmap is fetched at the label's size and the screen's pixel ratio, so it stays sharp on
    // high-density screens.
    imgCloudFile_->setPixmap(appimages::pixmap(cloudImageName_, imgCloudFile_->size(), devicePixelRatioF()));
}

void ShareTabViewController::setCheckImage(QPushButton* button)
{
    button->setIcon(appimages::icon(button->isChecked() ? QStringLiteral("CheckButtonOn") : QStringLiteral("CheckButtonOff")));
}

// Every warning uses the localized "Warning" title and the text found under textKey, with
// textDefault as the fallback text.
void ShareTabViewController::warn(const char* textKey, const char* textDefault)
{
    showAlert(localizedString("Warning", "警告"), localizedString(textKey, textDefault));
}

// Item 0 stores mode 0 and item 1 stores mode 2, the values loadResource maps back; the host is
// then asked for a code with no new upload response and not shown at once.
void ShareTabViewController::buttonModeAction(int item)
{
    logWrite("二维码显示方式: %@", buttonQrMode_->itemText(item));
    context_.config->setQrMode(item == 0 ? 0 : 2);
    context_.host->setQrCode(std::nullopt, false);
}

// While this computer's share is the source the switch returns to the stored source unchanged;
// otherwise it flips it.
void ShareTabViewController::buttonSourceAction()
{
    LocalConfig& config = *context_.config;
    // From this computer's share the switch goes back to the source it shows,
    // and the share stops: nothing would lead to it any more.
    if (config.qrHostSource() && context_.hostShare)
        context_.hostShare->stop(LocalShareEnd::Stopped);
    // For example, with the host share on and qrLocalSource true, local stays true; with it off
    // and local true, local becomes false and the online box shows.
    const bool local = config.qrHostSource() ? config.qrLocalSource() : !config.qrLocalSource();
    config.setQrHostSource(false);
    config.setQrLocalSource(local);
    showSource(local);
    logWrite("分享: %@", local ? QStringLiteral("本地文件") : QStringLiteral("在线资料"));
    context_.host->setQrCode(std::nullopt, false);
}

// qrLocalSource is left as it is, so leaving this computer's share returns to the source shown
// before.
void ShareTabViewController::buttonHostAction()
{
    LocalConfig& config = *context_.config;
    config.setQrHostSource(true);
    showSource(config.qrLocalSource());
    logWrite("分享: %@", QStringLiteral("本机共享"));
    context_.host->setQrCode(std::nullopt, false);
}

void ShareTabViewController::buttonLocalPasswordAction()
{
    // Read when the next local share starts.
    setCheckImage(buttonLocalPassword_);
}

// Unlike the local check, the online check is stored at once and a new code is requested.
void ShareTabViewController::buttonOnlinePasswordAction()
{
    setCheckImage(buttonOnlinePassword_);
    const bool on = buttonOnlinePassword_->isChecked();
    context_.config->setQrOnlinePasswordEnabled(on);
    if (on)
        logWrite("在线资料分享开启密码");
    else
        logWrite("在线资料分享关闭密码");
    context_.host->setQrCode(std::nullopt, false);
}

// A path is stored only after ShareClient::checkFile accepts it, and clearing the service's name
// lets the new path show and be shared.
void ShareTabViewController::buttonLocalFileAction()
{
    const QString path = chooseFile();
    if (path.isEmpty()) {
        logWrite("放弃分享文件");
        return;
    }
    logWrite("选择分享文件：%@", logged(path));
    const ShareClient::FileCheck check = ShareClient::checkFile(path);
    if (check != ShareClient::FileCheck::Ok) {
        refuseFile(check, path);
        return;
    }
    serviceFileName_.clear();
    textLocalPath_->setText(path);
    context_.config->setQrLocalPath(path);
}

// Ok returns with no warning; Missing warns without logging the path, the other refusals log it.
void ShareTabViewController::refuseFile(ShareClient::FileCheck check, const QString& path)
{
    switch (check) {
    case ShareClient::FileCheck::Ok:
        return;
    case ShareClient::FileCheck::Missing:
        warn("ShareFileNotExist", "共享文件不存在");
        return;
    case ShareClient::FileCheck::NotRegular:
        warn("ShareFileMimeUnknow", "不支持的文件类型");
        logWrite("不支持的文件类型: %@", logged(path));
        return;
    case ShareClient::FileCheck::Empty:
        warn("ShareFileEmpty", "文件内容不能为空");
        logWrite("文件内容为空: %@", logged(path));
        return;
    case ShareClient::FileCheck::TooLarge:
        warn("ShareFileTooLarge", "文件太大");
        logWrite("文件超过允许大小: %@", logged(path));
        return;
    }
}

// The button stays disabled until shareDone or resetLocalShare enables it again; with a synced
// name shown, the share is refused as a missing file.
void ShareTabViewController::buttonLocalShareAction()
{
    // Only what the file chooser stored is shared, and only while it still
    // passes the chooser's rules; a name the service gave is no path here.
    buttonShareLocal_->setEnabled(false);
    if (!serviceFileName_.isEmpty()) {
        refuseFile(ShareClient::FileCheck::Missing, serviceFileName_);
        resetLocalShare();
        return;
    }
    // Uploads the stored path for this device, with the password check's state read at this
    // moment.
    client_->share(context_.config->qrLocalPath(), deviceId(), buttonLocalPassword_->isChecked());
}

// Stores the typed address and password, then shows the button's shared or unshared text by
// whether the stored address is empty.
void ShareTabViewController::buttonOnlineShareAction()
{
    LocalConfig& config = *context_.config;
    config.setQrUrl(textOnlinePath_->text());
    config.setQrPassword(textOnlinePassword_->text());
    buttonShareOnline_->setText(!config.getQrUrl(false).isEmpty() ? localizedString("ShareFileDone", "分享")
                                                                  : localizedString("ButtonOnlineFileShare", "分享"));
    showImageCloud(false);
    context_.host->setQrCode(std::nullopt, false);
}

// Both show buttons check the stored share URL; when it is empty the user is told to share first
// and the host is not asked.
void ShareTabViewController::buttonLocalDispAction()
{
    if (!context_.config->qrUrl().isEmpty())
        context_.host->setQrCode(std::nullopt, true);
    else
        showAlert(localizedString("ShareWarning", "警告"), localizedString("ShareFileFirst", "请先分享文件"));
}

// The online box's button says the same as the local one, so it does the
// same: the current source's code at once.
void ShareTabViewController::buttonOnlineDispAction() { buttonLocalDispAction(); }

// Hands the upload's response to the host for the code, re-enables the button with its shared text
// and refreshes the image.
void ShareTabViewController::shareDone(const UploadResponse& response)
{
    context_.host->setQrCode(response, false);
    buttonShareLocal_->setText(localizedString("ShareFileDone", "已分享/重新分享"));
    buttonShareLocal_->setEnabled(true);
    showImageCloud(true);
}

void ShareTabViewController::alertShareError()
{
    logWrite("上传文件失败");
    warn("ShareFileError", "文件分享错误");
    resetLocalShare();
}

// Clearing the stored URL makes the show buttons refuse until the next successful share, and the
// button returns to its unshared text.
void ShareTabViewController::resetLocalShare()
{
    context_.config->setQrUrl(QString());
    buttonShareLocal_->setText(localizedString("ButtonLocalFileShare", "分享"));
    buttonShareLocal_->setEnabled(true);
    showImageCloud(true);
}

// Asks the service what is shared for this device, under an authorization with
// ShareClient::kSyncLifetime; the answer arrives through synced in syncDone.
void ShareTabViewController::qrSync()
{
    client_->qrSync(client_->getAuthorization(QString(), deviceId(), 0, 0, ShareClient::kSyncLifetime, false));
}

// An empty download URL means nothing is shared, and only the image is refreshed. Otherwise a
// service name equal to the stored file's name (report.pdf for /a/report.pdf) clears
// serviceFileName_, while a different name is kept, cut to kMaxShownNameChars, and shown instead
// of the path.
void ShareTabViewController::syncDone(const UploadResponse& response)
{
    if (response.downloadUrl.isEmpty()) {
        showImageCloud(true);
        return;
    }
    context_.host->setQrCode(response, false);
    // The service's name is shown as text only; the chosen path stays.
    const QString localPath = context_.config->qrLocalPath();
    if (!response.fileName.isEmpty()) {
        if (localPath.isEmpty() || response.fileName != QFileInfo(localPath).fileName())
            serviceFileName_ = response.fileName.left(kMaxShownNameChars);
        else
            serviceFileName_.clear();
        textLocalPath_->setText(serviceFileName_.isEmpty() ? localPath : serviceFileName_);
    }
    buttonShareLocal_->setText(localizedString("ShareFileDone", "已分享/重新分享"));
    showImageCloud(true);
}
