/*
 * Implements a panel that shares one local file over the local network, with an optional password,
 * a start and stop button, the share's address and a status line. buttonFileAction checks the
 * chosen file and stores its path in the config. start checks that file again, builds the options
 * from the config and hands them to the LocalShare in the context. The share's started, ended,
 * preparing and downloadFinished signals then drive showStatus. Several pages may use the same
 * LocalShare, so the starting_ flag marks a start that this box made. forEachState runs through
 * every text the box can show for measuring, then puts the real state back.
 */
#include "settings/hostsharebox.h"

#include "base/localizer.h"
#include "config/localconfig.h"
#include "diag/logexcerpt.h"
#include "diag/logwrite.h"
#include "platform/networkroute.h"
#include "settings/appimages.h"
#include "settings/settingshost.h"
#include "share/localshare.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

namespace {

// A path in the log: whole, as far as any real one goes, but escaped.
constexpr qsizetype kLoggedPathChars = 4096;
// What a password may be: typed, not pasted novels.
constexpr int kMaxPasswordChars = 64;

} // namespace

// chooseFile_ returns an empty string when the user cancels, and showAlert_ takes a title and a
// text; both are copied into members.
HostShareBox::HostShareBox(const SettingsContext& context, const std::function<QString()>& chooseFile,
                           const std::function<void(const QString&, const QString&)>& showAlert, QWidget* parent)
    : QWidget(parent), context_(context), chooseFile_(chooseFile), showAlert_(showAlert)
{
    setObjectName(QStringLiteral("ShareBox"));
    setAttribute(Qt::WA_StyledBackground);
    labelTitle_ = new QLabel(this);
    labelTitle_->setObjectName(QStringLiteral("FieldTitle"));
    textPath_ = new QLineEdit(this);
    textPath_->setReadOnly(true); // only a file chosen here passes the size rules
    buttonFile_ = new QPushButton(QStringLiteral("…"), this);
    buttonFile_->setFixedWidth(44);
    buttonPassword_ = new QPushButton(this);
    buttonPassword_->setObjectName(QStringLiteral("CheckBox"));
    buttonPassword_->setCheckable(true);
    buttonPassword_->setIconSize(QSize(18, 18));
    buttonPassword_->setCursor(Qt::PointingHandCursor);
    textPassword_ = new QLineEdit(this);
    textPassword_->setMaxLength(kMaxPasswordChars);
    buttonShare_ = new QPushButton(this);
    buttonShare_->setObjectName(QStringLiteral("Primary"));
    buttonShare_->setMinimumWidth(190);
    buttonDisp_ = new QPushButton(this);
    textAddress_ = new QLineEdit(this);
    textAddress_->setReadOnly(true);
    labelStatus_ = new QLabel(this);
    labelStatus_->setObjectName(QStringLiteral("Muted"));
    labelStatus_->setWordWrap(true);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    grid->addWidget(labelTitle_, 0, 0);
    grid->addWidget(textPath_, 0, 1);
    grid->addWidget(buttonFile_, 0, 2);
    grid->addWidget(buttonPassword_, 1, 0);
    grid->addWidget(textPassword_, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(buttonShare_);
    buttons->addWidget(buttonDisp_);
    buttons->addStretch();
    grid->addLayout(buttons, 2, 1, 1, 2);
    grid->addWidget(textAddress_, 3, 1, 1, 2);
    grid->addWidget(labelStatus_, 4, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    connect(buttonFile_, &QPushButton::clicked, this, &HostShareBox::buttonFileAction);
    connect(buttonPassword_, &QPushButton::clicked, this, &HostShareBox::buttonPasswordAction);
    connect(buttonShare_, &QPushButton::clicked, this, &HostShareBox::buttonShareAction);
    connect(buttonDisp_, &QPushButton::clicked, this, &HostShareBox::buttonDispAction);
    // Without a share in the context no signal is connected: the box shows the idle text, and
    // buttonShareAction returns at once.
    if (LocalShare* share = context_.hostShare) {
        connect(share, &LocalShare::downloadFinished, this, &HostShareBox::showStatus);
        connect(share, &LocalShare::ended, this, &HostShareBox::ended);
        connect(share, &LocalShare::started, this, &HostShareBox::started);
        connect(share, &LocalShare::preparing, this, [this](qint64 copied, qint64 size) {
            // The product is taken in qint64 before dividing and truncates: 1 of 3 bytes gives 33.
            // A size of 0 gives 0 rather than dividing by zero.
            copiedPercent_ = size > 0 ? static_cast<int>(copied * 100 / size) : 0;
            showStatus();
        });
    }
    loadResource();
}

void HostShareBox::loadResource()
{
    labelTitle_->setText(localizedString("LabelHostFile", "本机共享"));
    textPath_->setAccessibleName(labelTitle_->text());
    // Read out by what it does, not as "…".
    buttonFile_->setAccessibleName(localizedString("PromptOpenFile", "选择一个分享文件"));
    textAddress_->setAccessibleName(localizedString("LabelHostAddress", "共享地址"));
    buttonPassword_->setText(localizedString("CheckBoxHostPassword", "提取密码"));
    textPassword_->setAccessibleName(buttonPassword_->text());
    // Reloading keeps the password field in step with its check box; showStatus, called next,
    // disables it again while a share runs.
    textPassword_->setEnabled(buttonPassword_->isChecked());
    buttonPassword_->setIcon(appimages::icon(buttonPassword_->isChecked() ? QStringLiteral("CheckButtonOn")
                                                                           : QStringLiteral("CheckButtonOff")));
    buttonDisp_->setText(localizedString("QrShowImmediately", "立刻显示"));
    showStatus();
}

// The status line takes the first case that applies: preparing, then on, then the stored end
// reason, then the idle text.
void HostShareBox::showStatus()
{
    const LocalShare* share = context_.hostShare;
    const bool on = share && share->isOn();
    const bool preparing = share && share->isPreparing();
    buttonShare_->setText(on || preparing ? localizedString("ButtonHostStop", "停止共享")
                                          : localizedString("ButtonHostShare", "分享"));
    // The password goes with a share: changed, it counts from the next one.
    buttonPassword_->setEnabled(!on && !preparing);
    textPassword_->setEnabled(!on && !preparing && buttonPassword_->isChecked());
    // The address shows only once the share is on, not while its copy is still being made.
    textAddress_->setVisible(on);
    // While on, the file shared (another receiver's page may have chosen another).
    textPath_->setText(on || preparing ? share->path() : context_.config->qrHostPath());
    if (preparing) {
        labelStatus_->setText(localizedString("HostSharePreparing", "正在复制文件以便共享：%1%").arg(copiedPercent_));
    } else if (on) {
        textAddress_->setText(share->address().toString(QUrl::FullyEncoded));
        // Setting the cursor to 0 keeps the start of a long address in view.
        textAddress_->setCursorPosition(0);
        labelStatus_->setText(localizedString("HostShareOn", "已完成下载：%1次").arg(share->finishedDownloads()));
    } else if (!endedWhy_.isEmpty()) {
        labelStatus_->setText(endedWhy_);
    } else {
        labelStatus_->setText(localizedString("HostShareOff",
                                              "本机在局域网中提供这个文件，同一网络中的设备扫描二维码即可下载。"));
    }
}

// For each state, the callback runs with that state's status text, button text and address
// visibility in place. The sample counts 100 and 9999 give wide numbers for the measurement.
// showStatus at the end restores what is really shown.
void HostShareBox::forEachState(const std::function<void()>& measure)
{
    const QString stop = localizedString("ButtonHostStop", "停止共享");
    const struct {
        QString status;
        QString button;
        bool on; // the address shows
    } states[] = {
        {localizedString("HostShareOff", "本机在局域网中提供这个文件，同一网络中的设备扫描二维码即可下载。"),
         localizedString("ButtonHostShare", "分享"), false},
        {localizedString("HostShareEndedTime", "共享已到时间，已停止。"), localizedString("ButtonHostShare", "分享"), false},
        {localizedString("HostShareEndedFile", "共享的文件已改变或被删除，共享已停止。"),
         localizedString("ButtonHostShare", "分享"), false},
        {localizedString("HostShareEndedError", "共享出错，已停止。"), localizedString("ButtonHostShare", "分享"), false},
        {localizedString("HostSharePreparing", "正在复制文件以便共享：%1%").arg(100), stop, false},
        {localizedString("HostShareOn", "已完成下载：%1次").arg(9999), stop, true},
    };
    for (const auto& state : states) {
        labelStatus_->setText(state.status);
        buttonShare_->setText(state.button);
        textAddress_->setVisible(state.on);
        measure();
    }
    showStatus();
}

void HostShareBox::warn(const QString& text) { showAlert_(localizedString("Warning", "警告"), text); }

void HostShareBox::buttonFileAction()
{
    const QString path = chooseFile_();
    // An empty path means the chooser was cancelled: the field and config stay as they were.
    if (path.isEmpty()) {
        logWrite("放弃分享文件");
        return;
    }
    logWrite("选择本机共享文件：%@", logexcerpt::excerpt(path, kLoggedPathChars));
    const ShareClient::FileCheck check = ShareClient::checkFile(path);
    // The refused file goes to whoever handles fileRefused; the shown path and the stored path
    // stay unchanged.
    if (check != ShareClient::FileCheck::Ok) {
        emit fileRefused(check, path);
        return;
    }
    // Another file: the one shared so far is no longer what the page shows.
    if (context_.hostShare && context_.hostShare->isOn()
        && QFileInfo(path).canonicalFilePath() != context_.hostShare->path())
        context_.hostShare->stop(LocalShareEnd::Replaced);
    textPath_->setText(path);
    // The config is where start reads the file from; textPath_ is only for display.
    context_.config->setQrHostPath(path);
    emit changed();
}

void HostShareBox::buttonPasswordAction()
{
    buttonPassword_->setIcon(appimages::icon(buttonPassword_->isChecked() ? QStringLiteral("CheckButtonOn")
                                                                           : QStringLiteral("CheckButtonOff")));
    textPassword_->setEnabled(buttonPassword_->isChecked());
}

void HostShareBox::buttonShareAction()
{
    if (!context_.hostShare)
        return;
    // A share that is running or still copying is stopped as Stopped. If that end comes back
    // through ended(), the default case clears endedWhy_, so the idle text shows.
    if (context_.hostShare->isOn() || context_.hostShare->isPreparing())
        context_.hostShare->stop(LocalShareEnd::Stopped);
    else
        start();
    showStatus();
}

void HostShareBox::start()
{
    const QString chosen = context_.config->qrHostPath();
    if (chosen.isEmpty()) {
        warn(localizedString("ShareFileFirst", "请先分享文件"));
        return;
    }
    // The file may have changed since it was chosen: the same rules again.
    if (const ShareClient::FileCheck check = ShareClient::checkFile(chosen); check != ShareClient::FileCheck::Ok) {
        emit fileRefused(check, chosen);
        return;
    }
    // An unchecked box means no password. A checked box with an empty field is refused below
    // rather than sharing without one.
    const QString password = buttonPassword_->isChecked() ? textPassword_->text() : QString();
    if (buttonPassword_->isChecked() && password.isEmpty()) {
        warn(localizedString("HostSharePasswordEmpty", "请输入提取密码，或取消勾选。"));
        return;
    }
    // The file itself, where a link was chosen: the share never follows one.
    const QString path = QFileInfo(chosen).canonicalFilePath();
    const LocalConfig::HostShareSettings settings = context_.config->hostShareSettings();
    LocalShareOptions options;
    // The interface named in the settings picks the address; a null address means no local
    // network, and nothing starts.
    options.address = networkroute::localNetworkAddress(settings.interfaceName);
    if (options.address.isNull()) {
        logWrite("本机共享失败: 没有局域网地址");
        warn(localizedString("HostShareNoNetwork", "本机没有连接局域网，无法共享。"));
        return;
    }
    options.port = settings.port;
    options.maxConnections = settings.maxConnections;
    // The limit is stored in minutes and passed in seconds: 30 minutes becomes 1800.
    options.timeLimitSeconds = settings.timeLimitMinutes * 60;
    // The snapshot the share serves: in the application's cache, where the
    // user's own files are not.
    if (!context_.config->cacheFolder().isEmpty())
        options.snapshotFolder = context_.config->cacheFolder() + QStringLiteral("/share");
    // Whatever share was on ends first, so that the end is not taken for this one's.
    if (context_.hostShare->isOn() || context_.hostShare->isPreparing())
        context_.hostShare->stop(LocalShareEnd::Replaced);
    // These are set before hostShare->start because started() can fire inside that call for a
    // small file. It must already find starting_ true and the password in place.
    endedWhy_.clear();
    copiedPercent_ = 0;
    starting_ = true;
    startingPassword_ = password;
    // A small file is on at once (started() came already); a large one is
    // copied first, its progress shown, and the code follows then.
    if (!context_.hostShare->start(path, password, options)) {
        // On failure the flag is cleared, so a later started() from another page's share is not
        // taken for this one.
        starting_ = false;
        warn(localizedString("HostShareFailed", "无法开始本机共享：%1").arg(context_.hostShare->error()));
    }
}

void HostShareBox::started()
{
    // std::exchange reads and clears the flag in one step, so only the first started() after this
    // box's own start is handled here.
    if (!std::exchange(starting_, false))
        return; // another page's share
    // The address and password go to the config, and the copy kept for this moment is dropped.
    context_.config->setHostShare(context_.hostShare->address().toString(QUrl::FullyEncoded), startingPassword_);
    startingPassword_.clear();
    context_.host->setQrCode(std::nullopt, false);
    showStatus();
    emit changed();
}

void HostShareBox::ended(LocalShareEnd why)
{
    // Any end, even that of another page's share, abandons a start this box was waiting on.
    starting_ = false;
    startingPassword_.clear();
    switch (why) {
    case LocalShareEnd::TimeLimit:
        endedWhy_ = localizedString("HostShareEndedTime", "共享已到时间，已停止。");
        break;
    case LocalShareEnd::FileChanged:
        endedWhy_ = localizedString("HostShareEndedFile", "共享的文件已改变或被删除，共享已停止。");
        break;
    case LocalShareEnd::Failed:
        // A copy that could not be made says why.
        endedWhy_ = context_.hostShare && !context_.hostShare->error().isEmpty()
                        ? localizedString("HostShareFailed", "无法开始本机共享：%1").arg(context_.hostShare->error())
                        : localizedString("HostShareEndedError", "共享出错，已停止。");
        break;
    // Stopped, Replaced and any other reason leave no message, so showStatus falls back to the
    // idle text.
    default:
        endedWhy_.clear();
    }
    showStatus();
    emit changed();
}

void HostShareBox::buttonDispAction()
{
    // An empty qrUrl in the config means nothing to show yet, and the user is told to share a file
    // first.
    if (!context_.config->qrUrl().isEmpty())
        context_.host->setQrCode(std::nullopt, true);
    else
        showAlert_(localizedString("ShareWarning", "警告"), localizedString("ShareFileFirst", "请先分享文件"));
}
