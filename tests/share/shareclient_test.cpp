// The share client: digest, token, body, and the three requests against an
// HTTPS server on 127.0.0.1 that answers as each case tells it.
#include "share/shareclient.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <sys/stat.h>

#include "support/fakeclock.h"
#include "support/httpsrecorder.h"
#include "support/recordingsink.h"
#include "support/wait.h"

namespace {

// Tokens are signed with this key in the client configuration, and verifiedQuery checks the HMAC
// with the same key, so a token from a client configured with it passes the check.
const QByteArray kKey = QByteArrayLiteral("idj.pxqxf.thm.jeul");
// The fake service's answer. Tests compare the shared and synced payloads with its DownloadUrl and
// SecurityCode, and compare log lines with its address.
const QString kAnswer = QStringLiteral(R"({"DownloadUrl":"https://s.example/d/7","SecurityCode":"4411","Expired":1765172800})");

// Returns the path of the new file. If opening fails or fewer bytes than content.size() are
// written, it returns an empty string, which getHash turns into 0.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return {};
    return path;
}

// The query of a token, after checking its signature.
QByteArray verifiedQuery(const QByteArray& token)
{
    // A token is the base64 of a 20-byte HMAC-SHA1 followed by the query. Any decoding of 20 bytes
    // or fewer has no query, so it gives an empty result.
    const QByteArray raw = QByteArray::fromBase64(token);
    if (raw.size() <= 20)
        return {};
    const QByteArray query = raw.mid(20);
    // The first 20 bytes must equal the HMAC-SHA1 of the rest under kKey. On a mismatch the result
    // is empty, which the caller's isEmpty check catches.
    if (raw.left(20) != QMessageAuthenticationCode::hash(query, kKey, QCryptographicHash::Sha1))
        return {};
    return query;
}

// Splits on '&' and then at the first '=' of each pair. Latin-1 keeps percent escapes exactly as
// written. A repeated name keeps its last value, because insert replaces.
QHash<QString, QString> fields(const QByteArray& query)
{
    QHash<QString, QString> out;
    for (const QByteArray& pair : query.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        out.insert(QString::fromLatin1(pair.left(equals)), QString::fromLatin1(pair.mid(equals + 1)));
    }
    return out;
}

// The expected values are fixed numbers. Two receivers over the same content give different
// digests, so the receiver string takes part in the hash.
TEST(ShareDigestTest, IsTheFirstEightBytesOfTheMd5LittleEndian)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("a.txt"), "hello share\n");
    EXPECT_EQ(ShareClient::getHash(path, QStringLiteral("1234567")), 14302493326590399987ull);
    EXPECT_EQ(ShareClient::getHash(path, QStringLiteral("-5")), 4991593146536637149ull)
        << "another receiver, another digest";
    // Longer than one read.
    QByteArray big;
    // Byte i is (i*7+3) mod 251, so byte 0 is 3, byte 1 is 10 and byte 36 is 255. Over 40000 bytes
    // the digest must cover several reads.
    for (int i = 0; i < 40000; ++i)
        big.append(char((i * 7 + 3) % 251));
    EXPECT_EQ(ShareClient::getHash(writeFile(dir, QStringLiteral("big.bin"), big), QStringLiteral("0")),
              9285317093853518466ull);
    // A missing file and an empty path both give 0, the same value a refused file gives.
    EXPECT_EQ(ShareClient::getHash(dir.filePath(QStringLiteral("missing")), QStringLiteral("0")), 0u);
    EXPECT_EQ(ShareClient::getHash(QString(), QStringLiteral("0")), 0u);
}

