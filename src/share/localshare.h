#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>

class Clock;

struct LocalShareOptions {
    QHostAddress address; // where to listen (IPv4 or IPv6); the address the link names
    quint16 port = 0;     // 0: any free port
    int maxConnections = 16;
    int newConnectionsPerMinutePerClient = 60;
    int clientTimeoutSeconds = 30; // a connection idle this long is closed
    int timeLimitSeconds = 4 * 3600;
};

enum class LocalShareEnd { Stopped, Replaced, Quit, TimeLimit, FileChanged, Failed };

// One file served over HTTP on the local network while the share is on, at
// http://ADDRESS:PORT/s/TOKEN/NAME and nowhere else. TOKEN is 128 random
// bits; with a password the file needs the session cookie that the password
// form sets. The file is opened once at the start and every answer is read
// from that descriptor, so that whatever is put at its path later is never
// served; a change of the file ends the share. The server runs on threads of
// its own (the file is sent from there); this object's thread never waits on
// a client, and its signals arrive on it.
class LocalShare final : public QObject {
    Q_OBJECT

public:
    explicit LocalShare(const Clock& clock, QObject* parent = nullptr);
    ~LocalShare() override; // ends a share that is on, as Quit

    // Serves the file (an absolute path of a regular, non-empty file),
    // replacing a share that is on. False, with a reason in error(), when
    // it cannot; nothing listens then.
    bool start(const QString& path, const QString& password, const LocalShareOptions& options);
    // Closes the port; a share that is off stays off.
    void stop(LocalShareEnd why = LocalShareEnd::Stopped);

    bool isOn() const { return server_ != nullptr; }
    QUrl address() const { return address_; }
    quint16 port() const;
    int finishedDownloads() const { return finishedDownloads_; }
    QString error() const { return error_; }
    // The file shared while on; empty while off.
    QString path() const { return path_; }

    static QString describe(LocalShareEnd why);

signals:
    // The last byte of the file reached a client.
    void downloadFinished(const QString& client, qint64 bytes);
    void ended(LocalShareEnd why);

private:
    struct Server; // the state the server's threads share

    void check();
    void onDownloadFinished(quint64 generation, const QString& client, qint64 bytes);
    void onServerEnded(quint64 generation, LocalShareEnd why);

    const Clock& clock_;
    std::unique_ptr<Server> server_;
    quint64 generation_ = 0;
    QUrl address_;
    QString path_;
    QString error_;
    int finishedDownloads_ = 0;
    QTimer checkTimer_;
};
