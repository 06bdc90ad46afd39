#pragma once

#include "update/updateservices.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// One GET at a time over HTTPS, its body gathered up to a limit as it
// arrives (BoundedAnswer). Ends with finished() (any HTTP status), failed()
// (no answer: worth another try), serverFailed() (a compressed answer: the
// server's fault, like a bad status) or refused() (an address that is not
// https, an answer over the limit: final).
class HttpFetch final : public QObject {
    Q_OBJECT

public:
    enum class Refusal { NotHttps, TooLarge };

    HttpFetch(const UpdateServices& services, qint64 maxBytes, QObject* parent = nullptr);
    ~HttpFetch() override;

    void get(const QUrl& url);
    void setMaxBytes(qint64 maxBytes) { maxBytes_ = maxBytes; }
    qint64 maxBytes() const { return maxBytes_; }

signals:
    void finished(int status, const QByteArray& body);
    void failed(const QString& error);
    void serverFailed(const QString& reason);
    void refused(HttpFetch::Refusal refusal);

private:
    const UpdateServices& services_;
    qint64 maxBytes_;
    QNetworkAccessManager* network_;
    QPointer<QNetworkReply> reply_;
};