// Only a regular file is read, and no further than the 10 MiB a share may
// have: a device that never ends, a pipe that never starts and a file too
// large for a share all give 0.
TEST(ShareDigestTest, IsZeroForAnythingButARegularFileWithinTheLimit)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    // A FIFO with no writer: opening it for reading would block. A 0 shows getHash refuses it by
    // type instead of reading it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QFile large(dir.filePath(QStringLiteral("large.bin")));
    // 10485760 bytes is 10 × 1024 × 1024, the first size that is refused.
    ASSERT_TRUE(large.open(QIODevice::WriteOnly) && large.resize(10485760));
    large.close();
    // /dev/zero never ends, and dir.path() is a directory. Each case must give 0.
    for (const QString& path : {QStringLiteral("/dev/zero"), pipe, large.fileName(), dir.path()})
        EXPECT_EQ(ShareClient::getHash(path, QStringLiteral("0")), 0u) << path.toStdString();
    // Shrinks the same file to 10485759 bytes by name, after it was closed.
    ASSERT_TRUE(large.resize(10485759));
    EXPECT_NE(ShareClient::getHash(large.fileName(), QStringLiteral("0")), 0u) << "one byte under the limit";
}

TEST(ShareTokenTest, LanguageTag)
{
    // Each case pairs a preferred-language list with the tag it must produce.
    const struct {
        QStringList preferred;
        const char* tag;
    } cases[] = {
        {{QStringLiteral("zh-Hans-CN")}, "zh-CN"}, {{QStringLiteral("zh-Hans")}, "zh-CN"},
        {{QStringLiteral("zh-CN"), QStringLiteral("en")}, "zh-CN"}, {{QStringLiteral("zh-TW")}, "en-US"},
        {{QStringLiteral("en-GB"), QStringLiteral("zh-CN")}, "en-US"}, {{}, "en-US"},
    };
    // In these cases a Chinese tag with the Hans script or the CN region gives zh-CN. zh-TW gives
    // en-US, and so does an empty list. Only the first entry counts: en-GB before zh-CN still
    // gives en-US.
    for (const auto& c : cases)
        EXPECT_EQ(ShareClient::languageTag(c.preferred), QLatin1String(c.tag)) << c.preferred.join(u',').toStdString();
}

TEST(ShareTokenTest, DecodesToTheSignedQueryWithEveryField)
{
    QTemporaryDir dir;
    // The name mixes non-ASCII characters, spaces and parentheses. The expected n field shows the
    // non-ASCII bytes and spaces escaped as %XX, while the parentheses and the dot stay literal.
    const QString path = writeFile(dir, QStringLiteral("讲稿 v2 (final).pdf"), QByteArray(300, 'p'));
    // A fixed clock makes the t field, and later the multipart boundary, predictable.
    FakeClock clock(QDateTime::fromSecsSinceEpoch(1765000000));
    ShareClient client(clock);
    ShareClient::Configuration configuration;
    configuration.endpoint = QUrl(QStringLiteral("https://s.example/uld/"));
    configuration.key = kKey;
    client.configure(configuration);
    // The receiver -42, hash 99, 0, lifetime 172800 and true reappear below as d=-42, h=99, i=0,
    // e=172800 and s=1.
    const QByteArray query = verifiedQuery(client.getAuthorization(path, QStringLiteral("-42"), 99, 0, 172800, true));
    ASSERT_FALSE(query.isEmpty()) << "signed with the key";
    // Every byte lies strictly between space and DEL, so no raw space or control byte enters the
    // header.
    for (char c : query)
        EXPECT_TRUE(c > 0x20 && c < 0x7f) << "printable ASCII";
    // Because the whole prefix is compared, the fields must come in the order v, d, s, n, h, i, t,
    // r.
    EXPECT_TRUE(query.startsWith("v=kv&d=-42&s=1&n=%E8%AE%B2%E7%A8%BF%20v2%20(final).pdf&h=99&i=0&t=1765000000&r="))
        << query.toStdString();
    const auto f = fields(query);
    // Eight names up to r, plus e, l and c, make 11 distinct fields.
    EXPECT_EQ(f.keys().size(), 11);
    // r never exceeds RAND_MAX.
    EXPECT_LE(f[QStringLiteral("r")].toULongLong(), quint64(RAND_MAX));
    EXPECT_EQ(f[QStringLiteral("e")], QStringLiteral("172800"));
    EXPECT_TRUE(f[QStringLiteral("l")] == u"zh-CN" || f[QStringLiteral("l")] == u"en-US");
    // c is the file's size in bytes, 300 here, and the endsWith check makes it the last field.
    EXPECT_EQ(f[QStringLiteral("c")], QStringLiteral("300"));
    EXPECT_TRUE(query.endsWith("&c=300"));

    // An empty path gives an empty n and c=0. The false flag gives s=0, so the last argument is
    // what sets s.
    const auto sync = fields(verifiedQuery(client.getAuthorization(QString(), QStringLiteral("7"), 0, 0, 300, false)));
    EXPECT_EQ(sync[QStringLiteral("n")], QString());
    EXPECT_EQ(sync[QStringLiteral("c")], QStringLiteral("0"));
    EXPECT_EQ(sync[QStringLiteral("e")], QStringLiteral("300"));
    EXPECT_EQ(sync[QStringLiteral("s")], QStringLiteral("0"));

    // A seeded generator: two tokens of the same second differ.
    EXPECT_NE(client.getAuthorization(path, QStringLiteral("1"), 1, 0, 300, false),
              client.getAuthorization(path, QStringLiteral("1"), 1, 0, 300, false));
}

