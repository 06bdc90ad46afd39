// The share page's third source: a file this computer serves, driven through
// the page's real widgets and downloaded from the real server on 127.0.0.1.
#include "settings/settingsfixture.h"

#include "base/localizer.h"
#include "config/settingsdomain.h"
#include "settings/hostsharebox.h"
#include "settings/recordinghost.h"
#include "settings/sharetabviewcontroller.h"
#include "share/localshare.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>

#include "support/wait.h"

namespace {

// Builds an expected alert entry in the form the fixture's showAlert hook records it: the
// localized "Warning" title, a '|' and the localized message. Comparing QStringLists of these
// checks the texts and also that exactly one alert was raised.
QString alert(const char* key, const char* text)
{
    return localizedString("Warning", "警告") + u'|' + localizedString(key, text);
}

// Fixture that gives each test a share tab backed by a real LocalShare server and a RecordingHost.
// The file dialog and the alert box are replaced by hooks: the dialog returns `chosen`, and each
// alert is appended to `alerts`.
class HostShare : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // The loopback stands in for the local network.
        config->globalData().setValue(QStringLiteral("HostShareInterface"), QStringLiteral("lo"));
        // The tab receives pointers to the fixture's hid, config, host, clock and share. The fifth
        // argument is null here.
        tab = std::make_unique<ShareTabViewController>(SettingsContext{hid.get(), config.get(), &host, &clock, nullptr, &share});
        // The chooser hook reads `chosen` only when the tab asks for a file. Tests therefore set
        // `chosen` before clicking the file button, and can change it between picks.
        tab->chooseFile = [this] { return chosen; };
        tab->showAlert = [this](const QString& message, const QString& text) { alerts.append(message + u'|' + text); };
        tab->resize(700, 560);
        // The tab is shown so that the isVisible checks on its three boxes reflect what the source
        // switch did.
        tab->show();
        box = tab->hostBox();
    }
    void TearDown() override
    {
        // The tab holds pointers into the fixture, so it is destroyed first. The share is then
        // stopped explicitly, so that no listening server outlives the test.
        tab.reset();
        share.stop();
        SettingsTest::TearDown();
    }
    // Writes content to name inside the fixture's dir. It returns an empty path if the file cannot
    // be opened or is written short, so a failed write reaches the tab as an empty choice.
    QString file(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
            return {};
        return path;
    }
    // Fetches url with a manager local to this call and spins the event loop for up to 10 s. Any
    // error, including nothing listening, gives an empty array; tests rely on that to show a share
    // has stopped.
    QByteArray download(const QUrl& url)
    {
        QNetworkAccessManager network;
        // The reply is declared after the manager, so it is destroyed before the manager leaves
        // scope.
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
        waitUntil([&] { return reply->isFinished(); }, 10000);
        return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    }
    // Takes the whole user path in order: select the third source, pick the file through the
    // chooser hook, then press share. The file and share buttons belong to the host box, which is
    // shown only once its source is selected.
    void shareFile(const QString& path)
    {
        chosen = path;
        tab->hostSourceButton()->click();
        box->fileButton()->click();
        box->shareButton()->click();
    }

    LocalShare share{clock};
    RecordingHost host;
    std::unique_ptr<ShareTabViewController> tab;
    HostShareBox* box = nullptr;
    QString chosen;
    QStringList alerts;
};

TEST_F(HostShare, TheThirdSourceShowsItsBoxAndTheSwitchGoesBackToTheSourceItShows)
{
    ASSERT_TRUE(config->qrLocalSource());
    tab->hostSourceButton()->click();
    EXPECT_TRUE(config->qrHostSource());
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(tab->localBox()->isVisible());
    EXPECT_FALSE(tab->onlineBox()->isVisible());
    EXPECT_TRUE(log.lines().contains(QStringLiteral("分享: 本机共享")));
    ASSERT_FALSE(host.qrCodes.isEmpty()) << "the code follows the source";
    EXPECT_EQ(config->qrUrl(), QString()) << "nothing shared yet: no code";

    // Going back clears only the host flag. The local/online choice made before the switch is kept
    // rather than toggled.
    tab->sourceButton()->click();
    EXPECT_FALSE(config->qrHostSource());
    EXPECT_TRUE(config->qrLocalSource()) << "not flipped on the way back";
    EXPECT_TRUE(tab->localBox()->isVisible());
    EXPECT_FALSE(box->isVisible());
}

