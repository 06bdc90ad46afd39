/*
 * Records each request on its TLS sockets and answers it: read() buffers bytes per socket until a
 * head and its Content-Length body are whole, stores the request, then sends answer_'s reply at
 * once, two bytes per timer tick, or in chunks paced by encryptedBytesWritten.
 */
#include "support/httpsrecorder.h"

#include <QFile>
#include <QSslKey>
#include <QSslSocket>
#include <QTimer>

#include <memory>

QString HttpsRecorder::certificateFile() { return QStringLiteral(PRESENTER_SOURCE_DIR "/tests/support/tls/server.crt"); }

HttpsRecorder::HttpsRecorder()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(QSslCertificate::fromPath(certificateFile()));
    QFile keyFile(QStringLiteral(PRESENTER_SOURCE_DIR "/tests/support/tls/server.key"));
    // When the key file cannot be opened, no private key is set.
    if (keyFile.open(QIODevice::ReadOnly))
        tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(tls);
    connect(&server_, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* next = server_.nextPendingConnection()) {
            auto* socket = static_cast<QSslSocket*>(next);
            connect(socket, &QSslSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            // Dropping the buffer when its socket is destroyed keeps buffers_ from holding a
            // dangling key.
            connect(socket, &QObject::destroyed, this, [this, socket] { buffers_.remove(socket); });
        }
    });
    server_.listen(QHostAddress::LocalHost, 0);
}

HttpsRecorder::~HttpsRecorder()
{
    // The connections still open go first, while their bookkeeping exists.
    server_.close();
    // Disconnecting from this first stops the destroyed handlers from reaching buffers_ while the
    // recorder is being torn down.
    for (QSslSocket* socket : server_.findChildren<QSslSocket*>()) {
        socket->disconnect(this);
        delete socket;
    }
}

QUrl HttpsRecorder::url(const QString& path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

void HttpsRecorder::read(QSslSocket* socket)
{
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    // Header lines follow the request line; a line with no colon, or one starting with it, is
    // skipped.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A missing Content-Length counts as zero. With the blank line at 100 and length 5, the
    // request is whole once the buffer holds 109 bytes.
    const qsizetype length = request.headers.value("content-length").toLongLong();
    if (buffer.size() < end + 4 + length)
        return;
    request.body = buffer.mid(end + 4, length);
    // Any pipelined next request stays in the buffer and is handled only on the next readyRead.
    buffer.remove(0, end + 4 + length);
    requests_.append(request);
    // A silent recorder still records the request but writes nothing.
    if (silent_)
        return;
    const Answer answer = answer_ ? answer_(request) : Answer{};
    if (answer.chunkBytes > 0) {
        socket->write(head(answer));
        auto sent = std::make_shared<qsizetype>(0);
        // Each time encrypted bytes leave, the next chunk goes out: a 10-byte body with chunkBytes
        // 4 leaves as 4, 4 and 2 bytes.
        connect(socket, &QSslSocket::encryptedBytesWritten, socket, [socket, sent, answer] {
            if (*sent >= answer.body.size())
                return;
            socket->write(answer.body.mid(*sent, answer.chunkBytes));
            *sent += answer.chunkBytes;
        });
        return;
    }
    if (answer.trickleMs <= 0) {
        socket->write(response(answer));
        return;
    }
    // The head at once, so that the client sees a live answer.
    const QByteArray whole = response(answer);
    const qsizetype head = whole.size() - answer.body.size();
    socket->write(whole.left(head));
    // The timer is a child of the socket, so it dies with the socket.
    auto* drip = new QTimer(socket);
    connect(drip, &QTimer::timeout, socket, [socket, drip, rest = whole.mid(head)]() mutable {
        socket->write(rest.left(2));
        rest.remove(0, 2);
        if (rest.isEmpty())
            drip->stop();
    });
    drip->start(answer.trickleMs);
}

QByteArray HttpsRecorder::head(const Answer& answer)
{
    return "HTTP/1.1 " + QByteArray::number(answer.status) + (answer.status == 200 ? " OK" : " Status")
         + "\r\nContent-Length: " + QByteArray::number(answer.body.size())
         + "\r\nContent-Type: application/json\r\n" + answer.headers + "Connection: close\r\n\r\n";
}

QByteArray HttpsRecorder::response(const Answer& answer) { return head(answer) + answer.body; }