TEST(ShareBodyTest, IsExactlyTheMultipartTheServiceReads)
{
    // The layout is "--boundary", CRLF-separated headers with an unquoted filename, a blank line,
    // the content, CRLF, then the closing boundary with a trailing "--" and no final CRLF.
    EXPECT_EQ(ShareClient::uploadBody("6935c2a0", QStringLiteral("talk notes.pdf"), QStringLiteral("application/pdf"), "%PDF"),
              QByteArray("--6935c2a0\r\n"
                         "Content-Disposition: form-data; name=file; filename=talk notes.pdf\r\n"
                         "Content-Type: application/pdf\r\n\r\n"
                         "%PDF\r\n--6935c2a0--"));
    // A name cannot end the header or start another.
    const QByteArray injected = ShareClient::uploadBody("b", QStringLiteral("a\r\nX-Evil: 1\"x.txt"), QStringLiteral("text/plain"), "");
    // CR, LF and the double quote each become '_', so "a\r\nX-Evil: 1\"x.txt" stays on one header
    // line as "a__X-Evil: 1_x.txt". Empty content leaves CRLF right after the blank line.
    EXPECT_TRUE(injected.contains("filename=a__X-Evil: 1_x.txt\r\nContent-Type: text/plain\r\n\r\n\r\n--b--"))
        << injected.toStdString();
}

TEST(ShareBodyTest, MimeTypeByExtensionAndProgress)
{
    QTemporaryDir dir;
    // The type comes from the extension: .pdf and .png map to their registered types.
    EXPECT_EQ(ShareClient::getMimeType(writeFile(dir, QStringLiteral("a.pdf"), "x")), QStringLiteral("application/pdf"));
    EXPECT_EQ(ShareClient::getMimeType(writeFile(dir, QStringLiteral("b.png"), "x")), QStringLiteral("image/png"));
    EXPECT_EQ(ShareClient::getMimeType(writeFile(dir, QStringLiteral("c.qqzzxx"), "%PDF-1.4")),
              QStringLiteral("application/octet-stream"))
        << "by the extension, not the content";
    // A missing file gives nullopt even though .pdf has a known type, so the file must exist
    // before its extension counts.
    EXPECT_EQ(ShareClient::getMimeType(dir.filePath(QStringLiteral("gone.pdf"))), std::nullopt);

    // 67 of 200 is 33.5 and gives 33, so the result is truncated. A zero total gives -1 and no
    // division.
    EXPECT_EQ(ShareClient::percent(67, 200), 33);
    EXPECT_EQ(ShareClient::percent(200, 200), 100);
    EXPECT_EQ(ShareClient::percent(5, 0), -1);
}

