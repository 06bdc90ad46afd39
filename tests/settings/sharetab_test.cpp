// The share page, driven through its real widgets, with the share service
// played by an HTTPS server on 127.0.0.1.
#include "settings/settingsfixture.h"

#include "base/localizer.h"
#include "settings/recordinghost.h"
#include "settings/sharetabviewcontroller.h"
#include "share/shareclient.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "support/httpsrecorder.h"
#include "support/wait.h"

#include <sys/stat.h>

namespace {

const QByteArray kAnswer =
    QByteArrayLiteral(R"({"DownloadUrl":"https://s.example/d/9","SecurityCode":"5150","FileName":"deck.pdf","Expired":1765172800})");

QString alert(const char* key, const char* text)
{
    return localizedString("Warning", "警告") + u'|' + localizedString(key, text);
}

class ShareTab : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        build();
    }
    void build()
    {
        tab = std::make_unique<ShareTabViewController>(SettingsContext{hid.get(), config.get(), &host, &clock});
        tab->chooseFile = [this] { return chosen; };
        tab->showAlert = [this](const QString& message, const QString& text) { alerts.append(message + u'|' + text); };
        ShareClient::Configuration service;
        service.endpoint = server.url(QStringLiteral("/uld/"));
        service.key = config->shareKey();
        service.caCertificates = HttpsRecorder::certificateFile();
        tab->client().configure(service);
        tab->resize(700, 520);
        tab->show();
    }
    QString file(const QString& name, qint64 size)
    {
        const QString path = dir.filePath(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || !out.resize(size))
            return {};
        return path;
    }
    QString fifo(const QString& name)
    {
        const QString path = dir.filePath(name);
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
    }
    QString colorOf(QLabel* label) const { return label->styleSheet(); }
    // The body of every upload the service got.
    QByteArray uploaded() const
    {
        QByteArray bodies;
        for (const HttpsRecorder::Request& request : server.requests())
            if (request.method == "POST")
                bodies += request.body;
        return bodies;
    }

    HttpsRecorder server;
    RecordingHost host;
    std::unique_ptr<ShareTabViewController> tab;
    QString chosen;
    QStringList alerts;
};

TEST_F(ShareTab, TheFileChooserRefusesEmptyAndTooLargeFiles)
{
    const QString accepted = file(QStringLiteral("ok.pdf"), 10485759);
    const struct {
        QString path;
        QString alert;
        const char* logged;
    } cases[] = {
        {file(QStringLiteral("empty.pdf"), 0), alert("ShareFileEmpty", "文件内容不能为空"), "文件内容为空: "},
        {file(QStringLiteral("big.pdf"), 10485760), alert("ShareFileTooLarge", "文件太大"), "文件超过允许大小: "},
        // Only a regular file: a device or a pipe never ends or never starts.
        {QStringLiteral("/dev/zero"), alert("ShareFileMimeUnknow", "不支持的文件类型"), "不支持的文件类型: "},
        {fifo(QStringLiteral("pipe.pdf")), alert("ShareFileMimeUnknow", "不支持的文件类型"), "不支持的文件类型: "},
    };
    chosen = accepted;
    tab->localFileButton()->click();
    EXPECT_EQ(tab->localPathField()->text(), accepted) << "one byte under 10 MiB";
    EXPECT_EQ(config->qrLocalPath(), accepted);
    EXPECT_TRUE(alerts.isEmpty());
    for (const auto& c : cases) {
        alerts.clear();
        chosen = c.path;
        tab->localFileButton()->click();
        EXPECT_EQ(alerts, QStringList{c.alert});
        EXPECT_TRUE(log.lines().contains(QString::fromUtf8(c.logged) + c.path));
        EXPECT_EQ(tab->localPathField()->text(), accepted) << "the field keeps the earlier choice";
        EXPECT_EQ(config->qrLocalPath(), accepted);
    }
    chosen.clear();
    tab->localFileButton()->click();
    EXPECT_EQ(log.lines().last(), QStringLiteral("放弃分享文件"));
}

