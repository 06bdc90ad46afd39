#include "share/localshare.h"

#include "base/clock.h"
#include "diag/logexcerpt.h"
#include "diag/logwrite.h"
#include "platform/paths.h"
#include "share/sharerequest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <microhttpd.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <functional>
#include <fcntl.h>
#include <linux/fs.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kSessionCookie[] = "session";
constexpr qsizetype kMaxFormBytes = 4096;
constexpr int kMaxPasswordAttempts = 5; // wrong passwords a client may try a minute
constexpr auto kMinute = std::chrono::seconds(60);
constexpr size_t kMaxClientsRemembered = 4096;
constexpr int kCheckIntervalMs = 1000;
constexpr int kServerNice = 10;
// Each thread sends to several clients; two keep a second core busy.
constexpr unsigned kServerThreads = 2;
// So that one device cannot take every connection.
constexpr int kConnectionsPerClient = 4;
// The part of the connection limit kept for addresses that hold none yet:
// a few devices at their share of it leave room for the next one.
constexpr int kReservedShareOfConnections = 4; // a quarter
// A file this small is copied at once, quicker than the port is opened;
// a larger one on a thread of its own, with its progress shown.
constexpr qint64 kCopyAtOnceBytes = 1 << 20;
constexpr qint64 kCopyChunkBytes = 1 << 20;
// What a copy leaves free on its file system.
constexpr qint64 kKeepFreeBytes = qint64(256) << 20;
constexpr char kSnapshotPrefix[] = "snapshot-";
constexpr int kMaxSweepIntervalMs = 250;

using SteadyTime = std::chrono::steady_clock::time_point;

QByteArray randomHex128()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}

QByteArray passwordDigest(QByteArrayView password)
{
    return QCryptographicHash::hash(password, QCryptographicHash::Sha256);
}

// What the server knows of one request while it is answered.
struct Request {
    bool reachesEnd = false; // a GET whose answer ends at the file's last byte
    qint64 bytes = 0;
    QString client;
    QByteArray body;
    bool bodyTooLarge = false;
    bool keepAlive = false; // the connection stays open for another request
};

QString clientOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return QStringLiteral("?");
    QHostAddress address(info->client_addr);
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(v4);
    return address.toString();
}

std::string clientKey(const sockaddr* address)
{
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        return std::string(reinterpret_cast<const char*>(&in->sin_addr), sizeof in->sin_addr);
    }
    if (address->sa_family == AF_INET6) {
        const auto* in = reinterpret_cast<const sockaddr_in6*>(address);
        return std::string(reinterpret_cast<const char*>(&in->sin6_addr), sizeof in->sin6_addr);
    }
    return {};
}

// Leaves the path as the client sent it: the routing decodes the name
// itself, and must see an encoded slash as one.
size_t keepEscaped(void*, MHD_Connection*, char* text)
{
    return std::strlen(text);
}

void addHeader(MHD_Response* response, const char* name, const QByteArray& value)
{
    MHD_add_response_header(response, name, value.constData());
}

void addCommonHeaders(MHD_Response* response)
{
    MHD_add_response_header(response, "Cache-Control", "no-store");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool sameContent(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The folder of the snapshots, made if missing, the user's own and closed to
// others; a snapshot an earlier run left behind (it crashed between making
// one and unlinking it) is removed. Its descriptor, or -1 and the reason.
int openSnapshotFolder(const QString& folder, QString* error)
{
    const QByteArray path = QFile::encodeName(folder);
    const qsizetype slash = folder.lastIndexOf(u'/');
    if (slash > 0)
        QDir().mkpath(folder.first(slash));
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *error = QStringLiteral("cannot make the folder for the copy: %1").arg(systemError(errno));
        return -1;
    }
    const int descriptor = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat entry {};
    if (descriptor < 0 || ::fstat(descriptor, &entry) != 0 || entry.st_uid != ::geteuid() ||
        ((entry.st_mode & 077) != 0 && ::fchmod(descriptor, 0700) != 0)) {
        *error = QStringLiteral("the folder for the copy is not the user's own");
        if (descriptor >= 0)
            ::close(descriptor);
        return -1;
    }
    const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!listing && copy >= 0)
        ::close(copy);
    if (listing) {
        std::vector<std::string> left;
        while (const dirent* item = ::readdir(listing))
            if (std::strncmp(item->d_name, kSnapshotPrefix, sizeof kSnapshotPrefix - 1) == 0)
                left.emplace_back(item->d_name);
        ::closedir(listing);
        for (const std::string& name : left)
            ::unlinkat(descriptor, name.c_str(), 0);
    }
    return descriptor;
}

