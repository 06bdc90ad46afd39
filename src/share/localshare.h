#pragma once

#include "share/sharesnapshot.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>

class Clock;
class ShareServer;

struct LocalShareOptions {
    QHostAddress address; // where to listen (IPv4 or IPv6); the address the link names
    quint16 port = 0;     // 0: any free port
    int maxConnections = 16;
    int newConnectionsPerMinutePerClient = 60;
    int clientTimeoutSeconds = 30; // a connection idle this long is closed
    // A request's headers must be whole this long after its connection
    // opened, or after the connection's last answer ended, however slowly
    // bytes keep coming.
    int requestHeadersMs = 10000;
    int maxRequestsPerConnection = 100; // then the answer closes the connection
    int timeLimitSeconds = 4 * 3600;
    // Where the private copy of the file is made (a folder of the user's
    // own, 0700); empty: "share" in the application's cache folder.
    QString snapshotFolder;
    qint64 maxCopyBytes = qint64(8) << 30; // a larger file is shared only where it can be cloned
};

enum class LocalShareEnd { Stopped, Replaced, Quit, TimeLimit, FileChanged, Failed };

// One file served over HTTP on the local network while the share is on, at
// http://ADDRESS:PORT/s/TOKEN/NAME and nowhere else. TOKEN is 128 random
// bits; with a password the file needs the session cookie that the password
// form sets. Every answer is read from a snapshot of the file taken at the
// start: a clone where the file system makes one, else a private copy
// (unlinked, so that nothing of it outlives the share), so that neither a
// write into the file nor whatever is put at its path later is ever served;
// a change of the file ends the share, and an end cuts every connection at
// once. The server runs on threads of its own (the file is sent from
// there), a copy too large to make at once on another; this object's thread
// never waits on a client, and its signals arrive on it.
class LocalShare final : public QObject {
    Q_OBJECT

public:
    explicit LocalShare(const Clock& clock, QObject* parent = nullptr);
    ~LocalShare() override; // ends a share that is on, as Quit

    // Serves the file (an absolute path of a regular, non-empty file),
    // replacing a share that is on. False, with a reason in error(), when
    // it cannot; nothing listens then. True: on at once (started() came
    // already), or, for a copy that takes a while, preparing; started() or
    // ended() follows.
    bool start(const QString& path, const QString& password, const LocalShareOptions& options);
    // Closes the port and every connection (or drops the copy under way);
    // a share that is off stays off.
    void stop(LocalShareEnd why = LocalShareEnd::Stopped);

    bool isOn() const { return server_ != nullptr; }
    // The copy of the file is under way; nothing listens yet.
    bool isPreparing() const { return pending_ != nullptr; }
    QUrl address() const { return address_; }
    quint16 port() const;
    int finishedDownloads() const { return finishedDownloads_; }
    QString error() const { return error_; }
    // The file shared while on or preparing; empty while off.
    QString path() const { return path_; }

    static QString describe(LocalShareEnd why);

signals:
    // Listening: address() is the share's.
    void started();
    // Bytes of the file copied so far while preparing.
    void preparing(qint64 copied, qint64 size);
    // The last byte of the file reached a client.
    void downloadFinished(const QString& client, qint64 bytes);
    void ended(LocalShareEnd why);

private:
    bool listen(std::unique_ptr<ShareServer> server, const LocalShareOptions& options);
    void finishPreparation();
    void dropPreparation();
    void check();
    void sweep();
    void onDownloadFinished(quint64 generation, const QString& client, qint64 bytes);
    void onServerEnded(quint64 generation, LocalShareEnd why);

    const Clock& clock_;
    std::unique_ptr<ShareServer> server_;
    std::unique_ptr<ShareServer> pending_; // while preparing
    ShareSnapshot snapshot_;               // made before the server listens
    LocalShareOptions pendingOptions_;
    quint64 generation_ = 0;
    QUrl address_;
    QString path_;
    QString error_;
    int finishedDownloads_ = 0;
    QTimer checkTimer_;
    QTimer sweepTimer_; // request deadlines
};
