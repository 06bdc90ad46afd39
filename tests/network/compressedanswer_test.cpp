// Every client of a web service against hostile answers from an HTTPS server
// on 127.0.0.1: a gzip bomb (a few hundred kilobytes that inflate to 400 MiB
// of zeros, sent with "Content-Encoding: gzip") must be refused through the
// client's own error path at a cost of less than 10 MB of memory.
//
// The memory is the growth of the process's peak resident size (VmHWM, with
// the peak reset first) over the whole exchange, the server's side and the
// TLS connection included; the connection is warmed up first by a plain
// exchange. The same bound holds under AddressSanitizer: its quarantine
// keeps freed blocks resident, so the measure there comes close to all that
// was allocated meanwhile, a few megabytes for a refused bomb and tens of
// megabytes for an inflated one (Qt's own check stops inflating after
// 10 MiB); the server sends the bomb in pieces as they are taken, so that a
// client that stops reading leaves the rest unsent.
#include "config/qrlogocache.h"
#include "diag/logcollect.h"
#include "share/shareclient.h"
#include "update/upgradedownload.h"
#include "update/upgradeinfo.h"

#include <QFile>
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <memory>

#include "support/fakeclock.h"
#include "support/httpsrecorder.h"
#include "support/recordingsink.h"
#include "support/wait.h"

