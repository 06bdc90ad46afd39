#pragma once

#include "share/localshare.h"

#include <QByteArray>
#include <QString>

#include <microhttpd.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>

class Clock;

// The server of one share: libmicrohttpd on threads of its own, the file it
// watches, the snapshot it serves and the bookkeeping of its connections
// (new ones a minute and open ones per address, the reserve for addresses
// that hold none, each request's deadline, wrong passwords). Its threads
// never reach the owner's objects: what they report goes through Events.
class ShareServer final {
public:
    // Called on the server's threads.
    struct Events {
        // The last byte of the file reached a client.
        std::function<void(const QString& client, qint64 bytes)> downloadFinished;
        // The share may no longer answer; told once.
        std::function<void(LocalShareEnd why)> ended;
    };

    explicit ShareServer(const Clock& clock);
    ~ShareServer(); // resets every connection, closes the port and joins the threads
    ShareServer(const ShareServer&) = delete;
    ShareServer& operator=(const ShareServer&) = delete;

    // Opens the file to share (kept open, and watched for changes); false,
    // with the reason, when it is no regular, non-empty file.
    bool openFile(const QString& path, struct stat* opened, QString* error);
    // The rest of the share: a random token, session and entity tag, the
    // password, the end and the limits.
    void configure(const QString& password, const LocalShareOptions& options, Events events);
    void setSnapshot(int file); // what is served; the server's from now on
    bool listen(const LocalShareOptions& options);

    quint16 port() const;
    int file() const { return fd_; }
    qint64 size() const { return size_; }
    QString name() const { return name_; }
    QByteArray filePath() const { return filePath_; }
    qint64 endsAt() const { return endsAt_; }
    bool fileUnchanged() const;
    // Closes the connections whose request is overdue, however slowly its
    // bytes still come; the server's thread sees the end and lets them go.
    void cutOverdue(std::chrono::steady_clock::time_point now);

private:
    using SteadyTime = std::chrono::steady_clock::time_point;
    struct Request;
    struct OpenConnection;
    struct Attempts {
        int wrong = 0;
        SteadyTime since;
    };

    bool stillOn();
    MHD_Result queue(MHD_Connection* connection, const Request& request, unsigned status, MHD_Response* response);
    MHD_Result send(MHD_Connection* connection, const Request& request, unsigned status, const QByteArray& body,
                    const char* type, const std::function<void(MHD_Response*)>& more = {});
    MHD_Result sendPage(MHD_Connection* connection, const Request& request, unsigned status, bool wrong,
                        bool tooMany);
    MHD_Result sendFile(MHD_Connection* connection, Request* request, bool head);
    bool hasSession(MHD_Connection* connection) const;
    MHD_Result checkPassword(MHD_Connection* connection, const Request& request);

    static MHD_Result accept(void* cls, const sockaddr* address, socklen_t);
    static void notify(void* cls, MHD_Connection* connection, void** socketContext,
                       MHD_ConnectionNotificationCode code);
    static OpenConnection* openConnection(MHD_Connection* connection);
    static void completed(void* cls, MHD_Connection* connection, void** requestState,
                          MHD_RequestTerminationCode how);
    static MHD_Result answer(void* cls, MHD_Connection* connection, const char* url, const char* method,
                             const char*, const char* upload, size_t* uploadSize, void** requestState);

    const Clock& clock_;
    Events events_;

    int fd_ = -1;       // the file itself, watched for changes
    int snapshot_ = -1; // what is served
    QByteArray path_;   // in the file system's encoding
    dev_t device_ = 0;
    ino_t inode_ = 0;
    qint64 size_ = 0;
    timespec modified_{};

    QString name_;
    QByteArray nameUtf8_;
    QByteArray token_;
    QByteArray session_;            // the cookie's value once the password was given
    QByteArray passwordHash_;       // empty: no password
    QByteArray filePath_;           // "/s/TOKEN/NAME", encoded
    QByteArray entityTag_;          // random for each share: it names this snapshot
    QByteArray contentType_;
    QByteArray contentDisposition_;
    qint64 endsAt_ = 0; // seconds since the epoch
    int newConnectionsPerMinute_ = 60;
    int maxConnections_ = 16;
    int reservedConnections_ = 0; // for addresses that hold none
    int maxRequestsPerConnection_ = 100;
    std::chrono::milliseconds requestHeaders_{10000};

    std::mutex mutex_; // guards what follows
    std::map<std::string, std::deque<SteadyTime>> connections_;
    std::map<std::string, Attempts> attempts_;
    std::set<OpenConnection*> openConnections_;
    std::map<std::string, int> openPerClient_;
    bool reportedEnd_ = false;

    MHD_Daemon* daemon_ = nullptr;
};
