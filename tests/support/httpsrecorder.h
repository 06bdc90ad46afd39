#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslServer>
#include <QUrl>

#include <functional>

// An HTTPS server on 127.0.0.1 for tests, with the certificate of
// tests/support/tls: records every request it gets, and answers as the test
// tells it (by default 200 with no body) or, when silent, never.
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
    ~HttpsRecorder() override;
    bool isListening() const { return server_.isListening(); }
    QUrl url(const QString& path) const;
    static QString certificateFile();

    void setSilent(bool silent) { silent_ = silent; }
    // The status and body of the answer to each request.
    struct Answer {
        // Not an aggregate, so that the short forms {status, body} stay free of warnings.
        Answer(int status_ = 200, QByteArray body_ = {}, QByteArray headers_ = {}, int trickleMs_ = 0,
               qsizetype chunkBytes_ = 0)
            : status(status_), body(std::move(body_)), headers(std::move(headers_)), trickleMs(trickleMs_),
              chunkBytes(chunkBytes_)
        {
        }
        int status;
        QByteArray body;
        QByteArray headers; // extra header lines, each ending in "\r\n"
        int trickleMs;      // when set, the head goes out at once and the body two bytes at a time, this far apart
        // When set, the head goes out at once and the body in pieces of this
        // size, each once the one before has left: a client that stops
        // reading is sent little more.
        qsizetype chunkBytes;
    };
    void setAnswer(std::function<Answer(const Request&)> answer) { answer_ = std::move(answer); }
    static QByteArray response(const Answer& answer);
    // The status line and headers of an answer.
    static QByteArray head(const Answer& answer);
    const QList<Request>& requests() const { return requests_; }

private:
    void read(QSslSocket* socket);

    QSslServer server_;
    QHash<QSslSocket*, QByteArray> buffers_;
    QList<Request> requests_;
    bool silent_ = false;
    std::function<Answer(const Request&)> answer_;
};
