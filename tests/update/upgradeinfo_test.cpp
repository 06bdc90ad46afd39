// The manifest: its elements and their conversions, and the retries.
#include "update/upgradedownload.h"
#include "update/upgradeinfo.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "fakeservices.h"
#include "support/fakeclock.h"
#include "support/qtprinters.h"
#include "support/recordingsink.h"
#include "support/wait.h"

namespace {

// Fixture for the manifest and download tests: a fixed clock, a fake schedule that queues delayed
// jobs instead of running them, the services built from both, and a sink that records log lines.
class Manifest : public ::testing::Test {
protected:
    // A fixed starting instant keeps every time-dependent result the same from run to run.
    FakeClock clock{QDateTime::fromSecsSinceEpoch(1765000000)};
    FakeSchedule schedule;
    // The 12 reappears below as 12 % 5 in the expected retry delays, so changing it changes those
    // expectations.
    UpdateServices services = schedule.services(clock, 12);
    RecordingSink log;
};

TEST_F(Manifest, EveryElementIsStoredConvertedAndLogged)
{
    // The manifest text is handed to versionParser directly rather than fetched from this address.
    UpgradeInfo info(QUrl(QStringLiteral("https://127.0.0.1:1/kv/linux/version.xml")), services);
    QSignalSpy ready(&info, &UpgradeInfo::infoReady);
    // The code element has a leading space and trailing letters, and an unknown element is
    // present; the parse must still succeed and skip the unknown one.
    ASSERT_TRUE(info.versionParser(R"(<?xml version="1.0"?>
<xml>
  <version>1.10.0.4</version>
  <code> +1100abc</code>
  <name>Presenter</name>
  <url>https://u.example/p.tar.gz</url>
  <time>2026-12-01 09:30</time>
  <size>4096</size>
  <md5>0123456789abcdef0123456789abcdef</md5>
  <unknown>ignored</unknown>
</xml>)"));
    EXPECT_EQ(ready.size(), 1);
    EXPECT_EQ(info.appVersion(), QStringLiteral("1.10.0.4"));
    // " +1100abc" becomes 1100: the leading blank and plus sign are passed over and reading stops
    // at the 'a'.
    EXPECT_EQ(info.appCode(), 1100);
    EXPECT_EQ(info.appName(), QStringLiteral("Presenter"));
    EXPECT_EQ(info.appUrl(), QStringLiteral("https://u.example/p.tar.gz"));
    EXPECT_EQ(info.appTime(), QDateTime(QDate(2026, 12, 1), QTime(9, 30)));
    EXPECT_EQ(info.appSize(), 4096);
    EXPECT_EQ(info.appMD5(), QStringLiteral("0123456789abcdef0123456789abcdef"));
    // The code line keeps the raw text, leading space and letters included, while appCode holds
    // the converted number; the unknown element produces no line.
    EXPECT_EQ(log.lines(), (QStringList{
                               QStringLiteral("程序版本: 1.10.0.4"),
                               QStringLiteral("程序版本码:  +1100abc"),
                               QStringLiteral("程序名称: Presenter"),
                               QStringLiteral("程序下载地址: https://u.example/p.tar.gz"),
                               QStringLiteral("程序发布时间: 2026-12-01 09:30"),
                               QStringLiteral("程序字节数: 4096"),
                               QStringLiteral("程序MD5: 0123456789abcdef0123456789abcdef"),
                               QStringLiteral("版本信息提取完成"),
                           }));
    // A successful parse queues exactly one job, and its delay is the re-check interval.
    EXPECT_EQ(schedule.delays(), QList<qint64>{UpgradeInfo::kRecheckSeconds}) << "the weekly re-check";
}

TEST_F(Manifest, FieldsReachTheLogOnlyAsShortEscapedExcerpts)
{
    UpgradeInfo info(QUrl(), services);
    // 200000 characters, far above the 300-character bound checked on every log line below.
    const QByteArray huge(200000, 'n');
    // Character references put a newline, a CR-LF pair and U+2028 into the element texts once the
    // XML is parsed.
    ASSERT_TRUE(info.versionParser("<xml><version>2.0&#10;2026-12-13 10:00:00 forged line</version><name>" + huge
                                   + "</name><url>https://u.example/&#13;&#10;p</url><md5>a&#x2028;b</md5></xml>"));
    EXPECT_EQ(info.appVersion(), QStringLiteral("2.0\n2026-12-13 10:00:00 forged line")) << "kept as sent";
    // Only the log is shortened; the stored name keeps all 200000 characters.
    EXPECT_EQ(info.appName().size(), huge.size());
    for (const QString& line : log.lines()) {
        // Every log line must stay one physical line, so text from a field cannot start what looks
        // like a new log entry, and must stay short.
        EXPECT_FALSE(line.contains(u'\n') || line.contains(u'\r') || line.contains(QChar(0x2028))) << line.toStdString();
        EXPECT_LT(line.size(), 300) << line.left(80).toStdString();
    }
    EXPECT_TRUE(log.lines().contains(QStringLiteral("程序版本: 2.0\\n2026-12-13 10:00:00 forged line")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("程序下载地址: https://u.example/\\r\\np")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("程序MD5: a\\u2028b")));
}

TEST_F(Manifest, NumbersAndTimes)
{
    const struct {
        const char* text;
        qint64 value;
    } numbers[] = {{"42", 42}, {"  -7kB", -7}, {"x1", 0}, {"", 0}, {"99999999999", 2147483647}, {"-99999999999", -2147483648LL}};
    for (const auto& n : numbers)
        EXPECT_EQ(UpgradeInfo::leadingInteger(QString::fromLatin1(n.text)), n.value) << n.text;

    UpgradeInfo info(QUrl(), services);
    // Both the minute-only form of the first test and this form with seconds are accepted.
    info.versionParser("<xml><time>2026-12-01 09:30:15</time></xml>");
    EXPECT_EQ(info.appTime(), QDateTime(QDate(2026, 12, 1), QTime(9, 30, 15)));
    // Text in neither form leaves appTime invalid rather than keeping the value from the previous
    // parse.
    info.versionParser("<xml><time>yesterday</time></xml>");
    EXPECT_FALSE(info.appTime().isValid());
}

TEST_F(Manifest, AMalformedManifestIsAServerErrorWithoutRetry)
{
    // An unterminated document, a document whose root is not xml, and an empty body.
    for (const QByteArray& body : {QByteArray("<xml><version>2.0</version>"), QByteArray("<manifest/>"), QByteArray()}) {
        UpgradeInfo info(QUrl(), services);
        QSignalSpy ready(&info, &UpgradeInfo::infoReady);
        QSignalSpy server(&info, &UpgradeInfo::infoErrorServer);
        // The sink is shared across iterations, so it is cleared to make last() refer to this
        // body's lines.
        log.clear();
        EXPECT_FALSE(info.versionParser(body)) << body.toStdString();
        EXPECT_TRUE(ready.isEmpty());
        EXPECT_EQ(server.size(), 1);
        EXPECT_EQ(log.lines().last(), QStringLiteral("版本信息解析错误"));
        // A parse failure is reported as a server error and starts no retry.
        EXPECT_EQ(info.retryCount(), 0);
    }
}

TEST_F(Manifest, ANetworkFailureIsRetriedThreeTimesWithGrowingDelays)
{
    // Nothing listens on port 1.
    UpgradeInfo info(QUrl(QStringLiteral("https://127.0.0.1:1/kv/linux/version.xml")), services);
    QSignalSpy network(&info, &UpgradeInfo::infoErrorNetwork);
    QSignalSpy abort(&info, &UpgradeInfo::infoAbort);
    // request starts the fetch; each failure queues its retry on the fake schedule, which runs
    // only when runNext is called.
    info.request();
    QList<qint64> delays;
    // Four attempts: the first request and three retries; the fourth failure queues nothing and
    // emits infoAbort.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        ASSERT_TRUE(waitUntil([&] { return network.size() == attempt; })) << attempt;
        delays += schedule.delays();
        schedule.runNext();
    }
    // With the 12 given to the services the delays are 12 % 5 plus 5, 20 and 45, that is 7, 22 and
    // 47 seconds.
    EXPECT_EQ(delays, (QList<qint64>{12 % 5 + 5, 12 % 5 + 20, 12 % 5 + 45}));
    EXPECT_EQ(abort.size(), 1);
    EXPECT_EQ(log.count(QStringLiteral("网络错误")), 4);
    EXPECT_EQ(log.count(QStringLiteral("7秒后重新尝试获取版本信息")), 1);
    EXPECT_EQ(log.count(QStringLiteral("47秒后重新尝试获取版本信息")), 1);
    EXPECT_TRUE(schedule.jobs.isEmpty()) << "no fifth attempt";
    // Whatever the random input, including 0 and the largest 32-bit value, attempt n waits between
    // 5·n² and 5·n² + 4 seconds: 5 to 9, 20 to 24, 45 to 49.
    for (quint32 random : {0u, 4u, 5u, 0xFFFFFFFFu}) {
        for (qint64 n = 1; n <= 3; ++n) {
            EXPECT_GE(RetrySchedule::delay(random, n), 5 * n * n);
            EXPECT_LE(RetrySchedule::delay(random, n), 5 * n * n + 4);
        }
    }
}

TEST_F(Manifest, TheDownloadRetriesTheSameWayAndRefusesAnythingButHttps)
{
    // Built from the same services as the manifest, so its first retry also waits 7 seconds.
    UpgradeDownload download(QUrl(QStringLiteral("https://127.0.0.1:1/kv/linux/Orvalis_Linux.tar.gz")), services);
    QSignalSpy network(&download, &UpgradeDownload::downloadErrorNetwork);
    QSignalSpy refused(&download, &UpgradeDownload::downloadRefused);
    QSignalSpy abort(&download, &UpgradeDownload::downloadAbort);
    // Plain http is a final no, not a network failure to try again.
    download.request(QStringLiteral("http://127.0.0.1:1/p.tar.gz"));
    ASSERT_TRUE(waitUntil([&] { return refused.size() == 1; }));
    // The refusal reason travels as the signal's second argument.
    EXPECT_EQ(refused.first().at(1).value<HttpFetch::Refusal>(), HttpFetch::Refusal::NotHttps);
    EXPECT_TRUE(network.isEmpty());
    EXPECT_TRUE(schedule.jobs.isEmpty()) << "no retry";
    EXPECT_EQ(log.lines().last(), QStringLiteral("软件包地址不是https地址，已拒绝: http://127.0.0.1:1/p.tar.gz"));
    // Nothing listens: that is worth another try.
    download.request(QString());
    EXPECT_EQ(download.downloadURL(), QStringLiteral("https://127.0.0.1:1/kv/linux/Orvalis_Linux.tar.gz"));
    ASSERT_TRUE(waitUntil([&] { return network.size() == 1; }));
    EXPECT_EQ(log.count(QStringLiteral("网络连接错误")), 1);
    EXPECT_EQ(log.count(QStringLiteral("7秒后重新尝试下载软件")), 1);
    // Only one failure has happened, so the download is still retrying, not aborted.
    EXPECT_TRUE(abort.isEmpty());
}

} // namespace
