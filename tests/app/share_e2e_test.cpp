// Sharing from end to end inside the application: a file chosen on the share
// page of the settings window goes to an HTTPS share service on 127.0.0.1,
// and the black screen that "show now" opens carries a QR code that decodes
// to the address the service gave.
#include "app/appfixture.h"

#include "base/localizer.h"
#include "config/settingsdomain.h"
#include "scenes/blackscreenview.h"
#include "scenes/sceneviewcontroller.h"
#include "scenes/scenewindowcontroller.h"
#include "scenes/virtualscene.h"
#include "settings/settingviewcontroller.h"
#include "settings/hostsharebox.h"
#include "settings/settingwindowcontroller.h"
#include "settings/sharetabviewcontroller.h"
#include "share/localshare.h"
#include "share/shareclient.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>

#include "scenes/qrdecode.h"
#include "support/httpsrecorder.h"
#include "support/wait.h"

namespace {

QImage render(QWidget* view)
{
    QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

class ShareEndToEnd : public AppTest {
protected:
    // The settings window's share page, shown.
    ShareTabViewController* sharePage()
    {
        SettingViewController* settings = app->settingWindow()->contentViewController();
        settings->tabButtonClick(SettingViewController::ShareTab);
        return dynamic_cast<ShareTabViewController*>(settings->page(SettingViewController::ShareTab));
    }
};

TEST_F(ShareEndToEnd, AChosenFileIsSharedAndItsCodeShownOnTheBlackScreen)
{
    HttpsRecorder service;
    ASSERT_TRUE(service.isListening());
    const QString address = service.url(QStringLiteral("/d/f81c2a")).toString();
    service.setAnswer([&](const HttpsRecorder::Request& request) {
        if (request.method == "GET")
            return HttpsRecorder::Answer{404, {}};
        const bool complete = request.body.contains("filename=handout.pdf\r\n") && request.body.endsWith("--");
        return complete ? HttpsRecorder::Answer{200, R"({"DownloadUrl":")" + address.toUtf8()
                                                          + R"(","SecurityCode":"73","Expired":1765172800})"}
                        : HttpsRecorder::Answer{400, {}};
    });

    launch();
    attach();
    powerOn();
    ShareTabViewController* page = sharePage();
    ASSERT_NE(page, nullptr);
    ShareClient::Configuration configuration = page->client().configuration();
    configuration.endpoint = service.url(QStringLiteral("/uld/"));
    configuration.caCertificates = HttpsRecorder::certificateFile();
    page->client().configure(configuration);

