#pragma once

#include "share/uploadresponse.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class BoundedAnswer;
class Clock;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The client of the file share service. Every request goes to one HTTPS
// address with a signed token in "Authorization": a cache look-up (does the
// service already hold this file?), which falls back to the upload, the
// upload itself with its progress, and the sync that asks for the receiver's
// current share. Files are read on a worker thread, never on the owner's;
// answers arrive as signals on the thread that owns it.
class ShareClient final : public QObject {
    Q_OBJECT

public:
    static constexpr int kTimeoutMs = 5000;
    static constexpr qint64 kMaxAnswerBytes = 1 << 20;
    static constexpr qint64 kMaxFileBytes = 0xA00000; // 10 MiB; a shared file is smaller
    // An upload's deadline grows by its body at this rate, so that a large
    // file on a slow line (1 Mbit/s and less) still gets through; the idle
    // limit still ends a stalled one early.
    static constexpr qint64 kMinUploadBytesPerSecond = 32 * 1024;
    static constexpr quint32 kFileLifetime = 172800; // two days
    static constexpr quint32 kSyncLifetime = 300;

    struct Configuration {
        QUrl endpoint;          // https, path "/uld/"
        QByteArray key;         // signs the tokens
        QString caCertificates; // extra trusted certificates (PEM file), for a private service
        int timeoutMs = kTimeoutMs; // the whole of a request, not only its idle time
        qint64 maxAnswerBytes = kMaxAnswerBytes;
        qint64 minUploadBytesPerSecond = kMinUploadBytesPerSecond;
    };

    // Whether a path may be shared.
    enum class FileCheck {
        Ok,
        Missing,    // not there, not readable, or not an absolute path
        NotRegular, // a folder, device, pipe or socket
        Empty,
        TooLarge, // kMaxFileBytes or more
    };
    Q_ENUM(FileCheck)

    // The fields of a token's query, in their order.
    struct Query {
        QString deviceId;
        bool password = false;
        QString path; // empty: no file (a sync)
        quint64 hash = 0;
        quint32 index = 0;
        quint64 time = 0;
        quint32 random = 0;
        quint32 expires = 0;
        QString language;
        quint32 size = 0;
    };

    ShareClient(const Clock& clock, QObject* parent = nullptr);
    ~ShareClient() override;

    void configure(const Configuration& configuration) { configuration_ = configuration; }
    const Configuration& configuration() const { return configuration_; }

    // What the file chooser asks of a file, by its entry alone (no reading).
    static FileCheck checkFile(const QString& path);
    // The content of a file that passes those rules, read no further than
    // the limit whatever its entry says. It blocks: never on the main thread.
    static FileCheck readFile(const QString& path, QByteArray* content);
    // MD5 over "kv", the receiver's identity and the content; its first
    // eight bytes little-endian.
    static quint64 digest(const QByteArray& content, const QString& deviceId);
    // The digest of a file; 0 when it cannot be read or is refused by
    // readFile. It blocks like readFile.
    static quint64 getHash(const QString& path, const QString& deviceId);
    // "zh-CN" for a user whose first language is Simplified Chinese, else "en-US".
    static QString getLanguage();
    static QString languageTag(const QStringList& preferredLanguages);
    static QByteArray queryText(const Query& query);
    // Base64 of HMAC-SHA1(query) followed by the query.
    static QByteArray authorization(const QByteArray& key, const QByteArray& query);
    // A token for now, with a fresh random number.
    QByteArray getAuthorization(const QString& path, const QString& deviceId, quint64 hash, quint32 index,
                                quint32 expires, bool password) const;
    // The file's MIME type by its extension; none when the file is missing.
    static std::optional<QString> getMimeType(const QString& path);
    static QByteArray uploadBody(const QByteArray& boundary, const QString& fileName, const QString& mimeType,
                                 const QByteArray& content);
    // The upload's percentage, or -1 when nothing is expected.
    static int percent(qint64 written, qint64 expected);

    // A share of a file: it is read and its digest taken on a worker
    // thread, then the cache look-up runs, then the upload when the service
    // does not hold the file yet. A file that fails the rules ends in
    // fileRefused, before any request.
    void share(const QString& path, const QString& deviceId, bool password);
    // The same with a token made by the caller; the file is read (off this
    // thread) only when the service does not hold it.
    void cacheHit(const QString& path, const QByteArray& auth);
    void uploadFile(const QString& path, const QByteArray& auth);
    void qrSync(const QByteArray& auth);
    bool isUploading() const { return !upload_.isNull() || reading_.isRunning(); }

signals:
    void shared(const UploadResponse& response, bool fromCache);
    void uploadProgress(int percent);
    void uploadFailed();
    void mimeTypeUnknown();
    void fileRefused(ShareClient::FileCheck check);
    // A sync answer: with or without an address.
    void synced(const UploadResponse& response);

private:
    struct LoadedFile {
        FileCheck check = FileCheck::Missing;
        QByteArray content;
        quint64 hash = 0;
    };

    QByteArray token(const QString& path, quint32 size, const QString& deviceId, quint64 hash, quint32 index,
                     quint32 expires, bool password) const;
    QNetworkRequest request() const;
    bool endpointUsable() const;
    // Aborts the reply when the time is up, however busy it keeps.
    static void setDeadline(QNetworkReply* reply, qint64 ms);
    // Reads the file on a worker thread and hands it to then, here; a newer
    // read replaces one still running.
    void readInBackground(const QString& path, const QString& deviceId, std::function<void(const LoadedFile&)> then);
    // The cache look-up; any answer but an address runs fallback.
    void lookUp(const QByteArray& auth, std::function<void()> fallback);
    // A GET with the token; then has the service's answer, or none when the
    // request failed, timed out or was refused or too large.
    void get(const QByteArray& auth, std::function<void(const std::optional<UploadResponse>&)> then);
    void post(const QString& path, const QString& mimeType, const QByteArray& auth, const QByteArray& content);
    void uploadFinished(QNetworkReply* reply, const BoundedAnswer* answer);

    const Clock& clock_;
    Configuration configuration_;
    QNetworkAccessManager* network_;
    QFutureWatcher<LoadedFile> reading_;
    std::function<void(const LoadedFile&)> whenRead_;
    QPointer<QNetworkReply> upload_;
    int lastPercent_ = 0;
};
