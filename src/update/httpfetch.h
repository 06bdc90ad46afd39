#pragma once

#include "update/updateservices.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// One GET at a time over HTTPS, its body gathered up to a limit. Ends with
// finished() (any HTTP status) or failed() (no answer, refused address, an
// answer over the limit).
class HttpFetch final : public QObject {
    Q_OBJECT

public:
    HttpFetch(const UpdateServices& services, qint64 maxBytes, QObject* parent = nullptr);
    ~HttpFetch() override;

    void get(const QUrl& url);

signals:
    void finished(int status, const QByteArray& body);
    void failed(const QString& error);

private:
    const UpdateServices& services_;
    qint64 maxBytes_;
    QNetworkAccessManager* network_;
    QPointer<QNetworkReply> reply_;
    QByteArray body_;
};
