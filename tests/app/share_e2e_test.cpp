// Sharing from end to end inside the application: a file chosen on the share
// page of the settings window goes to an HTTPS share service on 127.0.0.1,
// and the black screen that "show now" opens carries a QR code that decodes
// to the address the service gave.
#include "app/appfixture.h"

#include "scenes/blackscreenview.h"
#include "scenes/sceneviewcontroller.h"
#include "scenes/scenewindowcontroller.h"
#include "scenes/virtualscene.h"
#include "settings/settingviewcontroller.h"
#include "settings/settingwindowcontroller.h"
#include "settings/sharetabviewcontroller.h"
#include "share/shareclient.h"

#include <QFile>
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

class ShareEndToEnd : public AppTest {};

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
    SettingViewController* settings = app->settingWindow()->contentViewController();
    settings->tabButtonClick(SettingViewController::ShareTab);
    auto* page = dynamic_cast<ShareTabViewController*>(settings->page(SettingViewController::ShareTab));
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

} // namespace