// A file for the snapshot that no other process can open and that no name
// keeps: gone with its last descriptor, however the application ends.
int createSnapshotFile(int folder, QString* error)
{
    int file = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file >= 0)
        return file;
    // File systems without unnamed files: a name for an instant.
    const std::string name = kSnapshotPrefix + randomHex128().toStdString();
    file = ::openat(folder, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0) {
        *error = QStringLiteral("cannot make the copy: %1").arg(systemError(errno));
        return -1;
    }
    ::unlinkat(folder, name.c_str(), 0);
    return file;
}

// The making of a snapshot: the file's bytes as they are now, in a file no
// later write into the original reaches. Runs on any thread; only the
// atomics are looked at from another meanwhile.
struct SnapshotJob {
    int source = -1;
    int target = -1; // the job's until taken
    qint64 size = 0;
    struct stat opened {};
    qint64 maxCopyBytes = 0;
    std::atomic<bool> cancel{false};
    std::atomic<qint64> copied{0};
    // The outcome.
    QString error;
    bool changed = false; // the file changed while it was read

    ~SnapshotJob()
    {
        if (target >= 0)
            ::close(target);
    }

    void run()
    {
        // A clone shares the blocks until one side writes: instant, and no room taken.
        if (::ioctl(target, FICLONE, source) != 0 && !copy())
            return;
        copied = size;
        struct stat now {};
        if (::fstat(source, &now) != 0 || !sameContent(now, opened)) {
            changed = true;
            error = QStringLiteral("the file changed while it was copied");
        }
    }

    bool copy()
    {
        if (size > maxCopyBytes) {
            error = QStringLiteral("the file is larger than %1 MiB and cannot be cloned here").arg(maxCopyBytes >> 20);
            return false;
        }
        struct statvfs space {};
        if (::fstatvfs(target, &space) == 0 &&
            static_cast<qint64>(space.f_bavail) * static_cast<qint64>(space.f_frsize) < size + kKeepFreeBytes) {
            error = QStringLiteral("not enough free space for a copy of the file (%1 MiB)").arg((size >> 20) + 1);
            return false;
        }
        bool plain = false; // read and write, where the kernel copies nothing itself
        std::vector<char> buffer;
        loff_t in = 0;
        loff_t out = 0;
        while (in < size) {
            if (cancel) {
                error = QStringLiteral("cancelled");
                return false;
            }
            const size_t chunk = static_cast<size_t>(std::min<qint64>(kCopyChunkBytes, size - in));
            ssize_t n = -1;
            if (!plain) {
                n = ::copy_file_range(source, &in, target, &out, chunk, 0);
                if (n < 0 && in == 0 && (errno == ENOSYS || errno == EXDEV || errno == EOPNOTSUPP || errno == EINVAL)) {
                    plain = true;
                    continue;
                }
            } else {
                buffer.resize(kCopyChunkBytes);
                n = ::pread(source, buffer.data(), chunk, in);
                for (ssize_t written = 0; n > 0 && written < n;) {
                    const ssize_t w = ::pwrite(target, buffer.data() + written, static_cast<size_t>(n - written),
                                               out + written);
                    if (w < 0 && errno != EINTR) {
                        n = -1;
                        break;
                    }
                    written += std::max<ssize_t>(w, 0);
                }
                if (n > 0) {
                    in += n;
                    out += n;
                }
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = QStringLiteral("cannot copy the file: %1").arg(systemError(errno));
                return false;
            }
            if (n == 0) { // shorter than when it was opened
                changed = true;
                error = QStringLiteral("the file changed while it was copied");
                return false;
            }
            copied = in;
        }
        return true;
    }
};

// One connection as the server's threads and the sweep see it.
struct OpenConnection {
    int socket = -1;
    std::string client;
    // The next request must be whole by then; none while a request is answered.
    SteadyTime deadline = SteadyTime::max();
    int requests = 0;
    bool cut = false;
};

} // namespace

struct LocalShare::Preparation {
    SnapshotJob job;
    std::thread thread;
    qint64 reported = -1; // the last progress told
};

struct LocalShare::Server {
    LocalShare* owner = nullptr;
    quint64 generation = 0;
    const Clock* clock = nullptr;

    int fd = -1;       // the file itself, watched for changes
    int snapshot = -1; // what is served
    QByteArray path;   // in the file system's encoding
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    timespec modified{};

