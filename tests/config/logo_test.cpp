/*
 * Tests the QR logo that LocalConfig downloads in the background from the stored address, holds in
 * memory and caches as a TIFF in the cache folder. Each test drives one config from the fixture
 * through setQrLogo, deviceData or setDeviceId, then waits with settle for qrLogoImageChanged
 * signals. It checks the held image, the cache file, the log and how often the local HttpServer
 * was asked. The server's request counts run on across a test, so checks compare against counts
 * read earlier. returnsInTime guards the start-up reads against cache paths that would block.
 */
#include "localconfigfixture.h"

#include "config/qrlogocache.h"

#include "support/httpserver.h"
#include "support/qtprinters.h"
#include "support/wait.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The 8 by 8 black square in one corner keeps the picture from being a single colour, so a loss of
// size or orientation breaks samePixels.
QImage pattern(QColor color)
{
    QImage image(24, 16, QImage::Format_ARGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.fillRect(0, 0, 8, 8, Qt::black);
    return image;
}

// The server routes answer with these in-memory PNG bytes.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A TIFF read back may come in another pixel format; converting both sides to one format leaves
// only size and pixels to compare.
bool samePixels(const QImage& a, const QImage& b)
{
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // True only when the whole array reached the file, so a short write fails the case setup.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool writeTiff(const QString& path, const QImage& image)
{
    QImageWriter writer(path, "tiff");
    return writer.write(image);
}

// Mode 0600; fails when anything already stands at the path, which the cases rely on by clearing
// the folders first.
bool makeFifo(const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }

// Runs `load` and answers whether it returned within a generous time. A load
// stuck opening one of `pipes` is then let go by opening the pipe for writing,
// so that a hang fails the test instead of blocking it for ever.
bool returnsInTime(const std::function<void()>& load, const QStringList& pipes)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool stuck = false;
    // The watchdog waits up to 30 seconds for the load to finish and returns at once when it does.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (finished.wait_for(lock, std::chrono::seconds(30), [&] { return done; }))
            return;
        // Read by the caller only after join, so this write needs no further guarding.
        stuck = true;
        while (!done) {
            for (const QString& pipe : pipes) {
                // A non-blocking open for writing succeeds only while a reader waits on the pipe,
                // and lets that reader's open return; with no reader it fails and nothing changes.
                const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0)
                    ::close(fd);
            }
            // Tries again every 100 ms, because the load may reach another pipe after the first
            // one is let go.
            finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; });
        }
    });
    load();
    {
        // done is set under the mutex so the watchdog's predicate cannot miss it between its check
        // and its wait.
        const std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    return !stuck;
}

class LogoTest : public LocalConfigTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        // Each route holds status, body, content type and a last number; /slow.png serves the same
        // red picture as /red.png and is used where an answer must come late.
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
        // Counts every change signal; with expectedChanges 0 the first wait returns at once and
        // only the quiet period below runs.
        const auto connection =
            QObject::connect(&config, &LocalConfig::qrLogoImageChanged, [&changes] { ++changes; });
        waitUntil([&] { return changes >= expectedChanges; }, 3000);
        // A further 100 ms lets an unwanted extra signal arrive and be counted, so callers can
        // expect an exact number.
        waitUntil([] { return false; }, 100); // nothing more should arrive
        // The lambda holds a reference to a local; without disconnecting, a later signal would
        // write to a dead stack variable.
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
    // Exactly one change: the image is set once when the download ends.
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
    // Still one request after the restart, so the cached file was read instead of fetching again.
    EXPECT_EQ(server.requests("/slow.png"), 1);
}

