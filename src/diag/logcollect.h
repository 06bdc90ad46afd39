#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <functional>

class QNetworkAccessManager;
class QNetworkRequest;

// Reports to the collection service over HTTPS: a queue of time-stamped
// lines posted every 5 seconds, and crash reports posted at once. Each
// request is signed: HMAC-SHA1 over a query of the time, a random number and
// an anonymous device number, followed by that query, in Base64.
class LogCollect final : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaxQueue = 10000;
    static constexpr int kPostIntervalMs = 5000;
    static constexpr int kTimeoutMs = 100000;
    // A crash report's whole send (connection, request and answer) ends
    // after this long: the crashed window waits for it.
    static constexpr int kExceptionDeadlineMs = 4000;
    static constexpr qsizetype kCompressFrom = 512;
    // The service answers with a status; its body is not used.
    static constexpr qint64 kMaxAnswerBytes = 64 * 1024;

    struct Configuration {
        QUrl collectUrl;          // ends in "/public/collect/"
        QByteArray key;           // the signing key
        std::uint32_t deviceId = 0;
        QString caCertificates;   // extra trusted certificates (PEM file); tests only
        int timeoutMs = kTimeoutMs;
    };

    static LogCollect& sharedManager();
    explicit LogCollect(QObject* parent = nullptr);
    ~LogCollect() override;

    void configure(const Configuration& configuration) { configuration_ = configuration; }
    const Configuration& configuration() const { return configuration_; }

    // The anonymous device number: a keyed hash of the machine's identity,
    // which itself never leaves the machine.
    static std::uint32_t deviceNumber(const QByteArray& machineId);
    static QByteArray machineId();

    void start();
    void stop();
    bool logEnabled() const { return logEnabled_; }

    void logWrite(const QString& line);
    void logPost();
    const QStringList& logQueue() const { return logQueue_; }

    // Answers whether the service took the lines (always false for queued
    // lines, which are not waited for).
    bool postArray(const QStringList& lines, bool exception);
    bool exceptionWriteArray(const QStringList& lines) { return postArray(lines, true); }
    void exceptionWrite(const QString& line);
    // Posts a crash report without waiting; done learns whether the service
    // took it (not called when there was nothing to send).
    void exceptionPostAsync(const QStringList& lines, std::function<void(bool delivered)> done);

    // The body of a report: the compact JSON array, gzipped from 512 bytes on.
    static QByteArray body(const QStringList& lines);
    // gzip as the service expects it (level 1, window bits 31, memory level 8);
    // null when the compressor cannot start.
    static QByteArray deflate(const QByteArray& input);
    QByteArray getAuthorization() const;
    static QByteArray authorization(const QByteArray& key, quint64 time, quint32 random, quint32 deviceId);
    QNetworkRequest request(bool exception, qsizetype length) const;

private:
    bool post(const QByteArray& body, bool exception);
    class QNetworkReply* send(const QByteArray& body, bool exception);

    Configuration configuration_;
    bool logEnabled_ = false;
    QStringList logQueue_;
    QTimer postTimer_;
    QNetworkAccessManager* network_ = nullptr;
};