    QString name;
    QByteArray nameUtf8;
    QByteArray token;
    QByteArray session;        // the cookie's value once the password was given
    QByteArray passwordHash;   // empty: no password
    QByteArray filePath;       // "/s/TOKEN/NAME", encoded
    QByteArray entityTag;      // random for each share: it names this snapshot
    QByteArray contentType;
    QByteArray contentDisposition;
    qint64 endsAt = 0; // seconds since the epoch
    int newConnectionsPerMinute = 60;
    int maxConnections = 16;
    int reservedConnections = 0; // for addresses that hold none
    int maxRequestsPerConnection = 100;
    std::chrono::milliseconds requestHeaders{10000};

    std::mutex mutex; // guards what follows
    std::map<std::string, std::deque<SteadyTime>> connections;
    struct Attempts {
        int wrong = 0;
        SteadyTime since;
    };
    std::map<std::string, Attempts> attempts;
    std::set<OpenConnection*> openConnections;
    std::map<std::string, int> openPerClient;
    bool reportedEnd = false;

    MHD_Daemon* daemon = nullptr;

    ~Server()
    {
        if (daemon) {
            // Whatever the kernel still holds for a client goes too: the
            // connections are reset, not drained.
            {
                std::lock_guard lock(mutex);
                const linger reset{1, 0};
                for (const OpenConnection* connection : openConnections)
                    ::setsockopt(connection->socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            }
            MHD_stop_daemon(daemon); // closes the port and every connection, and joins the threads
        }
        if (snapshot >= 0)
            ::close(snapshot);
        if (fd >= 0)
            ::close(fd);
    }

    bool fileUnchanged() const
    {
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || opened.st_size != size || opened.st_mtim.tv_sec != modified.tv_sec ||
            opened.st_mtim.tv_nsec != modified.tv_nsec)
            return false;
        struct stat entry {};
        return ::lstat(path.constData(), &entry) == 0 && entry.st_dev == device && entry.st_ino == inode;
    }

    // Whether the share may still answer; when not, the owner hears why once.
    bool stillOn()
    {
        LocalShareEnd why;
        if (clock->secondsSinceEpoch() >= endsAt)
            why = LocalShareEnd::TimeLimit;
        else if (!fileUnchanged())
            why = LocalShareEnd::FileChanged;
        else
            return true;
        {
            std::lock_guard lock(mutex);
            if (std::exchange(reportedEnd, true))
                return false;
        }
        QMetaObject::invokeMethod(
            owner, [owner = owner, generation = generation, why] { owner->onServerEnded(generation, why); },
            Qt::QueuedConnection);
        return false;
    }

    // Closes the connections whose request is overdue, however slowly its
    // bytes still come; the server's thread sees the end and lets them go.
    void cutOverdue(SteadyTime now)
    {
        std::lock_guard lock(mutex);
        for (OpenConnection* connection : openConnections) {
            if (!connection->cut && now >= connection->deadline) {
                connection->cut = true;
                ::shutdown(connection->socket, SHUT_RDWR);
            }
        }
    }