namespace {

constexpr qint64 kInflatedBytes = qint64(400) << 20;
constexpr qint64 kMaxGrowthBytes = 10'000'000;

// The gzip of kInflatedBytes zeros, made once without holding them.
const QByteArray& gzipBomb()
{
    static const QByteArray bomb = [] {
        z_stream stream{};
        if (deflateInit2(&stream, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            return QByteArray();
        QByteArray zeros(1 << 20, '\0');
        QByteArray out;
        char buffer[1 << 16];
        for (qint64 fed = 0; fed < kInflatedBytes; fed += zeros.size()) {
            const int flush = fed + zeros.size() >= kInflatedBytes ? Z_FINISH : Z_NO_FLUSH;
            stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
            stream.avail_in = uInt(zeros.size());
            do {
                stream.next_out = reinterpret_cast<Bytef*>(buffer);
                stream.avail_out = sizeof buffer;
                deflate(&stream, flush);
                out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
            } while (stream.avail_out == 0);
        }
        deflateEnd(&stream);
        return out;
    }();
    return bomb;
}

// The peak resident size of this process since the last reset, in bytes;
// -1 when unknown.
qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Starts a new peak from the present resident size.
bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// What became of one client's exchange.
struct Outcome {
    bool ended = false;   // the client reported its outcome
    bool refused = false; // through its error path
    std::shared_ptr<void> keep; // the client and what it needs
};

// Starts one client's exchange with the server at base (ending in "/").
using Start = std::function<std::shared_ptr<Outcome>(const QUrl& base, const QString& folder)>;

struct Client {
    const char* name;
    Start start;
    QString logLine; // the start of the line the client logs for the refusal; empty: it logs none
};

std::shared_ptr<Outcome> shareFile(const QUrl& base, const QString& folder)
{
    auto outcome = std::make_shared<Outcome>();
    auto clock = std::make_shared<FakeClock>(QDateTime::fromSecsSinceEpoch(1765000000));
    auto client = std::make_shared<ShareClient>(*clock);
    outcome->keep = std::make_shared<std::pair<std::shared_ptr<FakeClock>, std::shared_ptr<ShareClient>>>(clock, client);
    ShareClient::Configuration configuration;
    configuration.endpoint = base.resolved(QUrl(QStringLiteral("uld/")));
    configuration.key = "key";
    configuration.caCertificates = HttpsRecorder::certificateFile();
    client->configure(configuration);
    Outcome* out = outcome.get();
    QObject::connect(client.get(), &ShareClient::shared, client.get(), [out] { out->ended = true; });
    QObject::connect(client.get(), &ShareClient::uploadFailed, client.get(), [out] { out->ended = out->refused = true; });
    const QString path = folder + QStringLiteral("/talk.txt");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("the slides\n");
    file.close();
    // The look-up first, then the upload: both get the answer.
    client->cacheHit(path, "token");
    return outcome;
}

template <class Network>
struct UpdateClient {
    FakeClock clock{QDateTime::fromSecsSinceEpoch(1765000000)};
    UpdateServices services;
    std::unique_ptr<Network> network;
};

std::shared_ptr<Outcome> fetchManifest(const QUrl& base, const QString&)
{
    auto outcome = std::make_shared<Outcome>();
    auto client = std::make_shared<UpdateClient<UpgradeInfo>>();
    outcome->keep = client;
    client->services.clock = &client->clock;
    client->services.schedule = [](qint64, QObject*, std::function<void()>) {}; // no retries here
    client->services.random = [] { return 0u; };
    client->services.caCertificates = HttpsRecorder::certificateFile();
    client->network = std::make_unique<UpgradeInfo>(base.resolved(QUrl(QStringLiteral("version.xml"))), client->services);
    Outcome* out = outcome.get();
    UpgradeInfo* info = client->network.get();
    QObject::connect(info, &UpgradeInfo::infoErrorServer, info, [out] { out->ended = out->refused = true; });
    for (auto ending : {&UpgradeInfo::infoReady, &UpgradeInfo::infoAbort, &UpgradeInfo::infoErrorNetwork})
        QObject::connect(info, ending, info, [out] { out->ended = true; });
    QObject::connect(info, &UpgradeInfo::infoRefused, info, [out] { out->ended = true; });
    info->request();
    return outcome;
}

std::shared_ptr<Outcome> downloadPackage(const QUrl& base, const QString&)
{
    auto outcome = std::make_shared<Outcome>();
    auto client = std::make_shared<UpdateClient<UpgradeDownload>>();
    outcome->keep = client;
    client->services.clock = &client->clock;
    client->services.schedule = [](qint64, QObject*, std::function<void()>) {};
    client->services.random = [] { return 0u; };
    client->services.caCertificates = HttpsRecorder::certificateFile();
    client->network = std::make_unique<UpgradeDownload>(base.resolved(QUrl(QStringLiteral("package"))), client->services);
    Outcome* out = outcome.get();
    UpgradeDownload* download = client->network.get();
    QObject::connect(download, &UpgradeDownload::downloadErrorServer, download, [out] { out->ended = out->refused = true; });
    for (auto ending : {&UpgradeDownload::downloadAbort, &UpgradeDownload::downloadErrorNetwork})
        QObject::connect(download, ending, download, [out] { out->ended = true; });
    QObject::connect(download, &UpgradeDownload::downloadReady, download, [out] { out->ended = true; });
    QObject::connect(download, &UpgradeDownload::downloadRefused, download, [out] { out->ended = true; });
    download->request(QString());
    return outcome;
}

std::shared_ptr<Outcome> postCrashReport(const QUrl& base, const QString&)
{
    auto outcome = std::make_shared<Outcome>();
    auto collector = std::make_shared<LogCollect>();
    outcome->keep = collector;
    collector->configure({base.resolved(QUrl(QStringLiteral("public/collect/"))), "key", 7,
                          HttpsRecorder::certificateFile(), LogCollect::kTimeoutMs});
    Outcome* out = outcome.get();
    collector->exceptionPostAsync({QStringLiteral("2025-01-01 10:00:00 应用程序异常(Signal)")}, [out](bool delivered) {
        out->ended = true;
        out->refused = !delivered;
    });
    return outcome;
}

std::shared_ptr<Outcome> downloadLogo(const QUrl& base, const QString& folder)
{
    auto outcome = std::make_shared<Outcome>();
    auto logo = std::make_shared<QrLogoCache>(folder);
    outcome->keep = logo;
    Outcome* out = outcome.get();
    QObject::connect(logo.get(), &QrLogoCache::imageChanged, logo.get(), [out] { out->ended = true; });
    logo->setAddress(base.resolved(QUrl(QStringLiteral("logo.png"))).toString(), true);
    return outcome;
}

const Client kClients[] = {
    {"share look-up and upload", shareFile, {}},
    {"update manifest", fetchManifest, QStringLiteral("服务器返回错误")},
    {"update package", downloadPackage, QStringLiteral("服务器返回错误")},
    {"crash report", postCrashReport, {}},
    {"QR logo", downloadLogo, QStringLiteral("保存二维码Logo到本地错误: ")},
};

class CompressedAnswer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The logo is fetched with the system's trust alone.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(HttpsRecorder::certificateFile());
        QSslConfiguration::setDefaultConfiguration(tls);
    }

    // Runs one exchange until the client reports its outcome.
    std::shared_ptr<Outcome> run(const Client& client)
    {
        sink.clear();
        const std::shared_ptr<Outcome> outcome = client.start(server.url(QStringLiteral("/")), folder.path());
        waitUntil(
            [&] {
                if (!client.logLine.isEmpty())
                    for (const QString& line : sink.lines())
                        if (line.startsWith(client.logLine))
                            outcome->ended = outcome->refused = true;
                return outcome->ended;
            },
            30000);
        return outcome;
    }

    QTemporaryDir folder;
    RecordingSink sink;
    HttpsRecorder server;
};

TEST_F(CompressedAnswer, AGzipBombIsRefusedByEveryClientForLessThan10MB)
{
    ASSERT_TRUE(server.isListening());
    ASSERT_GT(gzipBomb().size(), 0);
    ASSERT_LT(gzipBomb().size(), kInflatedBytes / 500);
    ASSERT_TRUE(resetPeak()) << "the kernel lets no peak be reset";

    for (const Client& client : kClients) {
        SCOPED_TRACE(client.name);
        // A plain first exchange, so that the TLS set-up is not counted.
        server.setAnswer([](const HttpsRecorder::Request&) { return HttpsRecorder::Answer{404, "not here"}; });
        ASSERT_TRUE(run(client)->ended);
        const qsizetype before = server.requests().size();

        server.setAnswer([](const HttpsRecorder::Request&) {
            return HttpsRecorder::Answer{200, gzipBomb(), "Content-Encoding: gzip\r\n", 0, 16 * 1024};
        });
        ASSERT_TRUE(resetPeak());
        const qint64 start = peakResidentBytes();
        std::shared_ptr<Outcome> outcome = run(client);
        const bool ended = outcome->ended;
        const bool refused = outcome->refused;
        outcome.reset();
        waitUntil([] { return false; }, 100); // what the client left behind goes
        const qint64 growth = peakResidentBytes() - start;

        EXPECT_TRUE(ended);
        EXPECT_TRUE(refused);
        EXPECT_LT(growth, kMaxGrowthBytes);
        EXPECT_GT(server.requests().size(), before);
        for (qsizetype i = before; i < server.requests().size(); ++i)
            EXPECT_EQ(server.requests()[i].headers.value("accept-encoding"), "identity")
                << "a server that honours it never compresses";
    }
}

// The collection service's answer is not read, yet Qt holds it until the
// reply goes: an answer past the bound is refused, and the report counts as
// not delivered (it is kept and sent again).
TEST_F(CompressedAnswer, ACrashReportsAnswerIsBoundedToo)
{
    ASSERT_TRUE(server.isListening());
    server.setAnswer([](const HttpsRecorder::Request&) {
        return HttpsRecorder::Answer{200, QByteArray(2 << 20, 'x')};
    });
    const Client crashReport{"crash report", postCrashReport, {}};
    std::shared_ptr<Outcome> outcome = run(crashReport);
    ASSERT_TRUE(outcome->ended);
    EXPECT_TRUE(outcome->refused);

    server.setAnswer([](const HttpsRecorder::Request&) { return HttpsRecorder::Answer{200, "{}"}; });
    outcome = run(crashReport);
    ASSERT_TRUE(outcome->ended);
    EXPECT_FALSE(outcome->refused) << "a plain answer is still taken";
}

} // namespace