// A client of a test server whose certificate it trusts.
class ShareNetworkTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the server is listening and dir exists before
    // SetUp runs.
    void SetUp() override
    {
        ASSERT_TRUE(server.isListening());
        ASSERT_TRUE(dir.isValid());
        // The endpoint points at the test server under /uld/, and the CA file is the recorder's
        // own certificate. Tests below change configuration and call configure again for it to
        // take effect.
        configuration.endpoint = server.url(QStringLiteral("/uld/"));
        configuration.key = kKey;
        configuration.caCertificates = HttpsRecorder::certificateFile();
        client.configure(configuration);
        path = writeFile(dir, QStringLiteral("slides.pdf"), QByteArray(200, 's'));
        // Built once per test with receiver 77, the file's real digest and kFileLifetime. Tests
        // compare the authorization header the server saw with this token.
        token = client.getAuthorization(path, QStringLiteral("77"), ShareClient::getHash(path, QStringLiteral("77")), 0,
                                        ShareClient::kFileLifetime, false);
    }

    // Returns true once shared or uploadFailed has fired, and false on timeout. qrSync cases wait
    // on synced instead, since a sync does not end through these two spies.
    bool waitForEnd(int timeoutMs = 8000)
    {
        return waitUntil([&] { return !shared.isEmpty() || !failed.isEmpty(); }, timeoutMs);
    }

    // Order matters: client is built from clock, and the spies attach to client, so each must be
    // declared after what it uses.
    HttpsRecorder server;
    QTemporaryDir dir;
    FakeClock clock{QDateTime::fromSecsSinceEpoch(1765000000)};
    ShareClient client{clock};
    ShareClient::Configuration configuration;
    QString path;
    QByteArray token;
    QSignalSpy shared{&client, &ShareClient::shared};
    QSignalSpy failed{&client, &ShareClient::uploadFailed};
    // The first argument of uploadProgress is the percentage.
    QSignalSpy progress{&client, &ShareClient::uploadProgress};
    // Collects the lines the client logs. Tests look for exact lines or prefixes.
    RecordingSink log;
};

TEST_F(ShareNetworkTest, ACacheHitNeedsNoUpload)
{
    // Every request gets 200 with kAnswer, so the look-up GET alone completes the share.
    server.setAnswer([](const HttpsRecorder::Request&) { return HttpsRecorder::Answer{200, kAnswer.toUtf8()}; });
    client.cacheHit(path, token);
    ASSERT_TRUE(waitForEnd());
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared[0][0].value<UploadResponse>().downloadUrl, QStringLiteral("https://s.example/d/7"));
    // The second argument of shared is true when the address came from the look-up.
    EXPECT_TRUE(shared[0][1].toBool()) << "from the cache";
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].path, "/uld/");
    EXPECT_EQ(server.requests()[0].headers.value("authorization"), token) << "the token alone, no scheme word";
    // A look-up success logs a different prefix from an upload success.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("文件极速上传完成: https://s.example/d/7")));
}

TEST_F(ShareNetworkTest, ANotFoundStartsTheUploadWithTheSameToken)
{
    server.setAnswer([](const HttpsRecorder::Request& request) {
        // A 404 on the GET means the file is not cached, and the POST that follows gets 200.
        return request.method == "GET" ? HttpsRecorder::Answer{404, "no"} : HttpsRecorder::Answer{200, kAnswer.toUtf8()};
    });
    client.cacheHit(path, token);
    ASSERT_TRUE(waitForEnd());
    ASSERT_EQ(shared.size(), 1);
    EXPECT_FALSE(shared[0][1].toBool());
    EXPECT_EQ(shared[0][0].value<UploadResponse>().securityCode, QStringLiteral("4411"));
    // Exactly two requests, the look-up and then the upload, both carrying the same token.
    ASSERT_EQ(server.requests().size(), 2);
    const HttpsRecorder::Request& post = server.requests()[1];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.headers.value("authorization"), token);
    // The boundary is the clock's seconds in lowercase hex: 1765000000 gives "6933c340".
    const QByteArray boundary = QByteArray::number(1765000000, 16);
    EXPECT_EQ(post.headers.value("content-type"), "multipart/form-data; boundary=" + boundary);
    EXPECT_EQ(post.body, "--" + boundary + "\r\nContent-Disposition: form-data; name=file; filename=slides.pdf\r\n"
                             "Content-Type: application/pdf\r\n\r\n" + QByteArray(200, 's') + "\r\n--" + boundary + "--");
    EXPECT_TRUE(log.lines().contains(QStringLiteral("文件上传完成: https://s.example/d/7")));
    ASSERT_FALSE(progress.isEmpty());
    // The last value is 100. Consecutive values differ, so a repeated percentage is not emitted
    // twice.
    EXPECT_EQ(progress.last()[0].toInt(), 100);
    for (qsizetype i = 1; i < progress.size(); ++i)
        EXPECT_NE(progress[i][0].toInt(), progress[i - 1][0].toInt()) << "a percentage is shown once";
}