    static MHD_Result accept(void* cls, const sockaddr* address, socklen_t)
    {
        // The server's thread gives way to the rest of the application,
        // whose main thread handles the remote's motion.
        static thread_local const int niced = ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kServerNice);
        (void)niced;
        auto* self = static_cast<Server*>(cls);
        const std::string key = clientKey(address);
        const SteadyTime now = std::chrono::steady_clock::now();
        std::lock_guard lock(self->mutex);
        // An address that holds a connection already does not take the last
        // free ones: they wait for a device not yet served.
        if (self->openPerClient.contains(key) &&
            static_cast<int>(self->openConnections.size()) >= self->maxConnections - self->reservedConnections)
            return MHD_NO;
        if (self->connections.size() >= kMaxClientsRemembered) {
            for (auto it = self->connections.begin(); it != self->connections.end();) {
                if (it->second.empty() || now - it->second.back() >= kMinute)
                    it = self->connections.erase(it);
                else
                    ++it;
            }
            if (self->connections.size() >= kMaxClientsRemembered && !self->connections.contains(key))
                return MHD_NO;
        }
        std::deque<SteadyTime>& times = self->connections[key];
        while (!times.empty() && now - times.front() >= kMinute)
            times.pop_front();
        if (static_cast<int>(times.size()) >= self->newConnectionsPerMinute)
            return MHD_NO;
        times.push_back(now);
        return MHD_YES;
    }

    static void notify(void* cls, MHD_Connection* connection, void** socketContext, MHD_ConnectionNotificationCode code)
    {
        auto* self = static_cast<Server*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* socket = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            const MHD_ConnectionInfo* address =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            auto* open = new OpenConnection;
            open->socket = socket ? socket->connect_fd : -1;
            open->client = address && address->client_addr ? clientKey(address->client_addr) : std::string();
            open->deadline = std::chrono::steady_clock::now() + self->requestHeaders;
            *socketContext = open;
            std::lock_guard lock(self->mutex);
            self->openConnections.insert(open);
            ++self->openPerClient[open->client];
            return;
        }
        // Told before the socket is closed: the sweep never sees a descriptor
        // that might be another's by then.
        auto* open = static_cast<OpenConnection*>(*socketContext);
        *socketContext = nullptr;
        if (!open)
            return;
        {
            std::lock_guard lock(self->mutex);
            self->openConnections.erase(open);
            if (--self->openPerClient[open->client] <= 0)
                self->openPerClient.erase(open->client);
        }
        delete open;
    }

    static OpenConnection* openConnection(MHD_Connection* connection)
    {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<OpenConnection*>(info->socket_context) : nullptr;
    }

    static void completed(void* cls, MHD_Connection* connection, void** requestState, MHD_RequestTerminationCode how)
    {
        auto* self = static_cast<Server*>(cls);
        if (OpenConnection* open = openConnection(connection)) {
            // The next request on the connection has its time from now.
            std::lock_guard lock(self->mutex);
            open->deadline = std::chrono::steady_clock::now() + self->requestHeaders;
        }
        auto* request = static_cast<Request*>(*requestState);
        *requestState = nullptr;
        if (!request)
            return;
        if (how == MHD_REQUEST_TERMINATED_COMPLETED_OK && request->reachesEnd) {
            QMetaObject::invokeMethod(
                self->owner,
                [owner = self->owner, generation = self->generation, client = request->client, bytes = request->bytes] {
                    owner->onDownloadFinished(generation, client, bytes);
                },
                Qt::QueuedConnection);
        }
        delete request;
    }

    // Queues the answer; the connection stays open for the client's next
    // request only after a GET or HEAD, and for so many requests.
    MHD_Result queue(MHD_Connection* connection, const Request& request, unsigned status, MHD_Response* response)
    {
        if (!request.keepAlive)
            MHD_add_response_header(response, "Connection", "close");
        if (OpenConnection* open = openConnection(connection)) {
            std::lock_guard lock(mutex);
            open->deadline = SteadyTime::max(); // the answer takes what it takes; idle, it times out
        }
        const MHD_Result result = MHD_queue_response(connection, status, response);
        MHD_destroy_response(response);
        return result;
    }

    MHD_Result send(MHD_Connection* connection, const Request& request, unsigned status, const QByteArray& body,
                    const char* type, const std::function<void(MHD_Response*)>& more = {})
    {
        MHD_Response* response = MHD_create_response_from_buffer(static_cast<size_t>(body.size()),
                                                                 const_cast<char*>(body.constData()),
                                                                 MHD_RESPMEM_MUST_COPY);
        if (!response)
            return MHD_NO;
        addCommonHeaders(response);
        if (type)
            MHD_add_response_header(response, "Content-Type", type);
        if (more)
            more(response);
        return queue(connection, request, status, response);
    }

    MHD_Result sendPage(MHD_Connection* connection, const Request& request, unsigned status, bool wrong,
                        bool tooMany)
    {
        return send(connection, request, status, sharerequest::passwordPage(name, wrong, tooMany),
                    "text/html; charset=utf-8", [](MHD_Response* response) {
                        MHD_add_response_header(response, "Content-Security-Policy",
                                                "default-src 'none'; form-action 'self'; frame-ancestors 'none'");
                        MHD_add_response_header(response, "X-Frame-Options", "DENY");
                    });
    }

    MHD_Result sendFile(MHD_Connection* connection, Request* request, bool head)
    {
        const char* rangeHeader = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Range");
        sharerequest::Range range = sharerequest::range(rangeHeader ? rangeHeader : "", size);
        // A range of another version of the file is no part of this one.
        const char* ifRange = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "If-Range");
        if (ifRange && !sharerequest::ifRangeHolds(ifRange, entityTag))
            range = {};
        if (range.kind == sharerequest::Range::Unsatisfiable) {
            return send(connection, *request, MHD_HTTP_RANGE_NOT_SATISFIABLE, {}, nullptr,
                        [this, range](MHD_Response* r) {
                            addHeader(r, "Content-Range", sharerequest::contentRange(range, size));
                        });
        }
        const bool partial = range.kind == sharerequest::Range::Partial;
        const qint64 first = partial ? range.first : 0;
        const qint64 length = partial ? range.length() : size;
        // The response closes its descriptor; the share keeps its own.
        const int copy = ::fcntl(snapshot, F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            return MHD_NO;
        MHD_Response* response = MHD_create_response_from_fd_at_offset64(static_cast<uint64_t>(length), copy,
                                                                         static_cast<uint64_t>(first));
        if (!response) {
            ::close(copy);
            return MHD_NO;
        }
        addCommonHeaders(response);
        addHeader(response, "Content-Type", contentType);
        addHeader(response, "Content-Disposition", contentDisposition);
        addHeader(response, "ETag", entityTag);
        MHD_add_response_header(response, "Accept-Ranges", "bytes");
        if (partial)
            addHeader(response, "Content-Range", sharerequest::contentRange(range, size));
        // A download counts once the whole file went out in one answer; a
        // look at its end (players, download managers) is none.
        request->reachesEnd = !head && first == 0 && length == size;
        request->bytes = length;
        return queue(connection, *request, partial ? MHD_HTTP_PARTIAL_CONTENT : MHD_HTTP_OK, response);
    }

    bool hasSession(MHD_Connection* connection) const
    {
        const char* header = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Cookie");
        return header && sharerequest::sameBytes(sharerequest::cookie(header, kSessionCookie), session);
    }

    MHD_Result checkPassword(MHD_Connection* connection, const Request& request)
    {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        const std::string key = info && info->client_addr ? clientKey(info->client_addr) : std::string();
        const SteadyTime now = std::chrono::steady_clock::now();
        bool tooMany = false;
        {
            std::lock_guard lock(mutex);
            if (attempts.size() >= kMaxClientsRemembered)
                std::erase_if(attempts, [now](const auto& entry) { return now - entry.second.since >= kMinute; });
            Attempts& tried = attempts[key];
            if (now - tried.since >= kMinute)
                tried = {0, now};
            tooMany = tried.wrong >= kMaxPasswordAttempts;
        }
        if (tooMany)
            return sendPage(connection, request, MHD_HTTP_TOO_MANY_REQUESTS, false, true);
        QByteArray given;
        const bool read = sharerequest::formField(request.body, "password", &given);
        if (read && sharerequest::sameBytes(passwordDigest(given), passwordHash)) {
            return send(connection, request, MHD_HTTP_SEE_OTHER, {}, nullptr, [this](MHD_Response* response) {
                addHeader(response, "Location", filePath);
                addHeader(response, "Set-Cookie",
                          QByteArray(kSessionCookie) + '=' + session + "; Path=" +
                              filePath.first(filePath.lastIndexOf('/') + 1) + "; HttpOnly; SameSite=Strict");
            });
        }
        {
            std::lock_guard lock(mutex);
            ++attempts[key].wrong;
        }
        return sendPage(connection, request, MHD_HTTP_FORBIDDEN, true, false);
    }

    static MHD_Result answer(void* cls, MHD_Connection* connection, const char* url, const char* method,
                             const char*, const char* upload, size_t* uploadSize, void** requestState)
    {
        auto* self = static_cast<Server*>(cls);
        auto* request = static_cast<Request*>(*requestState);
        const bool post = std::strcmp(method, "POST") == 0;
        if (!request) {
            request = new Request;
            request->client = clientOf(connection);
            *requestState = request;
            // A player that seeks asks again and again: on one connection,
            // up to a bound, rather than a new one each time. An answer
            // queued before the request was read through (this first call)
            // ends the connection, so one to keep waits for the next call.
            const bool reads = std::strcmp(method, "GET") == 0 || std::strcmp(method, "HEAD") == 0;
            const bool bodyless = !MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length") &&
                                  !MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Transfer-Encoding");
            OpenConnection* open = openConnection(connection);
            const int requests = open ? ++open->requests : self->maxRequestsPerConnection;
            request->keepAlive = reads && bodyless && requests < self->maxRequestsPerConnection;
            if (request->keepAlive)
                return MHD_YES;
            // Only the password form has a body, and only at the file's own
            // path: anything else is answered before a byte of it is read.
            if (post && sharerequest::route(method, url, self->token, self->nameUtf8) == sharerequest::Route::Password
                && !self->passwordHash.isEmpty())
                return MHD_YES; // the body follows
        }
        if (*uploadSize != 0) {
            // No password is that long: told so, and a body that goes on
            // after that costs the client its connection.
            if (request->bodyTooLarge)
                return MHD_NO;
            if (request->body.size() + static_cast<qsizetype>(*uploadSize) <= kMaxFormBytes)
                request->body.append(upload, static_cast<qsizetype>(*uploadSize));
            else
                request->bodyTooLarge = true;
            *uploadSize = 0;
            return MHD_YES;
        }
        const sharerequest::Route route = sharerequest::route(method, url, self->token, self->nameUtf8);
        if (route == sharerequest::Route::NotFound || !self->stillOn())
            return self->send(connection, *request, MHD_HTTP_NOT_FOUND, "Not found\n", "text/plain; charset=utf-8");
        const bool password = !self->passwordHash.isEmpty();
        if (route == sharerequest::Route::MethodNotAllowed || (route == sharerequest::Route::Password && !password)) {
            return self->send(connection, *request, MHD_HTTP_METHOD_NOT_ALLOWED, {}, nullptr,
                              [password](MHD_Response* response) {
                                  MHD_add_response_header(response, "Allow",
                                                          password ? "GET, HEAD, POST" : "GET, HEAD");
                              });
        }
        if (route == sharerequest::Route::Password) {
            if (request->bodyTooLarge)
                return self->send(connection, *request, MHD_HTTP_CONTENT_TOO_LARGE, {}, nullptr);
            return self->checkPassword(connection, *request);
        }
        if (password && !self->hasSession(connection))
            return self->sendPage(connection, *request, MHD_HTTP_OK, false, false);
        return self->sendFile(connection, request, std::strcmp(method, "HEAD") == 0);
    }
};