TEST_F(HostShare, AFileSharedFromThisComputerDownloadsFromTheAddressTheCodeLeadsTo)
{
    // 7 bytes × 3000 = 21000 bytes. The test expects a file this small to be listening right after
    // the click, with no copy step, unlike the 4 MiB file below.
    const QByteArray content = QByteArray("slides ").repeated(3000);
    const QString path = file(QStringLiteral("deck.pdf"), content);
    shareFile(path);
    ASSERT_TRUE(alerts.isEmpty()) << alerts.join(QStringLiteral("; ")).toStdString();
    ASSERT_TRUE(share.isOn());
    EXPECT_EQ(config->qrHostPath(), path);
    const QUrl address(config->qrUrl());
    EXPECT_EQ(address, share.address());
    EXPECT_EQ(address.host(), QStringLiteral("127.0.0.1")) << "the named interface's address";
    EXPECT_TRUE(address.path().startsWith(QStringLiteral("/s/"))) << address.toString().toStdString();
    EXPECT_TRUE(address.path().endsWith(QStringLiteral("/deck.pdf")));
    EXPECT_EQ(config->qrPassword(), QString());
    EXPECT_EQ(box->shareButton()->text(), localizedString("ButtonHostStop", "停止共享"));

    EXPECT_EQ(download(address), content);
    // Polls until the status text contains a "1", after the one download just made.
    EXPECT_TRUE(waitUntil([&] { return box->statusLabel()->text().contains(QStringLiteral("1")); }))
        << box->statusLabel()->text().toStdString();

    // The same button now reads as stop, and a second click shuts the server down.
    box->shareButton()->click();
    EXPECT_FALSE(share.isOn());
    EXPECT_EQ(download(address), QByteArray()) << "nothing listens once stopped";
    EXPECT_EQ(box->shareButton()->text(), localizedString("ButtonHostShare", "分享"));
}

