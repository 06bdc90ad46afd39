#pragma once

#include "share/uploadresponse.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class Clock;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The client of the file share service. Every request goes to one HTTPS
// address with a signed token in "Authorization": a cache look-up (does the
// service already hold this file?), which falls back to the upload, the
// upload itself with its progress, and the sync that asks for the receiver's
// current share. Answers arrive as signals on the thread that owns it.
class ShareClient final : public QObject {
    Q_OBJECT

public:
    static constexpr int kTimeoutMs = 5000;
    static constexpr qint64 kMaxAnswerBytes = 1 << 20;
    static constexpr quint32 kFileLifetime = 172800; // two days
    static constexpr quint32 kSyncLifetime = 300;

    struct Configuration {
        QUrl endpoint;          // https, path "/uld/"
        QByteArray key;         // signs the tokens
        QString caCertificates; // extra trusted certificates (PEM file), for a private service
        int timeoutMs = kTimeoutMs;
        qint64 maxAnswerBytes = kMaxAnswerBytes;
    };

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

    // MD5 over "kv", the receiver's identity and the file; its first eight
    // bytes little-endian. 0 when the file cannot be read.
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

    // A share: the cache look-up, then the upload when the service does not
    // hold the file yet.
    void cacheHit(const QString& path, const QByteArray& auth);
    void uploadFile(const QString& path, const QByteArray& auth);
    void qrSync(const QByteArray& auth);
    bool isUploading() const { return !upload_.isNull(); }

signals:
    void shared(const UploadResponse& response, bool fromCache);
    void uploadProgress(int percent);
    void uploadFailed();
    void mimeTypeUnknown();
    // A sync answer: with or without an address.
    void synced(const UploadResponse& response);

private:
    QNetworkRequest request() const;
    bool endpointUsable() const;
    // Gathers the answer of a reply, refusing more than the limit.
    void collect(QNetworkReply* reply, QByteArray* buffer, bool* tooLarge);
    void uploadFinished(QNetworkReply* reply);

    const Clock& clock_;
    Configuration configuration_;
    QNetworkAccessManager* network_;
    QPointer<QNetworkReply> upload_;
    QByteArray responseData_;
    bool responseTooLarge_ = false;
    int lastPercent_ = 0;
};