LocalShare::LocalShare(const Clock& clock, QObject* parent) : QObject(parent), clock_(clock)
{
    checkTimer_.setInterval(kCheckIntervalMs);
    connect(&checkTimer_, &QTimer::timeout, this, &LocalShare::check);
    connect(&sweepTimer_, &QTimer::timeout, this, &LocalShare::sweep);
}

LocalShare::~LocalShare()
{
    dropPreparation();
    if (server_) {
        checkTimer_.stop();
        sweepTimer_.stop();
        server_.reset();
        logWrite("本机共享结束: %@", describe(LocalShareEnd::Quit));
    }
}

QString LocalShare::describe(LocalShareEnd why)
{
    switch (why) {
    case LocalShareEnd::Stopped:
        return QStringLiteral("用户停止");
    case LocalShareEnd::Replaced:
        return QStringLiteral("共享了另一个文件");
    case LocalShareEnd::Quit:
        return QStringLiteral("应用程序退出");
    case LocalShareEnd::TimeLimit:
        return QStringLiteral("达到时间限制");
    case LocalShareEnd::FileChanged:
        return QStringLiteral("文件已更改或删除");
    case LocalShareEnd::Failed:
        return QStringLiteral("失败");
    }
    return {};
}

quint16 LocalShare::port() const
{
    if (!server_)
        return 0;
    const MHD_DaemonInfo* info = MHD_get_daemon_info(server_->daemon, MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : 0;
}

bool LocalShare::start(const QString& path, const QString& password, const LocalShareOptions& options)
{
    if (server_ || pending_)
        stop(LocalShareEnd::Replaced);
    error_.clear();
    finishedDownloads_ = 0;
    auto fail = [this](const QString& reason) {
        error_ = reason;
        logWrite("本机共享失败: %@", reason);
        return false;
    };
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return fail(QStringLiteral("not an absolute path"));
    const bool v4 = options.address.protocol() == QAbstractSocket::IPv4Protocol;
    const bool v6 = options.address.protocol() == QAbstractSocket::IPv6Protocol;
    if (!v4 && !v6)
        return fail(QStringLiteral("no network address"));
    if (options.maxConnections < 1 || options.newConnectionsPerMinutePerClient < 1 ||
        options.clientTimeoutSeconds < 1 || options.timeLimitSeconds < 1 || options.requestHeadersMs < 1 ||
        options.maxRequestsPerConnection < 1 || options.maxCopyBytes < 0)
        return fail(QStringLiteral("a limit is not positive"));

    auto server = std::make_unique<Server>();
    server->path = QFile::encodeName(path);
    // No link is followed, and a FIFO does not hold the opening up.
    server->fd = ::open(server->path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (server->fd < 0)
        return fail(QStringLiteral("cannot open the file: %1").arg(systemError(errno)));
    struct stat entry {};
    if (::fstat(server->fd, &entry) != 0 || !S_ISREG(entry.st_mode))
        return fail(QStringLiteral("not a regular file"));
    if (entry.st_size <= 0)
        return fail(QStringLiteral("the file is empty"));
    server->device = entry.st_dev;
    server->inode = entry.st_ino;
    server->size = entry.st_size;
    server->modified = entry.st_mtim;

    server->owner = this;
    server->generation = ++generation_;
    server->clock = &clock_;
    server->name = QFileInfo(path).fileName();
    server->nameUtf8 = server->name.toUtf8();
    server->token = randomHex128();
    server->session = randomHex128();
    server->entityTag = '"' + randomHex128() + '"';
    if (!password.isEmpty())
        server->passwordHash = passwordDigest(password.toUtf8());
    server->filePath = sharerequest::filePath(server->token, server->name);
    server->contentType = sharerequest::contentType(server->name);
    server->contentDisposition = sharerequest::contentDisposition(server->name);
    server->endsAt = clock_.secondsSinceEpoch() + options.timeLimitSeconds;
    server->newConnectionsPerMinute = options.newConnectionsPerMinutePerClient;
    server->maxConnections = options.maxConnections;
    server->reservedConnections = options.maxConnections / kReservedShareOfConnections;
    server->maxRequestsPerConnection = options.maxRequestsPerConnection;
    server->requestHeaders = std::chrono::milliseconds(options.requestHeadersMs);

    // The snapshot, in a file of its own that nothing else can reach.
    const QString folder = options.snapshotFolder.isEmpty() ? platform::appCacheFolder() + QStringLiteral("/share")
                                                            : options.snapshotFolder;
    QString reason;
    const int folderFd = openSnapshotFolder(folder, &reason);
    if (folderFd < 0)
        return fail(reason);
    auto preparation = std::make_unique<Preparation>();
    SnapshotJob& job = preparation->job;
    job.target = createSnapshotFile(folderFd, &reason);
    ::close(folderFd);
    if (job.target < 0)
        return fail(reason);
    job.source = server->fd;
    job.size = server->size;
    job.opened = entry;
    job.maxCopyBytes = options.maxCopyBytes;

    path_ = path;
    if (server->size <= kCopyAtOnceBytes) {
        job.run();
        if (!job.error.isEmpty()) {
            path_.clear();
            return fail(job.error);
        }
        server->snapshot = std::exchange(job.target, -1);
        if (!listen(std::move(server), options)) {
            path_.clear();
            return false;
        }
        return true;
    }
    // A larger file on a thread of its own, which gives way as the server's do.
    pending_ = std::move(server);
    pendingOptions_ = options;
    preparation_ = std::move(preparation);
    preparation_->thread = std::thread([this, job = &preparation_->job, generation = generation_] {
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kServerNice);
        job->run();
        QMetaObject::invokeMethod(this, [this, generation] { finishPreparation(generation); }, Qt::QueuedConnection);
    });
    sweepTimer_.setInterval(kMaxSweepIntervalMs);
    sweepTimer_.start();
    logWrite("本机共享准备: %@，%@字节", logexcerpt::excerpt(pending_->name), pending_->size);
    return true;
}

bool LocalShare::listen(std::unique_ptr<Server> server, const LocalShareOptions& options)
{
    const bool v6 = options.address.protocol() == QAbstractSocket::IPv6Protocol;
    sockaddr_storage address{};
    if (!v6) {
        auto* in = reinterpret_cast<sockaddr_in*>(&address);
        in->sin_family = AF_INET;
        in->sin_port = htons(options.port);
        in->sin_addr.s_addr = htonl(options.address.toIPv4Address());
    } else {
        auto* in = reinterpret_cast<sockaddr_in6*>(&address);
        in->sin6_family = AF_INET6;
        in->sin6_port = htons(options.port);
        const Q_IPV6ADDR bytes = options.address.toIPv6Address();
        std::memcpy(&in->sin6_addr, bytes.c, sizeof bytes.c);
        in->sin6_scope_id = options.address.scopeId().toUInt();
    }
    // ITC: stop wakes every server thread at once, even one at its share of
    // the connection limit (which would sleep until a client times out).
    unsigned flags = MHD_USE_AUTO_INTERNAL_THREAD | MHD_USE_ITC;
    if (v6)
        flags |= MHD_USE_IPv6;
    server->daemon = MHD_start_daemon(
        flags, 0, &Server::accept, server.get(), &Server::answer, server.get(), MHD_OPTION_SOCK_ADDR,
        reinterpret_cast<sockaddr*>(&address), MHD_OPTION_CONNECTION_LIMIT,
        static_cast<unsigned>(options.maxConnections), MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        static_cast<unsigned>(std::min(options.maxConnections, kConnectionsPerClient)), MHD_OPTION_CONNECTION_TIMEOUT,
        static_cast<unsigned>(options.clientTimeoutSeconds), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        static_cast<size_t>(32 * 1024), MHD_OPTION_NOTIFY_COMPLETED, &Server::completed, server.get(),
        MHD_OPTION_NOTIFY_CONNECTION, &Server::notify, server.get(), MHD_OPTION_UNESCAPE_CALLBACK, &keepEscaped,
        nullptr, MHD_OPTION_THREAD_POOL_SIZE, kServerThreads, MHD_OPTION_END);
    if (!server->daemon) {
        error_ = QStringLiteral("cannot listen on %1 port %2").arg(options.address.toString()).arg(options.port);
        logWrite("本机共享失败: %@", error_);
        return false;
    }

    server_ = std::move(server);
    const QString host = v6 ? u'[' + options.address.toString() + u']' : options.address.toString();
    const QString origin = QStringLiteral("http://%1:%2/").arg(host).arg(port());
    address_ = QUrl::fromEncoded(origin.toLatin1() + server_->filePath.sliced(1), QUrl::StrictMode);
    checkTimer_.start();
    // Often enough that a request's deadline is kept to within a quarter of it.
    sweepTimer_.setInterval(std::clamp(options.requestHeadersMs / 4, 10, kMaxSweepIntervalMs));
    sweepTimer_.start();
    logWrite("本机共享开始: %@ %@", logexcerpt::excerpt(server_->name), origin);
    emit started();
    return true;
}

void LocalShare::finishPreparation(quint64 generation)
{
    if (generation != generation_ || !preparation_)
        return;
    preparation_->thread.join();
    std::unique_ptr<Preparation> preparation = std::move(preparation_);
    std::unique_ptr<Server> server = std::move(pending_);
    sweepTimer_.stop();
    SnapshotJob& job = preparation->job;
    emit preparing(job.copied, job.size);
    if (job.error.isEmpty()) {
        server->snapshot = std::exchange(job.target, -1);
        if (listen(std::move(server), pendingOptions_))
            return;
    } else {
        error_ = job.error;
        logWrite("本机共享失败: %@", error_);
    }
    path_.clear();
    ++generation_;
    emit ended(job.changed ? LocalShareEnd::FileChanged : LocalShareEnd::Failed);
}

void LocalShare::dropPreparation()
{
    if (!preparation_)
        return;
    // The copy stops at its next piece; its file goes with its descriptor.
    preparation_->job.cancel = true;
    preparation_->thread.join();
    preparation_.reset();
    pending_.reset();
    sweepTimer_.stop();
}

void LocalShare::stop(LocalShareEnd why)
{
    if (pending_) {
        dropPreparation();
        ++generation_;
        path_.clear();
        logWrite("本机共享结束: %@", describe(why));
        emit ended(why);
        return;
    }
    if (!server_)
        return;
    checkTimer_.stop();
    sweepTimer_.stop();
    ++generation_;
    server_.reset();
    address_.clear();
    path_.clear();
    logWrite("本机共享结束: %@", describe(why));
    emit ended(why);
}

void LocalShare::check()
{
    if (!server_)
        return;
    if (clock_.secondsSinceEpoch() >= server_->endsAt)
        stop(LocalShareEnd::TimeLimit);
    else if (!server_->fileUnchanged())
        stop(LocalShareEnd::FileChanged);
}

void LocalShare::sweep()
{
    if (server_)
        server_->cutOverdue(std::chrono::steady_clock::now());
    if (preparation_) {
        const qint64 copied = preparation_->job.copied;
        if (copied != std::exchange(preparation_->reported, copied))
            emit preparing(copied, preparation_->job.size);
    }
}

void LocalShare::onDownloadFinished(quint64 generation, const QString& client, qint64 bytes)
{
    if (generation != generation_)
        return;
    ++finishedDownloads_;
    logWrite("本机共享下载完成: %@，%@字节", client, bytes);
    emit downloadFinished(client, bytes);
}

void LocalShare::onServerEnded(quint64 generation, LocalShareEnd why)
{
    if (generation == generation_)
        stop(why);
}