TEST_F(HostShare, ALargerFileIsCopiedFirstWithItsProgressAndTheCodeFollows)
{
    // 4 << 20 = 4,194,304 bytes. The filler i*31/7, truncated to char, varies along the file, so a
    // download that drops or shifts bytes fails the comparison.
    QByteArray content(4 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 31 / 7);
    shareFile(file(QStringLiteral("talk.mp4"), content));
    ASSERT_TRUE(alerts.isEmpty()) << alerts.join(QStringLiteral("; ")).toStdString();
    // Right after the click this file is still being copied. The button already offers stop, the
    // status shows a percentage, and no URL has been published yet.
    ASSERT_TRUE(share.isPreparing());
    EXPECT_EQ(box->shareButton()->text(), localizedString("ButtonHostStop", "停止共享")) << "a copy can be stopped";
    EXPECT_TRUE(box->statusLabel()->text().contains(u'%')) << box->statusLabel()->text().toStdString();
    EXPECT_EQ(config->qrUrl(), QString()) << "no code before the share listens";
    // Allows up to 20 s for the copy to finish and the server to listen.
    ASSERT_TRUE(waitUntil([&] { return share.isOn(); }, 20000));
    EXPECT_EQ(QUrl(config->qrUrl()), share.address());
    EXPECT_TRUE(box->addressField()->isVisible());
    EXPECT_EQ(download(share.address()), content);
    // The copy is in the application's cache, without a name.
    EXPECT_EQ(QDir(config->cacheFolder() + QStringLiteral("/share")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
}

TEST_F(HostShare, APasswordGoesUnderTheCodeAndOnlyWithTheShareItWasGivenFor)
{
    // The password is ticked and typed before sharing; the share takes the password present when
    // it starts.
    box->passwordButton()->click();
    box->passwordField()->setText(QStringLiteral("4242"));
    shareFile(file(QStringLiteral("notes.txt"), "hello"));
    ASSERT_TRUE(share.isOn());
    EXPECT_EQ(config->qrPassword(), QStringLiteral("4242"));
    EXPECT_FALSE(box->passwordField()->isEnabled()) << "changed, it would not count until the next share";
    // Without the password the address answers the form, not the file.
    EXPECT_NE(download(share.address()), QByteArray("hello"));
}

TEST_F(HostShare, SharingIsRefusedWithAReasonAndNothingListens)
{
    // The chooser's rules, as for the other file.
    chosen = file(QStringLiteral("empty.pdf"), QByteArray());
    // The empty file is refused at choosing time, so no path is taken into the field.
    tab->hostSourceButton()->click();
    box->fileButton()->click();
    EXPECT_EQ(alerts, QStringList{alert("ShareFileEmpty", "文件内容不能为空")});
    EXPECT_EQ(box->pathField()->text(), QString());

    // No network to share on.
    alerts.clear();
    // An interface name that does not exist leaves the share nothing to listen on.
    config->globalData().setValue(QStringLiteral("HostShareInterface"), QStringLiteral("nosuch0"));
    shareFile(file(QStringLiteral("deck.pdf"), "x"));
    EXPECT_EQ(alerts, QStringList{alert("HostShareNoNetwork", "本机没有连接局域网，无法共享。")});
    EXPECT_FALSE(share.isOn());
    EXPECT_EQ(config->qrUrl(), QString());

    // A file gone since it was chosen.
    alerts.clear();
    config->globalData().setValue(QStringLiteral("HostShareInterface"), QStringLiteral("lo"));
    // The refused share still left deck.pdf as the chosen path, so deleting it leaves a choice
    // that points at a missing file.
    ASSERT_TRUE(QFile::remove(config->qrHostPath()));
    // Only share is pressed, without re-choosing, so only the existence check at share time can
    // refuse.
    box->shareButton()->click();
    EXPECT_EQ(alerts, QStringList{alert("ShareFileNotExist", "共享文件不存在")});
    EXPECT_FALSE(share.isOn());
}

TEST_F(HostShare, ChoosingAnotherFileEndsTheShareOfTheFirst)
{
    shareFile(file(QStringLiteral("a.txt"), "first"));
    ASSERT_TRUE(share.isOn());
    const QUrl first = share.address();
    // Picking b.txt while a.txt is served stops the running share, and its old address no longer
    // answers.
    chosen = file(QStringLiteral("b.txt"), "second");
    box->fileButton()->click();
    EXPECT_FALSE(share.isOn());
    EXPECT_EQ(download(first), QByteArray());
}

TEST_F(HostShare, ATickedPasswordBoxNeedsAPassword)
{
    // Ticked with the field left empty.
    box->passwordButton()->click();
    shareFile(file(QStringLiteral("notes.txt"), "hello"));
    EXPECT_EQ(alerts, QStringList{alert("HostSharePasswordEmpty", "请输入提取密码，或取消勾选。")});
    EXPECT_FALSE(share.isOn()) << "not shared without the password the user asked for";
}

TEST_F(HostShare, LeavingThisComputerAsTheSourceEndsItsShare)
{
    shareFile(file(QStringLiteral("a.txt"), "first"));
    ASSERT_TRUE(share.isOn());
    // Switching the page back to the local source stops the share.
    tab->sourceButton()->click();
    EXPECT_FALSE(share.isOn()) << "nothing would lead to it any more";
}

TEST_F(HostShare, AChosenLinkSharesTheFileItself)
{
    const QString target = file(QStringLiteral("deck.pdf"), "slides");
    const QString link = dir.filePath(QStringLiteral("latest.pdf"));
    // QFile::link makes a symbolic link, and the download must return the target's bytes.
    ASSERT_TRUE(QFile::link(target, link));
    shareFile(link);
    ASSERT_TRUE(alerts.isEmpty()) << alerts.join(QStringLiteral("; ")).toStdString();
    ASSERT_TRUE(share.isOn());
    EXPECT_EQ(download(share.address()), QByteArray("slides"));
}

TEST_F(HostShare, AnotherReceiversPageShowsTheFileThatIsShared)
{
    const QString first = file(QStringLiteral("a.txt"), "first");
    shareFile(first);
    ASSERT_TRUE(share.isOn());
    // A receiver of its own choices: this computer, another file.
    config->setDeviceId(QStringLiteral("4242"));
    config->setQrHostSource(true);
    const QString other = file(QStringLiteral("b.txt"), "second");
    config->setQrHostPath(other);
    tab->updateDevice();
    EXPECT_EQ(box->pathField()->text(), first) << "what is shared, while it is";
    chosen = other;
    box->fileButton()->click();
    EXPECT_FALSE(share.isOn()) << "choosing the receiver's file replaces the share";
}

} // namespace