TEST_F(ShareTab, TheSourceSwitchShowsOneBoxAndRefreshesTheCode)
{
    ASSERT_TRUE(config->qrLocalSource());
    EXPECT_TRUE(tab->localBox()->isVisible());
    EXPECT_FALSE(tab->onlineBox()->isVisible());
    EXPECT_TRUE(colorOf(tab->localSourceLabel()).contains(u"#4EF5F3"));
    tab->sourceButton()->click();
    EXPECT_FALSE(config->qrLocalSource());
    EXPECT_FALSE(tab->localBox()->isVisible());
    EXPECT_TRUE(tab->onlineBox()->isVisible());
    EXPECT_TRUE(colorOf(tab->onlineSourceLabel()).contains(u"#4EF5F3"));
    EXPECT_TRUE(colorOf(tab->localSourceLabel()).contains(u"#AcAcAc"));
    EXPECT_EQ(log.lines().last(), QStringLiteral("分享: 在线资料"));
    ASSERT_EQ(host.qrCodes.size(), 1);
    EXPECT_FALSE(host.qrCodes[0].result);
    EXPECT_FALSE(host.qrCodes[0].immediately);

    // The typed address becomes the code, its password only when asked for.
    EXPECT_EQ(tab->cloudImageName(), QStringLiteral("ImgCloudNoFile"));
    tab->onlinePathField()->setText(QStringLiteral("https://slides.example/talk"));
    tab->onlinePasswordField()->setText(QStringLiteral("pw"));
    tab->onlineShareButton()->click();
    EXPECT_EQ(config->qrUrl(), QStringLiteral("https://slides.example/talk"));
    EXPECT_EQ(config->qrPassword(), QString()) << "password box off";
    EXPECT_EQ(tab->cloudImageName(), QStringLiteral("ImgCloudHaveFile"));
    EXPECT_TRUE(tab->cloudImage()->toolTip().endsWith(u"https://slides.example/talk"));
    tab->onlinePasswordButton()->click();
    EXPECT_TRUE(config->qrOnlinePasswordEnabled());
    EXPECT_EQ(config->qrPassword(), QStringLiteral("pw"));
    EXPECT_EQ(log.lines().last(), QStringLiteral("在线资料分享开启密码"));
    EXPECT_EQ(host.qrCodes.size(), 3);

    tab->sourceButton()->click();
    EXPECT_TRUE(config->qrLocalSource());
    EXPECT_EQ(log.lines().last(), QStringLiteral("分享: 本地文件"));
}

TEST_F(ShareTab, ModeItemOneStoresTwo)
{
    tab->modePopUp()->setCurrentIndex(1);
    emit tab->modePopUp()->activated(1);
    EXPECT_EQ(config->qrMode(), 2);
    EXPECT_EQ(log.lines().last(), QStringLiteral("二维码显示方式: ") + localizedString("QrShowCancel", "否"));
    emit tab->modePopUp()->activated(0);
    EXPECT_EQ(config->qrMode(), 0);
    config->setQrMode(1);
    tab->loadResource();
    EXPECT_EQ(tab->modePopUp()->currentIndex(), 1) << "any value but 0 hides";
}

TEST_F(ShareTab, ShowAtOnceNeedsSomethingShared)
{
    tab->localDispButton()->click();
    EXPECT_EQ(alerts, QStringList{localizedString("ShareWarning", "警告") + u'|' + localizedString("ShareFileFirst", "请先分享文件")});
    EXPECT_TRUE(host.qrCodes.isEmpty());
    config->setQrUrl(true, QStringLiteral("https://s.example/d/1"));
    tab->localDispButton()->click();
    ASSERT_EQ(host.qrCodes.size(), 1);
    EXPECT_TRUE(host.qrCodes[0].immediately);
}

TEST_F(ShareTab, AMissingFileIsRefusedAndEmptiesTheAddress)
{
    config->setQrUrl(true, QStringLiteral("https://s.example/d/old"));
    config->setQrLocalPath(dir.filePath(QStringLiteral("gone.pdf")));
    tab->loadResource();
    tab->localShareButton()->click();
    EXPECT_EQ(alerts, QStringList{alert("ShareFileNotExist", "共享文件不存在")});
    EXPECT_EQ(config->qrUrl(), QString());
    EXPECT_TRUE(tab->localShareButton()->isEnabled());
    EXPECT_EQ(tab->localShareButton()->text(), localizedString("ButtonLocalFileShare", "分享"));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ShareTab, ASharedFileReachesTheCoreAndTheButtonSaysSo)
{
    server.setAnswer([](const HttpsRecorder::Request& request) {
        return request.method == "GET" ? HttpsRecorder::Answer{404, {}} : HttpsRecorder::Answer{200, kAnswer};
    });
    chosen = file(QStringLiteral("deck.pdf"), 4096);
    tab->localFileButton()->click();
    tab->localPasswordButton()->click();
    tab->localShareButton()->click();
    EXPECT_FALSE(tab->localShareButton()->isEnabled()) << "until the share ends";
    ASSERT_TRUE(waitUntil([&] { return !host.qrCodes.isEmpty(); }));
    ASSERT_TRUE(host.qrCodes[0].result);
    EXPECT_EQ(host.qrCodes[0].result->downloadUrl, QStringLiteral("https://s.example/d/9"));
    EXPECT_FALSE(host.qrCodes[0].immediately);
    EXPECT_TRUE(tab->localShareButton()->isEnabled());
    EXPECT_EQ(tab->localShareButton()->text(), localizedString("ShareFileDone", "已分享/重新分享"));
    ASSERT_EQ(server.requests().size(), 2);
    const QByteArray query = QByteArray::fromBase64(server.requests()[1].headers.value("authorization")).mid(20);
    EXPECT_TRUE(query.contains("&s=1&n=deck.pdf&")) << "the security code was asked for";
    EXPECT_TRUE(query.contains("&e=172800&"));
    EXPECT_TRUE(query.contains("&d=" + hid->getDeviceId().toUtf8() + "&"));
}

