#include "localconfigfixture.h"

#include "support/httpserver.h"
#include "support/qtprinters.h"
#include "support/wait.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace {

QImage pattern(QColor color)
{
    QImage image(24, 16, QImage::Format_ARGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.fillRect(0, 0, 8, 8, Qt::black);
    return image;
}

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool samePixels(const QImage& a, const QImage& b)
{
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

class LogoTest : public LocalConfigTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        server.setRoute("/red.png", {200, png(red), "image/png", 0});
        server.setRoute("/blue.png", {200, png(blue), "image/png", 0});
        server.setRoute("/slow.png", {200, png(red), "image/png", 400});
        server.setRoute("/text", {200, "<html>not a picture</html>", "text/html", 0});
    }
    QString address(const QString& path) const { return server.url(path).toString(); }

    // Waits for the download to settle; answers how many times the image changed.
    int settle(LocalConfig& config, int expectedChanges)
    {
        int changes = 0;
        const auto connection =
            QObject::connect(&config, &LocalConfig::qrLogoImageChanged, [&changes] { ++changes; });
        waitUntil([&] { return changes >= expectedChanges; }, 3000);
        waitUntil([] { return false; }, 100); // nothing more should arrive
        QObject::disconnect(connection);
        return changes;
    }

    HttpServer server;
    const QImage red = pattern(Qt::red);
    const QImage blue = pattern(Qt::blue);
};

TEST_F(LogoTest, ASetLogoIsDownloadedInTheBackgroundHeldAndCachedAsTiff)
{
    auto config = makeConfig();
    config->setQrLogo(address("/slow.png"));
    // setQrLogo did not wait for the server.
    EXPECT_TRUE(config->qrLogoImage().isNull());
    EXPECT_EQ(settle(*config, 1), 1);

    EXPECT_TRUE(samePixels(config->qrLogoImage(), red));
    EXPECT_EQ(config->qrLogoFilePath(), cacheFolder() + "/qrLogo.tiff");
    QImageReader reader(config->qrLogoFilePath());
    EXPECT_EQ(reader.format(), "tiff");
    EXPECT_TRUE(samePixels(reader.read(), red));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();

    // After a restart the file answers without asking the server again.
    config.reset();
    auto restarted = makeConfig();
    EXPECT_EQ(restarted->qrLogo(), address("/slow.png"));
    EXPECT_TRUE(samePixels(restarted->qrLogoImage(), red));
    EXPECT_EQ(server.requests("/slow.png"), 1);
}

TEST_F(LogoTest, AMissingFileIsFetchedFromTheStoredAddress)
{
    auto config = makeConfig();
    config->deviceData().setValue("QrLogo", address("/blue.png"));
    EXPECT_TRUE(config->qrLogoImage().isNull());
    EXPECT_TRUE(config->qrLogoImage().isNull()) << "still on its way";
    EXPECT_EQ(settle(*config, 1), 1);
    EXPECT_TRUE(samePixels(config->qrLogoImage(), blue));
    EXPECT_TRUE(QFile::exists(config->qrLogoFilePath()));
    EXPECT_EQ(server.requests("/blue.png"), 1);
}

TEST_F(LogoTest, AFailedDownloadHoldsNothingWritesNothingAndIsNotRetriedInALoop)
{
    struct Case {
        const char* path;
        const char* reasonPart;
    };
    const Case cases[] = {{"/missing.png", "not found"}, {"/text", "is not an image"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        log.clear();
        auto config = makeConfig();
        config->setQrLogo(address(c.path));
        settle(*config, 0);
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(config->qrLogoImage().isNull());
        settle(*config, 0);
        EXPECT_FALSE(QFile::exists(config->qrLogoFilePath()));
        EXPECT_EQ(server.requests(c.path), 1);
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().startsWith("保存二维码Logo到本地错误: ")) << log.lines().first().toStdString();
        EXPECT_TRUE(log.lines().first().contains(c.reasonPart, Qt::CaseInsensitive)) << log.lines().first().toStdString();
    }
}

