#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTcpServer>
#include <QUrl>

// A small HTTP/1.1 server on 127.0.0.1 for tests: answers GET requests from a
// table of routes, and counts what was asked for.
class HttpServer : public QObject {
    Q_OBJECT

public:
    struct Route {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        int delayMs = 0;
    };

    HttpServer();
    bool isListening() const { return server_.isListening(); }
    QUrl url(const QString& path) const;

    void setRoute(const QString& path, const Route& route) { routes_.insert(path, route); }
    int requests(const QString& path) const { return requests_.value(path); }

private:
    void serve(QTcpSocket* socket);

    QTcpServer server_;
    QHash<QString, Route> routes_;
    QHash<QString, int> requests_;
};
