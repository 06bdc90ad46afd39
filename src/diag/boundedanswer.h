#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <utility>

class QNetworkReply;
class QNetworkRequest;

// The answer of a web service, read as it arrives and never beyond a cap.
//
// Left to itself Qt offers "gzip, deflate" and inflates what comes back
// before any of our counting sees it, so a few hundred kilobytes of gzip
// could fill the memory whatever cap a client set on what it reads. Every
// request therefore asks for the body as it is (prepare), an answer that
// comes compressed anyway is refused as soon as its headers arrive, and the
// body is counted as it is read: past the cap the transfer is aborted. Every
// client of a web service goes through here.
class BoundedAnswer final : public QObject {
    Q_OBJECT

public:
    enum class Refusal {
        None,
        Encoded,  // a Content-Encoding other than identity: the server's fault
        TooLarge, // more than the cap
    };
    enum class Body { Keep, Drop };

    // Asks the server for the body as it is, which also keeps Qt from
    // inflating it.
    static void prepare(QNetworkRequest* request);

    // Reads the answer of a reply just started, up to maxBytes; a child of
    // the reply, so it goes with it. Made before any other connection to the
    // reply, so that it has read the last bytes before others see finished().
    // Body::Drop counts the bytes and keeps none (an answer nobody reads).
    static BoundedAnswer* read(QNetworkReply* reply, qint64 maxBytes, Body body = Body::Keep);

    Refusal refusal() const { return refusal_; }
    const QByteArray& body() const { return body_; }
    QByteArray takeBody() { return std::exchange(body_, {}); }
    // What was refused, for a log line; empty when nothing was.
    QString reason() const;

private:
    BoundedAnswer(QNetworkReply* reply, qint64 maxBytes, Body body);
    void checkEncoding();
    void collect();
    void refuse(Refusal refusal);

    QNetworkReply* reply_;
    qint64 maxBytes_;
    Body keep_;
    qint64 received_ = 0;
    QByteArray body_;
    QByteArray encoding_;
    Refusal refusal_ = Refusal::None;
};