TEST_F(LogoTest, ANewAddressReplacesTheOldLogoAndALateAnswerIsIgnored)
{
    auto config = makeConfig();
    config->setQrLogo(address("/blue.png"));
    settle(*config, 1);
    ASSERT_TRUE(samePixels(config->qrLogoImage(), blue));

    // The old picture must not stand in for the new share while it downloads.
    config->setQrLogo(address("/slow.png"));
    EXPECT_TRUE(config->qrLogoImage().isNull());
    EXPECT_FALSE(QFile::exists(config->qrLogoFilePath()));
    // Replaced again before the slow answer came.
    config->setQrLogo(address("/blue.png"));
    waitUntil([] { return false; }, 700);
    EXPECT_TRUE(samePixels(config->qrLogoImage(), blue));
    QImageReader reader(config->qrLogoFilePath());
    EXPECT_TRUE(samePixels(reader.read(), blue));
}

TEST_F(LogoTest, AnEmptyAddressDeletesTheFileAndTheImage)
{
    auto config = makeConfig();
    config->setQrLogo(address("/red.png"));
    settle(*config, 1);
    ASSERT_TRUE(QFile::exists(config->qrLogoFilePath()));
    config->setQrLogo(QString());
    EXPECT_FALSE(QFile::exists(config->qrLogoFilePath()));
    EXPECT_TRUE(config->qrLogoImage().isNull());
    EXPECT_EQ(config->qrLogo(), "");
    EXPECT_EQ(config->deviceData().stringValue("QrLogo"), "");
}

TEST_F(LogoTest, ACorruptCachedFileIsLoggedAndFetchedAgain)
{
    auto config = makeConfig();
    config->deviceData().setValue("QrLogo", address("/red.png"));
    QDir().mkpath(cacheFolder());
    QFile file(config->qrLogoFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("II*\0garbage", 11);
    file.close();
    QFile source(config->qrLogoFilePath() + ".source");
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(address("/red.png").toUtf8());
    source.close();

    EXPECT_TRUE(config->qrLogoImage().isNull());
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(log.lines().first().startsWith("读取二维码Logo错误: "));
    settle(*config, 1);
    EXPECT_TRUE(samePixels(config->qrLogoImage(), red));
}

TEST_F(LogoTest, OnlyWebAddressesAreFetched)
{
    auto config = makeConfig();
    for (const char* refused : {"file:///etc/hostname", "qrc:/l10n/en.lproj/Localizable.strings", "data:,abc"}) {
        log.clear();
        config->setQrLogo(QString::fromLatin1(refused));
        settle(*config, 0);
        EXPECT_TRUE(config->qrLogoImage().isNull()) << refused;
        EXPECT_EQ(log.lines().size(), 1) << refused;
    }
}

TEST_F(LogoTest, ADeviceSwitchDropsTheHeldImage)
{
    auto config = makeConfig();
    config->setQrLogo(address("/red.png"));
    settle(*config, 1);
    config->setDeviceId(QStringLiteral("5"));
    EXPECT_EQ(config->qrLogo(), "");
    EXPECT_TRUE(config->qrLogoImage().isNull());
}

TEST_F(LogoTest, EachReceiverShowsItsOwnLogoAlsoAfterARestart)
{
    auto config = makeConfig();
    config->setQrLogo(address("/red.png"));
    settle(*config, 1);
    ASSERT_TRUE(samePixels(config->qrLogoImage(), red));

    // Receiver 5 has shared another file, with another logo.
    config->setDeviceId(QStringLiteral("5"));
    config->deviceData().setValue("QrLogo", address("/blue.png"));
    EXPECT_TRUE(config->qrLogoImage().isNull()) << "not receiver 0's picture";
    settle(*config, 1);
    EXPECT_TRUE(samePixels(config->qrLogoImage(), blue));

    config.reset();
    auto restarted = makeConfig();
    EXPECT_TRUE(samePixels(restarted->qrLogoImage(), blue)) << "the file is receiver 5's";
    EXPECT_EQ(server.requests("/blue.png"), 1);

    // Back to receiver 0: the file on disk is 5's and is not believed.
    restarted->setDeviceId(QStringLiteral("0"));
    EXPECT_TRUE(restarted->qrLogoImage().isNull());
    settle(*restarted, 1);
    EXPECT_TRUE(samePixels(restarted->qrLogoImage(), red));
    EXPECT_EQ(server.requests("/red.png"), 2);
}

} // namespace