TEST_F(ShareNetworkTest, AnswersWithoutAnAddressFail)
{
    const struct {
        const char* name;
        HttpsRecorder::Answer answer;
        const char* logged;
    } cases[] = {
        {"array", {200, R"(["https://s.example/d/7"])"}, "节点状态内容错误: [\"https://s.example/d/7\"]"},
        {"no address", {200, R"({"Expired":5})"}, nullptr},
        {"server error", {500, kAnswer.toUtf8()}, nullptr},
        {"too large", {200, QByteArray(2 << 20, ' ') + kAnswer.toUtf8()}, nullptr},
    };
    // All four answers lack a usable address. The last one puts 2 << 20 = 2097152 spaces before
    // valid JSON, so only its size makes it fail. Each case must give one uploadFailed and no
    // shared.
    for (const auto& c : cases) {
        shared.clear();
        failed.clear();
        log.clear();
        // c is captured by reference. The answer is replaced before each request, so the lambda
        // never outlives its case.
        server.setAnswer([&c](const HttpsRecorder::Request&) { return c.answer; });
        client.uploadFile(path, token);
        ASSERT_TRUE(waitForEnd()) << c.name;
        EXPECT_TRUE(shared.isEmpty()) << c.name;
        EXPECT_EQ(failed.size(), 1) << c.name;
        // Only the array case checks a log line, which quotes the body it could not use.
        if (c.logged) {
            EXPECT_TRUE(log.lines().contains(QString::fromUtf8(c.logged))) << c.name;
        }
    }
}

TEST_F(ShareNetworkTest, AServerThatNeverAnswersTimesOutAfterFiveSecondsWithoutFreezing)
{
    server.setSilent(true);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // A 100 ms ticker counts event-loop turns. Thirty or more over at least 4.5 s shows the wait
    // never blocked the loop.
    ticker.start(100);
    QElapsedTimer elapsed;
    elapsed.start();
    client.uploadFile(path, token);
    ASSERT_TRUE(waitForEnd(9000));
    EXPECT_EQ(failed.size(), 1);
    // The 4500 to 8000 ms window brackets a five-second limit with room for scheduling.
    EXPECT_GE(elapsed.elapsed(), 4500);
    EXPECT_LE(elapsed.elapsed(), 8000);
    EXPECT_GE(ticks, 30) << "the event loop ran all along";
}

// The limit is on the whole request: a server that keeps the connection busy
// with a trickle of bytes does not get longer.
TEST_F(ShareNetworkTest, ATrickleOfBytesDoesNotStretchTheFiveSeconds)
{
    const struct {
        const char* name;
        bool lookUp;
    } cases[] = {{"cache look-up", true}, {"upload answer", false}};
    for (const auto& c : cases) {
        shared.clear();
        failed.clear();
        // Two bytes a second: the connection is never idle for long.
        server.setAnswer([&c](const HttpsRecorder::Request& request) {
            // The slow answer goes to the GET in the look-up case and to the POST otherwise. The
            // other request fails at once with 500.
            const bool trickle = c.lookUp == (request.method == "GET");
            return trickle ? HttpsRecorder::Answer{200, kAnswer.toUtf8(), {}, 1000} : HttpsRecorder::Answer{500, {}};
        });
        const qsizetype before = server.requests().size();
        QElapsedTimer elapsed;
        elapsed.start();
        if (c.lookUp)
            client.cacheHit(path, token);
        else
            client.uploadFile(path, token);
        // 25 s leaves room for a timed-out look-up plus its fallback upload.
        ASSERT_TRUE(waitForEnd(25000)) << c.name;
        EXPECT_EQ(failed.size(), 1) << c.name;
        EXPECT_GE(elapsed.elapsed(), 4500) << c.name;
        EXPECT_LE(elapsed.elapsed(), 15000) << c.name;
        // The look-up case counts the GET and the fallback POST, whose 500 produces the single
        // failure. The upload case sends one POST.
        EXPECT_EQ(server.requests().size() - before, c.lookUp ? 2 : 1) << c.name << ": a look-up given up falls back to the upload";
    }
}

// The token goes to the service's own address only: a redirect elsewhere is
// not followed, one on the same host and port is.
TEST_F(ShareNetworkTest, RedirectsAreFollowedOnlyWithinTheService)
{
    // A second server on another port answers 200, so any redirect followed to it would raise its
    // request count.
    HttpsRecorder elsewhere;
    ASSERT_TRUE(elsewhere.isListening());
    elsewhere.setAnswer([](const HttpsRecorder::Request&) { return HttpsRecorder::Answer{200, kAnswer.toUtf8()}; });
    QSignalSpy synced(&client, &ShareClient::synced);
    enum Request { LookUp, Upload, Sync };
    const struct {
        const char* name;
        Request request;
        QUrl target;
        bool followed;
    } cases[] = {
        {"look-up to another port", LookUp, elsewhere.url(QStringLiteral("/uld/")), false},
        {"upload to another port", Upload, elsewhere.url(QStringLiteral("/uld/")), false},
        {"sync to another port", Sync, elsewhere.url(QStringLiteral("/uld/")), false},
        {"look-up within the service", LookUp, server.url(QStringLiteral("/uld/moved")), true},
    };
    for (const auto& c : cases) {
        shared.clear();
        failed.clear();
        synced.clear();
        // /uld/moved succeeds. The method under test gets a 307 to the target: POST for Upload,
        // GET for look-up and sync. The other method gets 500.
        server.setAnswer([&c](const HttpsRecorder::Request& request) {
            if (request.path == "/uld/moved")
                return HttpsRecorder::Answer{200, kAnswer.toUtf8()};
            if ((request.method == "GET") != (c.request == Upload))
                return HttpsRecorder::Answer{307, {}, "Location: " + c.target.toEncoded() + "\r\n"};
            return HttpsRecorder::Answer{500, {}};
        });
        const qsizetype before = server.requests().size();
        const qsizetype elsewhereBefore = elsewhere.requests().size();
        switch (c.request) {
        case LookUp:
            client.cacheHit(path, token);
            ASSERT_TRUE(waitForEnd()) << c.name;
            break;
        case Upload:
            client.uploadFile(path, token);
            ASSERT_TRUE(waitForEnd()) << c.name;
            break;
        case Sync: {
            // A failed sync is silent: its end is the end of its reply, by
            // which any redirect would have been followed.
            const QList<QNetworkReply*> earlier = client.findChildren<QNetworkReply*>();
            client.qrSync(token);
            QList<QNetworkReply*> started = client.findChildren<QNetworkReply*>();
            started.removeIf([&earlier](QNetworkReply* reply) { return earlier.contains(reply); });
            ASSERT_EQ(started.size(), 1) << c.name;
            QSignalSpy ended(started.first(), &QNetworkReply::finished);
            // The reply's finished signal marks the end even when nothing is emitted. 20 s allows
            // for a redirect attempt.
            ASSERT_TRUE(waitUntil([&] { return !ended.isEmpty(); }, 20000)) << c.name;
            EXPECT_GT(server.requests().size(), before) << c.name;
            EXPECT_TRUE(synced.isEmpty()) << c.name;
            break;
        }
        }
        // In every case, following or not, the other port must see no new request.
        EXPECT_EQ(elsewhere.requests().size(), elsewhereBefore) << c.name << ": the token went to " << c.target.toString().toStdString();
        if (c.followed) {
            ASSERT_EQ(shared.size(), 1) << c.name;
            EXPECT_TRUE(shared[0][1].toBool()) << c.name;
            // The followed redirect on the same host and port still carries the unchanged token.
            EXPECT_EQ(server.requests().last().headers.value("authorization"), token) << c.name;
        }
    }
}

// What the service says reaches the log only as a short excerpt with its
// control characters escaped: a line break cannot start a forged line.
TEST_F(ShareNetworkTest, ServiceTextIsLoggedAsAShortEscapedExcerpt)
{
    // A line break, timestamp-like text and a few UTF-8 bytes. Logged raw, it would look like a
    // separate entry.
    const QByteArray forged = "\n2026-12-13 10:00:00 \xe4\xb8\x8a\xe4\xbc\xa0\xe6\x88\x90\xe5\x8a\x9f";
    // The JSON escape \n puts a real newline inside the parsed address, and 5000 x's follow it, so
    // both escaping and shortening are exercised.
    const QByteArray address = R"({"DownloadUrl":"https://s.example/d/7\n2026-12-13 10:00:00 forged )"
                             + QByteArray(5000, 'x') + R"("})";
    QSignalSpy synced(&client, &ShareClient::synced);
    enum Request { LookUp, Upload, Sync };
    const struct {
        const char* name;
        Request request;
        QByteArray body;
        const char* prefix;
    } cases[] = {
        {"malformed answer", Upload, "[\"x\"]" + forged + QByteArray(600000, 'y'), "节点状态内容错误: "},
        {"look-up address", LookUp, address, "文件极速上传完成: "},
        {"upload address", Upload, address, "文件上传完成: "},
        {"sync address", Sync, address, "从服务器成功获取本地资料分享链接: "},
    };
    for (const auto& c : cases) {
        shared.clear();
        failed.clear();
        synced.clear();
        log.clear();
        server.setAnswer([&c](const HttpsRecorder::Request&) { return HttpsRecorder::Answer{200, c.body}; });
        switch (c.request) {
        case LookUp:
            client.cacheHit(path, token);
            ASSERT_TRUE(waitForEnd()) << c.name;
            break;
        case Upload:
            client.uploadFile(path, token);
            ASSERT_TRUE(waitForEnd()) << c.name;
            break;
        case Sync:
            client.qrSync(token);
            // A sync signals synced even for an answer with an address, so it is waited on
            // directly.
            ASSERT_TRUE(waitUntil([&] { return !synced.isEmpty(); })) << c.name;
            break;
        }
        const QStringList lines = log.lines();
        const auto logged = std::find_if(lines.begin(), lines.end(),
                                         [&c](const QString& line) { return line.startsWith(QString::fromUtf8(c.prefix)); });
        // Each case's prefix must start some logged line.
        ASSERT_NE(logged, lines.end()) << c.name;
        // The newline shows up as the two characters backslash and n.
        EXPECT_TRUE(logged->contains(QStringLiteral("\\n2026-12-13"))) << c.name << ": the break written as an escape";
        for (const QString& line : lines) {
            EXPECT_FALSE(line.contains(u'\n') || line.contains(u'\r')) << c.name << ": " << line.left(200).toStdString();
            // No line exceeds 300 characters, even with a 600000-byte body or a 5000-byte address.
            EXPECT_LE(line.size(), 300) << c.name;
        }
    }
}