TEST_F(LogoTest, AMissingFileIsFetchedFromTheStoredAddress)
{
    auto config = makeConfig();
    // Writing the address straight into deviceData skips setQrLogo, so the fetch can only start
    // from the first qrLogoImage read.
    config->deviceData().setValue("QrLogo", address("/blue.png"));
    EXPECT_TRUE(config->qrLogoImage().isNull());
    // The second read while the fetch is running must not start another one; the single request
    // below shows that.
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
    // One address the server has no route for and one that answers HTML instead of an image.
    const Case cases[] = {{"/missing.png", "not found"}, {"/text", "is not an image"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        log.clear();
        auto config = makeConfig();
        config->setQrLogo(address(c.path));
        settle(*config, 0);
        // Repeated reads after a failure must neither start new downloads nor hold an image.
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(config->qrLogoImage().isNull());
        settle(*config, 0);
        EXPECT_FALSE(QFile::exists(config->qrLogoFilePath()));
        EXPECT_EQ(server.requests(c.path), 1);
        // Exactly one log line per failure, with a fixed prefix and a reason naming the cause.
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
    // Changing the address clears the held image and the cache file at once, before the new
    // download finishes.
    EXPECT_TRUE(config->qrLogoImage().isNull());
    EXPECT_FALSE(QFile::exists(config->qrLogoFilePath()));
    // Replaced again before the slow answer came.
    config->setQrLogo(address("/blue.png"));
    // 700 ms outlasts the slow route, so a late red answer would have landed by now; blue in
    // memory and on disk shows it was dropped.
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
    // An empty address is stored as an empty string, not left at the old value.
    EXPECT_EQ(config->deviceData().stringValue("QrLogo"), "");
}

TEST_F(LogoTest, ACorruptCachedFileIsLoggedAndFetchedAgain)
{
    auto config = makeConfig();
    config->deviceData().setValue("QrLogo", address("/red.png"));
    QDir().mkpath(cacheFolder());
    QFile file(config->qrLogoFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Eleven bytes that do not decode as an image; the length is given because they hold a zero
    // byte.
    file.write("II*\0garbage", 11);
    file.close();
    // The .source file beside the image holds the address the image came from; matching it to the
    // stored address makes the cache look valid until decoding fails.
    QFile source(config->qrLogoFilePath() + ".source");
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(address("/red.png").toUtf8());
    source.close();

    EXPECT_TRUE(config->qrLogoImage().isNull());
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(log.lines().first().startsWith("读取二维码Logo错误: "));
    // After the logged read error the address is fetched again and the red picture replaces the
    // bad file.
    settle(*config, 1);
    EXPECT_TRUE(samePixels(config->qrLogoImage(), red));
}

TEST_F(LogoTest, OnlyRegularCachedFilesOfSaneSizeAreReadAndAnythingElseIsFetchedAgain)
{
    // The cache holds blue; the stored address answers red.
    const QString logo = address("/red.png");
    const QString tiff = cacheFolder() + "/qrLogo.tiff";
    const QString source = tiff + ".source";
    const QString outside = dir.path() + "/outside";
    const QString pipe = outside + "/pipe";
    const QString linked = outside + "/logo.tiff";
    const QByteArray logoSource = logo.toUtf8();
    // The address plus kMaxSourceBytes spaces passes the limit by exactly the address length.
    const QByteArray longSource = logoSource + QByteArray(QrLogoCache::kMaxSourceBytes, ' ');
    struct Case {
        const char* name;
        // Puts the files in place; answers what must still stand afterwards.
        std::function<QString()> make;
        const char* refusal; // part of the log line; null: the file is believed
    };
    // Every case but the last must be refused with a log line and fetched again; the link to a
    // regular file is followed and its blue picture believed.
    const Case cases[] = {
        {"a FIFO as the image",
         [&] { return makeFifo(tiff) && writeBytes(source, logoSource) ? QString() : "setup"; },
         "is not a regular file"},
        {"a FIFO as its source",
         [&] { return writeTiff(tiff, blue) && makeFifo(source) ? QString() : "setup"; },
         "is not a regular file"},
        {"a link to a FIFO",
         [&] { return makeFifo(pipe) && QFile::link(pipe, tiff) && writeBytes(source, logoSource) ? pipe : "setup"; },
         "is not a regular file"},
        {"a link to a device",
         [&] { return QFile::link("/dev/zero", tiff) && writeBytes(source, logoSource) ? QString() : "setup"; },
         "is not a regular file"},
        {"a folder",
         [&] { return QDir().mkpath(tiff) && writeBytes(source, logoSource) ? tiff : "setup"; },
         "is not a regular file"},
        {"an oversized image", // sparse: nothing of it is written to the disk
         [&] {
             QFile file(tiff);
             // resize extends the file past kMaxFileBytes without writing data, so the size check
             // alone must reject it.
             const bool made = writeTiff(tiff, blue) && file.resize(QrLogoCache::kMaxFileBytes + 1);
             return made && writeBytes(source, logoSource) ? QString() : "setup";
         },
         "is larger than"},
        {"an oversized source",
         [&] { return writeTiff(tiff, blue) && writeBytes(source, longSource) ? QString() : "setup"; },
         "is larger than"},
        {"a link to a regular file",
         [&] { return writeTiff(linked, blue) && QFile::link(linked, tiff) && writeBytes(source, logoSource) ? linked : "setup"; },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty folders so a FIFO, link or folder from the previous case
        // cannot collide with this one's setup.
        QDir(cacheFolder()).removeRecursively();
        QDir(outside).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(cacheFolder()) && QDir().mkpath(outside));
        const QString kept = c.make();
        ASSERT_NE(kept, "setup");
        log.clear();
        // Taken before the config exists, since earlier cases already asked for /red.png.
        const int fetched = server.requests("/red.png");
        auto config = makeConfig();
        config->deviceData().setValue("QrLogo", logo);

        QImage first;
        // Both cache paths are passed so the watchdog can free a read stuck opening either FIFO,
        // also one reached through a link.
        EXPECT_TRUE(returnsInTime([&] { first = config->qrLogoImage(); }, {tiff, source})) << "the start would hang";
        if (!c.refusal) {
            EXPECT_TRUE(samePixels(first, blue));
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
            EXPECT_EQ(server.requests("/red.png"), fetched);
        } else {
            EXPECT_TRUE(first.isNull());
            const QString line = log.lines().value(0);
            EXPECT_TRUE(line.startsWith("读取二维码Logo错误: ") && line.contains(c.refusal)) << line.toStdString();
            settle(*config, 1);
            EXPECT_TRUE(samePixels(config->qrLogoImage(), red));
            EXPECT_EQ(server.requests("/red.png"), fetched + 1);
        }
        // Refusing a file must not delete what a link points to, nor the folder standing in the
        // image's place.
        if (!kept.isEmpty()) {
            EXPECT_TRUE(QFileInfo(kept).exists()) << "what the cache points to is left alone";
        }
    }
}

TEST_F(LogoTest, AnImageTooLargeToBeReadBackIsShownButNotCached)
{
    // Small as a picture, larger than the cache reads as TIFF.
    QImage huge(3000, 3000, QImage::Format_ARGB32);
    huge.fill(QColor(255, 0, 0, 128));
    server.setRoute("/huge.png", {200, png(huge), "image/png", 0});
    auto config = makeConfig();
    config->setQrLogo(address("/huge.png"));
    // Decoding and encoding it takes a while under the sanitizers.
    ASSERT_TRUE(waitUntil([&] { return !config->qrLogoImage().isNull(); }, 30000));
    EXPECT_EQ(config->qrLogoImage().size(), huge.size());
    // The image is held and shown, yet no cache file is written and exactly one save error is
    // logged.
    EXPECT_FALSE(QFile::exists(config->qrLogoFilePath()));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith("保存二维码Logo到本地错误: ")) << log.lines().first().toStdString();
}

TEST_F(LogoTest, OnlyWebAddressesAreFetched)
{
    auto config = makeConfig();
    // File, resource and data addresses are each refused with one log line; the same config is
    // reused, so each refusal follows the last.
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
    // The address belongs to the receiver, so switching to receiver 5 leaves no address and no
    // image.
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
    // Receiver 0's red picture must not stand in for receiver 5 while its download runs.
    EXPECT_TRUE(config->qrLogoImage().isNull()) << "not receiver 0's picture";
    settle(*config, 1);
    EXPECT_TRUE(samePixels(config->qrLogoImage(), blue));

    config.reset();
    auto restarted = makeConfig();
    // The restart comes back as receiver 5 and reads its cached blue file without a request.
    EXPECT_TRUE(samePixels(restarted->qrLogoImage(), blue)) << "the file is receiver 5's";
    EXPECT_EQ(server.requests("/blue.png"), 1);

    // Back to receiver 0: the file on disk is 5's and is not believed.
    restarted->setDeviceId(QStringLiteral("0"));
    // The cache file's source is receiver 5's address, not receiver 0's, so it is not believed and
    // red is fetched once more.
    EXPECT_TRUE(restarted->qrLogoImage().isNull());
    settle(*restarted, 1);
    EXPECT_TRUE(samePixels(restarted->qrLogoImage(), red));
    EXPECT_EQ(server.requests("/red.png"), 2);
}

} // namespace
