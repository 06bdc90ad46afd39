#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslServer>
#include <QUrl>

// An HTTPS server on 127.0.0.1 for tests, with the certificate of
// tests/support/tls: records every request it gets, and answers 200 or, when
// silent, never.
class HttpsRecorder : public QObject {
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    HttpsRecorder();
    bool isListening() const { return server_.isListening(); }
    QUrl url(const QString& path) const;
    static QString certificateFile();

    void setSilent(bool silent) { silent_ = silent; }
    const QList<Request>& requests() const { return requests_; }

private:
    void read(QSslSocket* socket);

    QSslServer server_;
    QHash<QSslSocket*, QByteArray> buffers_;
    QList<Request> requests_;
    bool silent_ = false;
};