// A file at the size limit gets time enough for a 1 Mbit/s uplink; only the
// idle limit ends a stalled one early.
TEST_F(ShareNetworkTest, ALargeFileHasTimeEnoughForASlowUplink)
{
    QFile large(dir.filePath(QStringLiteral("large.pdf")));
    // A file one byte under kMaxFileBytes, so it is accepted and takes the longest deadline.
    ASSERT_TRUE(large.open(QIODevice::WriteOnly) && large.resize(ShareClient::kMaxFileBytes - 1));
    large.close();
    server.setSilent(true);
    client.uploadFile(large.fileName(), token);
    // Reads the deadline chosen for the request as the longest interval among the client's active
    // QTimer children.
    const auto longestTimer = [this] {
        int longest = 0;
        for (const QTimer* timer : client.findChildren<QTimer*>())
            if (timer->isActive())
                longest = std::max(longest, timer->interval());
        return longest;
    };
    // Waits until some timer exceeds the base timeout, which means the size-based deadline has
    // started.
    ASSERT_TRUE(waitUntil([&] { return longestTimer() > configuration.timeoutMs; }, 20000));
    const qint64 oneMegabitPerSecond = 1000 * 1000 / 8;
    // 1 Mbit/s is 125000 bytes/s. For 10485760 bytes that is 10485760 × 1000 / 125000 = 83886 ms,
    // and the deadline must be at least that plus timeoutMs.
    EXPECT_GE(longestTimer(), ShareClient::kMaxFileBytes * 1000 / oneMegabitPerSecond + configuration.timeoutMs);
}

