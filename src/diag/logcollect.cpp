/*
 * Sends the application's log lines and crash reports to the collection service over HTTPS.
 * Ordinary lines are time-stamped into a bounded queue, which the post timer flushes as one
 * fire-and-forget POST once start() has enabled it. Exception lines go out at once: post() waits
 * for them in a local event loop, and exceptionPostAsync reports through a callback. Each body is
 * a compact JSON array of strings, gzip-deflated from kCompressFrom bytes on. Each request carries
 * an HMAC-signed Authorization header made from the configured key and device number, and every
 * answer is counted and dropped through BoundedAnswer.
 */
#include "diag/logcollect.h"

#include "base/clock.h"
#include "diag/boundedanswer.h"
#include "diag/logger.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslConfiguration>

#include <zlib.h>

#include <algorithm>

LogCollect& LogCollect::sharedManager()
{
    static LogCollect* collector = new LogCollect; // lives until the process ends
    return *collector;
}

LogCollect::LogCollect(QObject* parent) : QObject(parent)
{
    postTimer_.setInterval(kPostIntervalMs);
    connect(&postTimer_, &QTimer::timeout, this, &LogCollect::logPost);
}

LogCollect::~LogCollect() = default;

QByteArray LogCollect::machineId()
{
    // The first file that opens wins, with its trailing newline trimmed; when neither opens the id
    // is empty, and deviceNumber still derives a number from that.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly))
            return file.readAll().trimmed();
    }
    return {};
}

std::uint32_t LogCollect::deviceNumber(const QByteArray& machineId)
{
    // Keyed, so that the number cannot be matched with the machine id
    // another program reports; the same on every run.
    const QByteArray digest = QMessageAuthenticationCode::hash(machineId, QByteArrayLiteral("presenter device number"),
                                                               QCryptographicHash::Sha256);
    // The first four digest bytes, least significant first: bytes 01 02 03 04 give 0x04030201.
    return std::uint32_t(std::uint8_t(digest[0])) | std::uint32_t(std::uint8_t(digest[1])) << 8
         | std::uint32_t(std::uint8_t(digest[2])) << 16 | std::uint32_t(std::uint8_t(digest[3])) << 24;
}

void LogCollect::start()
{
    logEnabled_ = true;
    postTimer_.start();
}

void LogCollect::stop()
{
    logEnabled_ = false;
    postTimer_.stop();
}

void LogCollect::logWrite(const QString& line)
{
    logQueue_.append(Logger::timeStamp(Clock::system().now()) + line);
    // The queue keeps at most kMaxQueue lines; once a new line overflows it, the oldest is
    // dropped.
    if (logQueue_.size() > kMaxQueue)
        logQueue_.removeFirst();
}

void LogCollect::logPost()
{
    if (!logEnabled_)
        return;
    // The queue is emptied whether or not the post gets through, so lines are never retried; an
    // empty queue sends nothing.
    postArray(logQueue_, false);
    logQueue_.clear();
}

void LogCollect::exceptionWrite(const QString& line)
{
    exceptionWriteArray({Logger::timeStamp(Clock::system().now()) + line});
}

QByteArray LogCollect::body(const QStringList& lines)
{
    const QByteArray json = QJsonDocument(QJsonArray::fromStringList(lines)).toJson(QJsonDocument::Compact);
    // Short bodies go as plain JSON. From kCompressFrom bytes on they are deflated, and an empty
    // result means deflate failed and nothing is sent.
    return json.size() < kCompressFrom ? json : deflate(json);
}

bool LogCollect::postArray(const QStringList& lines, bool exception)
{
    if (lines.isEmpty())
        return false;
    const QByteArray data = body(lines);
    return !data.isEmpty() && post(data, exception);
}

void LogCollect::exceptionPostAsync(const QStringList& lines, std::function<void(bool delivered)> done)
{
    const QByteArray data = lines.isEmpty() ? QByteArray() : body(lines);
    QNetworkReply* reply = data.isEmpty() ? nullptr : send(data, true);
    // The callback is not called when there is nothing to send (no lines, or a failed deflate). It
    // answers false when send refuses, as it does for a URL that is not https.
    if (!reply) {
        if (done && !data.isEmpty())
            done(false);
        return;
    }
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        reply->deleteLater();
        // Any network error, an abort by the deadline or by BoundedAnswer included, counts as not
        // delivered.
        if (done)
            done(reply->error() == QNetworkReply::NoError);
    });
}