TEST_F(ShareTab, AFailedUploadAlertsAndResets)
{
    server.setAnswer([](const HttpsRecorder::Request&) { return HttpsRecorder::Answer{500, {}}; });
    config->setQrUrl(true, QStringLiteral("https://s.example/d/old"));
    chosen = file(QStringLiteral("deck.pdf"), 64);
    tab->localFileButton()->click();
    tab->localShareButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
    EXPECT_EQ(alerts, QStringList{alert("ShareFileError", "文件分享错误")});
    EXPECT_TRUE(log.lines().contains(QStringLiteral("上传文件失败")));
    EXPECT_EQ(config->qrUrl(), QString());
    EXPECT_TRUE(tab->localShareButton()->isEnabled());
    EXPECT_EQ(tab->localShareButton()->text(), localizedString("ButtonLocalFileShare", "分享"));
    EXPECT_EQ(config->qrLocalPath(), chosen) << "the chosen file stays";
}

TEST_F(ShareTab, SyncTakesTheServicesShareOverAndKeepsAFullPathOfTheSameName)
{
    const QString full = file(QStringLiteral("deck.pdf"), 64);
    config->setQrLocalPath(full);
    tab->loadResource();
    UploadResponse answer;
    answer.downloadUrl = QStringLiteral("https://s.example/d/9");
    answer.fileName = QStringLiteral("deck.pdf");
    emit tab->client().synced(answer);
    ASSERT_EQ(host.qrCodes.size(), 1);
    EXPECT_EQ(config->qrLocalPath(), full);
    EXPECT_EQ(tab->localShareButton()->text(), localizedString("ShareFileDone", "已分享/重新分享"));

    answer.fileName = QStringLiteral("other.pptx");
    emit tab->client().synced(answer);
    EXPECT_EQ(tab->localPathField()->text(), QStringLiteral("other.pptx")) << "the service's name is shown";
    EXPECT_EQ(config->qrLocalPath(), full) << "but is no path of this computer";

    emit tab->client().synced(UploadResponse{});
    EXPECT_EQ(host.qrCodes.size(), 2) << "no address, nothing handed on";
}

TEST_F(ShareTab, TheSyncRequestIsSignedForNoFile)
{
    server.setAnswer([](const HttpsRecorder::Request&) { return HttpsRecorder::Answer{200, kAnswer}; });
    tab->qrSync();
    ASSERT_TRUE(waitUntil([&] { return !host.qrCodes.isEmpty(); }));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, "GET");
    const QByteArray query = QByteArray::fromBase64(server.requests()[0].headers.value("authorization")).mid(20);
    EXPECT_TRUE(query.contains("&s=0&n=&h=0&i=0&")) << query.toStdString();
    EXPECT_TRUE(query.contains("&e=300&"));
    EXPECT_TRUE(query.endsWith("&c=0"));
}

