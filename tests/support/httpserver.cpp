/*
 * Answers each connection once: serve() waits until the whole request head has arrived, counts its
 * path, looks up the route (404 when there is none), and writes the reply after the route's delay,
 * then closes.
 */
#include "support/httpserver.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

HttpServer::HttpServer()
{
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QUrl HttpServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

void HttpServer::serve(QTcpSocket* socket)
{
    // The served flag keeps later readyRead signals on the same socket from answering twice.
    if (socket->property("served").toBool())
        return;
    // Peeking instead of reading lets a head split over several packets build up in the socket
    // until the blank line arrives.
    const QByteArray head = socket->peek(64 * 1024);
    if (!head.contains("\r\n\r\n"))
        return;
    socket->setProperty("served", true);
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QString path = requestLine.size() > 1 ? QString::fromUtf8(requestLine.at(1)) : QString();
    requests_[path] += 1;

    const Route route = routes_.value(path, Route{404, "not found", "text/plain", 0});
    const QByteArray reason = route.status == 200 ? "OK" : route.status == 404 ? "Not Found" : "Error";
    QByteArray response = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + reason + "\r\n";
    response += "Content-Type: " + route.contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n";
    response += route.body;

    QPointer<QTcpSocket> guard(socket);
    // The guard skips the write if the client disconnected during the delay and deleteLater
    // removed the socket.
    QTimer::singleShot(route.delayMs, this, [guard, response] {
        if (!guard)
            return;
        guard->write(response);
        guard->disconnectFromHost();
    });
}
