// The report collector: signing, body, queue and the crash file's lines.
#include "diag/crashhandler.h"
#include "diag/logcollect.h"

#include <QMessageAuthenticationCode>
#include <QNetworkRequest>

#include <gtest/gtest.h>

#include "support/gunzip.h"


namespace {

// The same key the crash target signs its reports with, so that digests computed here can be
// compared with the collector's.
const QByteArray kKey = QByteArrayLiteral("khbtt.sjmnkgs.gto.34phwp");


TEST(LogCollectTest, AuthorizationIsTheDigestFollowedByTheQuery)
{
    // The time, random number and device id are passed in, so the query is fully determined and t,
    // r and u can be checked against 1765000000, 77 and 4242.
    const QByteArray text = QByteArray::fromBase64(LogCollect::authorization(kKey, 1765000000, 77, 4242));
    ASSERT_GT(text.size(), 20);
    const QByteArray query = text.mid(20);
    EXPECT_EQ(query, QByteArrayLiteral("t=1765000000&s=51&e=180&r=77&u=4242&d=0"));
    // The first 20 bytes are an HMAC-SHA1 of the query alone, so the digest must be recomputed
    // over exactly the bytes after it.
    EXPECT_EQ(text.left(20), QMessageAuthenticationCode::hash(query, kKey, QCryptographicHash::Sha1));
}

TEST(LogCollectTest, TwoAuthorizationsOfOneSecondDiffer)
{
    LogCollect collector;
    // Device 1 and no CA file; only the generated header matters here, nothing is sent.
    collector.configure({QUrl(QStringLiteral("https://collect.example/public/collect/")), kKey, 1, {}});
    const QByteArray a = collector.getAuthorization();
    const QByteArray b = collector.getAuthorization();
    EXPECT_NE(a, b) << "a fresh random number each time";
    // The instance method still produces the same digest-then-query layout as the static
    // authorization().
    EXPECT_TRUE(QByteArray::fromBase64(a).mid(20).startsWith("t="));
}

TEST(LogCollectTest, BodiesFrom512BytesOnAreGzipped)
{
    // ["xxx…"] is the string's length and 4.
    const QStringList short511{QString(507, u'x')};
    const QStringList long512{QString(508, u'x')};
    // 507 characters plus the quotes and brackets give 511 bytes, one under the threshold, so the
    // body stays plain JSON.
    const QByteArray plain = LogCollect::body(short511);
    EXPECT_EQ(plain.size(), 511);
    EXPECT_TRUE(plain.startsWith("[\"x"));
    // 508 characters give 512 bytes, the first size that is compressed; the result starts with the
    // gzip magic 1F 8B.
    const QByteArray zipped = LogCollect::body(long512);
    ASSERT_GE(zipped.size(), 2);
    EXPECT_EQ(quint8(zipped[0]), 0x1F);
    EXPECT_EQ(quint8(zipped[1]), 0x8B);
    EXPECT_EQ(gunzip(zipped), QByteArray("[\"" + QByteArray(508, 'x') + "\"]"));
    // Non-ASCII text is written as UTF-8 characters rather than escapes, and several strings are
    // joined with commas and no spaces.
    EXPECT_EQ(LogCollect::body({QStringLiteral("a"), QStringLiteral("异常")}), QByteArray("[\"a\",\"异常\"]"));
    // Deflating nothing yields nothing rather than an empty gzip stream.
    EXPECT_TRUE(LogCollect::deflate({}).isEmpty());
}

TEST(LogCollectTest, TheQueueKeepsTheNewest10000Lines)
{
    LogCollect collector;
    // One line more than the queue holds, so exactly the oldest line, "1", must be dropped.
    for (int i = 1; i <= LogCollect::kMaxQueue + 1; ++i)
        collector.logWrite(QString::number(i));
    ASSERT_EQ(collector.logQueue().size(), LogCollect::kMaxQueue);
    // logWrite puts text before each line, so only the line's end is compared.
    EXPECT_TRUE(collector.logQueue().first().endsWith(u" 2"));
    EXPECT_TRUE(collector.logQueue().last().endsWith(u" 10001"));
    collector.logPost(); // not started: nothing happens
    EXPECT_EQ(collector.logQueue().size(), LogCollect::kMaxQueue);
}

TEST(LogCollectTest, RequestCarriesTheServicesHeaders)
{
    LogCollect collector;
    collector.configure({QUrl(QStringLiteral("https://collect.example:8443/public/collect/")), kKey, 9, {}});
    // The first argument selects the exception endpoint, and the second becomes the Content-Length
    // header.
    const QNetworkRequest request = collector.request(true, 321);
    EXPECT_EQ(request.url(), QUrl(QStringLiteral("https://collect.example:8443/public/collect/exception")));
    EXPECT_EQ(request.rawHeader("Content-Type"), "appliction/octet-stream");
    // Origin is the host alone, without the port from the URL.
    EXPECT_EQ(request.rawHeader("Origin"), "collect.example");
    EXPECT_EQ(request.header(QNetworkRequest::ContentLengthHeader).toLongLong(), 321);
    EXPECT_EQ(collector.request(false, 1).url().path(), QStringLiteral("/public/collect/log"));
}

TEST(LogCollectTest, DeviceNumberIsStableAndHidesTheMachineId)
{
    const QByteArray id = QByteArrayLiteral("0123456789abcdef0123456789abcdef");
    EXPECT_EQ(LogCollect::deviceNumber(id), LogCollect::deviceNumber(id));
    // Appending one character changes the number, so the whole id feeds it.
    EXPECT_NE(LogCollect::deviceNumber(id), LogCollect::deviceNumber(id + "0"));
    EXPECT_NE(LogCollect::deviceNumber(id), 0x67452301u) << "not the id's own bytes";
}

TEST(LogCollectTest, CrashFileBecomesTheReportLines)
{
    // Settings first as key=value lines, with the key in base64, then the report itself after
    // kind=; the line "frames" only marks where the stack starts.
    const QByteArray file = "url=https://c.example/public/collect/\nkey=" + kKey.toBase64()
                          + "\ndevice=7\ntimeout=2000\nca=\napp=应用程序: Presenter 版本: 1.0.1\n"
                            "os=操作系统: Debian GNU/Linux 版本: 12\nkind=Signal\n异常信号: segv\nframes\n"
                            "./presenter(+0x1234)[0x55]\n/lib/libc.so.6(+0x10)[0x7f]\n";
    LogCollect::Configuration collect;
    // The prefix passed in becomes the start of the first line, and the settings are written into
    // collect.
    const QStringList lines = crashhandler::reportLines(file, QStringLiteral("2026-12-13 01:02:03 "), &collect);
    EXPECT_EQ(lines, (QStringList{"2026-12-13 01:02:03 应用程序异常(Signal)", "应用程序: Presenter 版本: 1.0.1",
                                  "操作系统: Debian GNU/Linux 版本: 12", "异常信号: segv",
                                  "./presenter(+0x1234)[0x55]", "/lib/libc.so.6(+0x10)[0x7f]"}));
    EXPECT_EQ(collect.key, kKey);
    EXPECT_EQ(collect.deviceId, 7u);
    EXPECT_EQ(collect.timeoutMs, 2000);
    // Without a kind= line there is no crash to report; a null configuration pointer is accepted.
    EXPECT_TRUE(crashhandler::reportLines(file.left(file.indexOf("kind=")), {}, nullptr).isEmpty())
        << "a file without a crash reports nothing";
}

} // namespace