// Aborting an upload that is still running is no failure to report: a
// client going away tells its owner nothing more.
TEST_F(ShareNetworkTest, ARunningUploadEndsSilentlyWithItsClient)
{
    server.setSilent(true);
    // Allocated with new so it can be deleted while its request is still open on the server.
    auto* leaving = new ShareClient(clock);
    leaving->configure(configuration);
    QSignalSpy leavingFailed(leaving, &ShareClient::uploadFailed);
    leaving->uploadFile(path, token);
    ASSERT_TRUE(waitUntil([&] { return !server.requests().isEmpty(); }, 20000));
    delete leaving;
    EXPECT_TRUE(leavingFailed.isEmpty());
}

TEST_F(ShareNetworkTest, AnUntrustedCertificateFailsBeforeAnythingIsSent)
{
    // With no CA file the handshake fails: one failure, and the server records no request.
    configuration.caCertificates.clear();
    client.configure(configuration);
    client.cacheHit(path, token);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(failed.size(), 1);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ShareNetworkTest, OnlyHttpsIsSpoken)
{
    // An http endpoint fails once with the logged error, whatever listens on port 9.
    configuration.endpoint = QUrl(QStringLiteral("http://127.0.0.1:9/uld/"));
    client.configure(configuration);
    client.cacheHit(path, token);
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(failed.size(), 1);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("HTTP请求失败")));
}