// The service's answer to a sync names a file; that name is shown, never
// taken for a path of this computer, so the next share cannot send it.
TEST_F(ShareTab, ASyncAnswerNeverChoosesTheFileToUpload)
{
    QDir(dir.path()).mkdir(QStringLiteral("private"));
    QDir(dir.path()).mkdir(QStringLiteral("work"));
    const QByteArray secret = QByteArrayLiteral("-----BEGIN OPENSSH PRIVATE KEY-----");
    for (const QString& name : {QStringLiteral("private/id_rsa"), QStringLiteral("work/.netrc")}) {
        QFile out(dir.filePath(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(secret);
    }
    const QString workingFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.filePath(QStringLiteral("work"))));
    const QString own = file(QStringLiteral("deck.pdf"), 64);
    const QString names[] = {dir.filePath(QStringLiteral("private/id_rsa")), QStringLiteral("../private/id_rsa"),
                             QStringLiteral(".netrc")};
    for (const QString& name : names) {
        for (const QString& saved : {own, QString()}) {
            SCOPED_TRACE(name.toStdString() + (saved.isEmpty() ? " with nothing chosen" : " with a file chosen"));
            config->setQrLocalPath(saved);
            tab->updateDevice();
            server.setAnswer([&](const HttpsRecorder::Request&) {
                return HttpsRecorder::Answer{200, R"({"DownloadUrl":"https://s.example/d/9","FileName":")"
                                                      + name.toUtf8() + R"("})"};
            });
            const qsizetype shared = host.qrCodes.size();
            tab->qrSync();
            ASSERT_TRUE(waitUntil([&] { return host.qrCodes.size() > shared; }));
            EXPECT_EQ(tab->localPathField()->text(), name);
            EXPECT_EQ(config->qrLocalPath(), saved);

            server.setAnswer([](const HttpsRecorder::Request& request) {
                return request.method == "GET" ? HttpsRecorder::Answer{404, {}} : HttpsRecorder::Answer{200, kAnswer};
            });
            alerts.clear();
            tab->localShareButton()->click();
            ASSERT_TRUE(waitUntil([&] { return tab->localShareButton()->isEnabled(); }));
            EXPECT_FALSE(uploaded().contains(secret));
        }
    }
    QDir::setCurrent(workingFolder);
}

// A path read back from the settings is shared only while it passes what the
// file chooser asks: an absolute path to a regular file, neither empty nor too
// large; whatever it is, the page keeps answering.
TEST_F(ShareTab, ASavedPathIsSharedOnlyWhileItPassesTheChoosersRules)
{
    const QString workingFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    file(QStringLiteral(".netrc"), 64);
    QDir(dir.path()).mkdir(QStringLiteral("folder.pdf"));
    const struct {
        QString path;
        QString alert;
    } cases[] = {
        {QStringLiteral(".netrc"), alert("ShareFileNotExist", "共享文件不存在")},
        {dir.filePath(QStringLiteral("gone.pdf")), alert("ShareFileNotExist", "共享文件不存在")},
        {file(QStringLiteral("grown.pdf"), 10485760), alert("ShareFileTooLarge", "文件太大")},
        {file(QStringLiteral("emptied.pdf"), 0), alert("ShareFileEmpty", "文件内容不能为空")},
        {dir.filePath(QStringLiteral("folder.pdf")), alert("ShareFileMimeUnknow", "不支持的文件类型")},
        {fifo(QStringLiteral("pipe.pdf")), alert("ShareFileMimeUnknow", "不支持的文件类型")},
        {QStringLiteral("/dev/zero"), alert("ShareFileMimeUnknow", "不支持的文件类型")},
    };
    server.setAnswer([](const HttpsRecorder::Request&) { return HttpsRecorder::Answer{200, kAnswer}; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_FALSE(c.path.isEmpty());
        config->setQrUrl(true, QStringLiteral("https://s.example/d/old"));
        config->setQrLocalPath(c.path);
        tab->loadResource();
        alerts.clear();
        tab->localShareButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
        EXPECT_EQ(alerts, QStringList{c.alert});
        EXPECT_TRUE(tab->localShareButton()->isEnabled());
        EXPECT_EQ(tab->localShareButton()->text(), localizedString("ButtonLocalFileShare", "分享"));
        EXPECT_EQ(config->qrUrl(), QString());
    }
    EXPECT_TRUE(server.requests().isEmpty());
    QDir::setCurrent(workingFolder);
}

// A file name is outside text too: the log gets it escaped.
TEST_F(ShareTab, AFileNameCannotForgeALogLine)
{
    chosen = file(QStringLiteral("a\n2026-12-13 10:00:00 上传文件失败.pdf"), 64);
    ASSERT_FALSE(chosen.isEmpty());
    tab->localFileButton()->click();
    chosen = file(QStringLiteral("b\r\n.pdf"), 0);
    tab->localFileButton()->click();
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(u'\n') || line.contains(u'\r')) << line.toStdString();
    EXPECT_TRUE(log.lines().contains(QStringLiteral("选择分享文件：") + dir.filePath(QStringLiteral("a\\n2026-12-13 10:00:00 上传文件失败.pdf"))));
}

} // namespace