QByteArray LogCollect::deflate(const QByteArray& input)
{
    if (input.isEmpty())
        return input;
    z_stream stream{};
    // Level 1 with a window of 31 (15 plus 16) makes zlib write a gzip wrapper instead of a zlib
    // one.
    if (deflateInit2_(&stream, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY, ZLIB_VERSION, int(sizeof(z_stream))) != Z_OK)
        return {};
    constexpr qsizetype kChunk = 16384;
    QByteArray output(kChunk, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    stream.avail_in = static_cast<uInt>(input.size());
    int status = Z_OK;
    do {
        // Z_FINISH answers Z_OK while it runs out of output space. Each pass grows a full buffer
        // by one chunk and resumes at total_out, so 40000 bytes of output take three chunks of
        // 16384.
        if (stream.total_out >= static_cast<uLong>(output.size()))
            output.resize(output.size() + kChunk);
        stream.next_out = reinterpret_cast<Bytef*>(output.data()) + stream.total_out;
        stream.avail_out = static_cast<uInt>(output.size() - static_cast<qsizetype>(stream.total_out));
        status = ::deflate(&stream, Z_FINISH);
    } while (status == Z_OK);
    const bool ok = status == Z_STREAM_END;
    const auto length = static_cast<qsizetype>(stream.total_out);
    deflateEnd(&stream);
    if (!ok)
        return {};
    output.truncate(length);
    return output;
}

QByteArray LogCollect::authorization(const QByteArray& key, quint64 time, quint32 random, quint32 deviceId)
{
    const QByteArray query = QStringLiteral("t=%1&s=51&e=180&r=%2&u=%3&d=0").arg(time).arg(random).arg(deviceId).toLatin1();
    const QByteArray digest = QMessageAuthenticationCode::hash(query, key, QCryptographicHash::Sha1);
    // The 20-byte SHA-1 HMAC of the query comes first, then the query itself, all in Base64, so
    // the signed parameters travel with their signature.
    return (digest + query).toBase64();
}

QByteArray LogCollect::getAuthorization() const
{
    return authorization(configuration_.key, quint64(Clock::system().secondsSinceEpoch()),
                         QRandomGenerator::system()->generate(), configuration_.deviceId);
}

QNetworkRequest LogCollect::request(bool exception, qsizetype length) const
{
    // Resolved as a relative URL: a collectUrl ending in a slash gets log or exception appended,
    // and one without the slash has its last path segment replaced.
    const QUrl url = configuration_.collectUrl.resolved(QUrl(exception ? QStringLiteral("exception") : QStringLiteral("log")));
    QNetworkRequest request(url);
    request.setTransferTimeout(configuration_.timeoutMs);
    // The service reads the type as it has always been sent.
    request.setRawHeader("Content-Type", "appliction/octet-stream");
    request.setRawHeader("Authorization", getAuthorization());
    request.setRawHeader("Origin", url.host().toUtf8());
    request.setHeader(QNetworkRequest::ContentLengthHeader, qint64(length));
    BoundedAnswer::prepare(&request);
    if (!configuration_.caCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(configuration_.caCertificates);
        request.setSslConfiguration(tls);
    }
    return request;
}

QNetworkReply* LogCollect::send(const QByteArray& data, bool exception)
{
    if (!configuration_.collectUrl.isValid() || configuration_.collectUrl.scheme() != u"https")
        return nullptr; // reports travel encrypted or not at all
    if (!network_)
        network_ = new QNetworkAccessManager(this);
    QNetworkReply* reply = network_->post(request(exception, data.size()), data);
    // Nobody reads the answer, yet the reply would hold all of it: it is
    // counted and dropped, and more than a short answer, or a compressed
    // one, ends the post as a failed one.
    BoundedAnswer::read(reply, kMaxAnswerBytes, BoundedAnswer::Body::Drop);
    if (exception) {
        // The whole send, not only each silence: a service that answers a
        // byte at a time must not hold a crashed window either.
        QTimer::singleShot(std::min(configuration_.timeoutMs, kExceptionDeadlineMs), reply, [reply] {
            if (reply->isRunning())
                reply->abort();
        });
    }
    return reply;
}

bool LogCollect::post(const QByteArray& data, bool exception)
{
    QNetworkReply* reply = send(data, exception);
    if (!reply)
        return false;
    if (!exception) {
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        // An ordinary post answers false at once, before any outcome, and its reply deletes itself
        // when finished.
        return false;
    }
    // A crash report is sent before the process ends: wait for the answer
    // or the deadline, whatever it is.
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished would never emit finished() again, and the loop would
    // never quit.
    if (!reply->isFinished())
        loop.exec();
    const bool delivered = reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return delivered;
}