    const QString path = dir.filePath(QStringLiteral("handout.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 handout");
    file.close();
    page->chooseFile = [&] { return path; };
    page->showAlert = [](const QString& message, const QString& text) {
        ADD_FAILURE() << message.toStdString() << ": " << text.toStdString();
    };

    page->localFileButton()->click();
    page->localShareButton()->click();
    ASSERT_TRUE(waitUntil([&] { return page->localShareButton()->isEnabled(); }));
    EXPECT_EQ(config->getQrUrl(true), address);
    EXPECT_EQ(service.requests().size(), 2);

    page->localDispButton()->click();
    ASSERT_TRUE(app->blackScreenEnabled());
    BlackScreenView* black = app->virtualScene()->sceneWindows().first()->viewController()->blackScreenView();
    EXPECT_EQ(decodeQrCodes(render(black)), QStringList{address});
}

// The service answers the sync of a newly identified receiver with the name
// of a private file of this computer: the page shows that name, but the
// next share neither uploads that file nor anything the service named.
TEST_F(ShareEndToEnd, TheServiceCannotChooseTheFileThatIsUploaded)
{
    const QByteArray secret = QByteArrayLiteral("-----BEGIN OPENSSH PRIVATE KEY-----");
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("home/.ssh")));
    const QString key = dir.filePath(QStringLiteral("home/.ssh/id_rsa"));
    QFile keyFile(key);
    ASSERT_TRUE(keyFile.open(QIODevice::WriteOnly));
    keyFile.write(secret);
    keyFile.close();

    HttpsRecorder service;
    ASSERT_TRUE(service.isListening());
    const QByteArray address = service.url(QStringLiteral("/d/5e")).toEncoded();
    service.setAnswer([&](const HttpsRecorder::Request& request) {
        const bool sync = QByteArray::fromBase64(request.headers.value("authorization")).contains("&n=&");
        if (request.method == "GET" && !sync)
            return HttpsRecorder::Answer{404, {}};
        return HttpsRecorder::Answer{200, R"({"DownloadUrl":")" + address + R"(","FileName":")" + key.toUtf8()
                                              + R"(","Expired":1765172800})"};
    });

    launch();
    attach();
    ShareTabViewController* page = sharePage();
    ASSERT_NE(page, nullptr);
    ShareClient::Configuration configuration = page->client().configuration();
    configuration.endpoint = service.url(QStringLiteral("/uld/"));
    configuration.caCertificates = HttpsRecorder::certificateFile();
    page->client().configure(configuration);
    QStringList alerts;
    page->showAlert = [&](const QString&, const QString& text) { alerts.append(text); };

    powerOn(); // identified: the page asks the service
    ASSERT_TRUE(waitUntil([&] { return config->getQrUrl(true) == QString::fromUtf8(address); }));
    EXPECT_EQ(page->localPathField()->text(), key) << "shown as the service's name";
    EXPECT_EQ(config->qrLocalPath(), QString());

    page->localShareButton()->click();
    ASSERT_TRUE(waitUntil([&] { return page->localShareButton()->isEnabled(); }));
    EXPECT_EQ(alerts, QStringList{localizedString("ShareFileNotExist", "共享文件不存在")});
    for (const HttpsRecorder::Request& request : service.requests())
        EXPECT_EQ(request.method, "GET") << "nothing uploaded";
}

// The third source: this computer serves the file itself, and the code on
// the black screen leads there (the loopback standing in for the network).
TEST_F(ShareEndToEnd, AFileSharedFromThisComputerIsReachedThroughTheCodeOnTheBlackScreen)
{
    config->globalData().setValue(QStringLiteral("HostShareInterface"), QStringLiteral("lo"));
    launch();
    attach();
    powerOn();
    ShareTabViewController* page = sharePage();
    ASSERT_NE(page, nullptr);
    const QByteArray content = QByteArray("handout ").repeated(5000);
    const QString path = dir.filePath(QStringLiteral("handout.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    page->chooseFile = [&] { return path; };
    page->showAlert = [](const QString& message, const QString& text) {
        ADD_FAILURE() << message.toStdString() << ": " << text.toStdString();
    };

    page->hostSourceButton()->click();
    page->hostBox()->fileButton()->click();
    page->hostBox()->shareButton()->click();
    ASSERT_TRUE(app->hostShare().isOn());
    page->hostBox()->dispButton()->click();
    ASSERT_TRUE(app->blackScreenEnabled());
    BlackScreenView* black = app->virtualScene()->sceneWindows().first()->viewController()->blackScreenView();
    const QStringList codes = decodeQrCodes(render(black));
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(QUrl(codes.first()), app->hostShare().address());

    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(codes.first()))));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, 10000));
    EXPECT_EQ(reply->readAll(), content);

    // However the share ends, even by itself, the code no longer leads there.
    black->takeInvalidated();
    app->hostShare().stop(LocalShareEnd::TimeLimit);
    EXPECT_FALSE(black->takeInvalidated().isEmpty()) << "the code's place is painted again";
    EXPECT_EQ(config->qrUrl(), QString());
    ASSERT_TRUE(app->blackScreenEnabled());
    EXPECT_EQ(decodeQrCodes(render(black)), QStringList()) << "the black screen shows the code no more";
}

} // namespace