TEST_F(ShareNetworkTest, AFileWithoutTypeIsRefusedWithoutARequest)
{
    // getMimeType gives nullopt for a missing file. mimeTypeUnknown is checked right after the
    // call without waiting, so it is emitted before uploadFile returns.
    QSignalSpy unknown(&client, &ShareClient::mimeTypeUnknown);
    client.uploadFile(dir.filePath(QStringLiteral("gone.pdf")), token);
    EXPECT_EQ(unknown.size(), 1);
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_FALSE(client.isUploading());
}

TEST_F(ShareNetworkTest, SyncAnswersWithOrWithoutAnAddressAndIsSilentOtherwise)
{
    QSignalSpy synced(&client, &ShareClient::synced);
    server.setAnswer([](const HttpsRecorder::Request&) { return HttpsRecorder::Answer{200, kAnswer.toUtf8()}; });
    client.qrSync(token);
    ASSERT_TRUE(waitUntil([&] { return !synced.isEmpty(); }));
    EXPECT_EQ(synced[0][0].value<UploadResponse>().downloadUrl, QStringLiteral("https://s.example/d/7"));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("从服务器成功获取本地资料分享链接: https://s.example/d/7")));

    // An empty object still emits synced, with an empty downloadUrl.
    server.setAnswer([](const HttpsRecorder::Request&) { return HttpsRecorder::Answer{200, "{}"}; });
    client.qrSync(token);
    ASSERT_TRUE(waitUntil([&] { return synced.size() == 2; }));
    EXPECT_TRUE(synced[1][0].value<UploadResponse>().downloadUrl.isEmpty());

    server.setAnswer([](const HttpsRecorder::Request&) { return HttpsRecorder::Answer{500, kAnswer.toUtf8()}; });
    client.qrSync(token);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 3; }));
    // A condition that never holds just runs the event loop for 300 ms, so a late synced after the
    // 500 would arrive before the count is checked.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(synced.size(), 2);
}

} // namespace
