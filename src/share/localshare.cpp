#include "share/localshare.h"

#include "base/clock.h"
#include "diag/logexcerpt.h"
#include "diag/logwrite.h"
#include "share/sharerequest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <microhttpd.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

struct LocalShare::Server {
    LocalShare* owner = nullptr;
    quint64 generation = 0;
    const Clock* clock = nullptr;

    int fd = -1;
    QByteArray path; // in the file system's encoding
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
    QByteArray contentType;
    QByteArray contentDisposition;
    qint64 endsAt = 0; // seconds since the epoch
    int newConnectionsPerMinute = 60;

    std::mutex mutex; // guards what follows
    std::map<std::string, std::deque<SteadyTime>> connections;
    struct Attempts {
        int wrong = 0;
        SteadyTime since;
    };
    std::map<std::string, Attempts> attempts;
    bool reportedEnd = false;

    MHD_Daemon* daemon = nullptr;

    ~Server()
    {
        if (daemon)
            MHD_stop_daemon(daemon); // closes the port and every connection, and joins the threads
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

    static void completed(void* cls, MHD_Connection*, void** requestState, MHD_RequestTerminationCode how)
    {
        auto* self = static_cast<Server*>(cls);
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

    static MHD_Result send(MHD_Connection* connection, unsigned status, const QByteArray& body, const char* type,
                           const std::function<void(MHD_Response*)>& more = {})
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
        const MHD_Result result = MHD_queue_response(connection, status, response);
        MHD_destroy_response(response);
        return result;
    }

    MHD_Result sendPage(MHD_Connection* connection, unsigned status, bool wrong, bool tooMany) const
    {
        return send(connection, status, sharerequest::passwordPage(name, wrong, tooMany), "text/html; charset=utf-8",
                    [](MHD_Response* response) {
                        MHD_add_response_header(response, "Content-Security-Policy",
                                                "default-src 'none'; form-action 'self'; frame-ancestors 'none'");
                        MHD_add_response_header(response, "X-Frame-Options", "DENY");
                    });
    }

    MHD_Result sendFile(MHD_Connection* connection, Request* request, bool head) const
    {
        const char* rangeHeader = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Range");
        const sharerequest::Range range = sharerequest::range(rangeHeader ? rangeHeader : "", size);
        if (range.kind == sharerequest::Range::Unsatisfiable) {
            return send(connection, MHD_HTTP_RANGE_NOT_SATISFIABLE, {}, nullptr, [this, range](MHD_Response* r) {
                addHeader(r, "Content-Range", sharerequest::contentRange(range, size));
            });
        }
        const bool partial = range.kind == sharerequest::Range::Partial;
        const qint64 first = partial ? range.first : 0;
        const qint64 length = partial ? range.length() : size;
        // The response closes its descriptor; the share keeps its own.
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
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
        MHD_add_response_header(response, "Accept-Ranges", "bytes");
        if (partial)
            addHeader(response, "Content-Range", sharerequest::contentRange(range, size));
        // A download counts once the whole file went out in one answer; a
        // look at its end (players, download managers) is none.
        request->reachesEnd = !head && first == 0 && length == size;
        request->bytes = length;
        const MHD_Result result =
            MHD_queue_response(connection, partial ? MHD_HTTP_PARTIAL_CONTENT : MHD_HTTP_OK, response);
        MHD_destroy_response(response);
        return result;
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
        {
            std::lock_guard lock(mutex);
            if (attempts.size() >= kMaxClientsRemembered)
                std::erase_if(attempts, [now](const auto& entry) { return now - entry.second.since >= kMinute; });
            Attempts& tried = attempts[key];
            if (now - tried.since >= kMinute)
                tried = {0, now};
            if (tried.wrong >= kMaxPasswordAttempts)
                return sendPage(connection, MHD_HTTP_TOO_MANY_REQUESTS, false, true);
        }
        QByteArray given;
        const bool read = sharerequest::formField(request.body, "password", &given);
        if (read && sharerequest::sameBytes(passwordDigest(given), passwordHash)) {
            return send(connection, MHD_HTTP_SEE_OTHER, {}, nullptr, [this](MHD_Response* response) {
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
        return sendPage(connection, MHD_HTTP_FORBIDDEN, true, false);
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
            return send(connection, MHD_HTTP_NOT_FOUND, "Not found\n", "text/plain; charset=utf-8");
        const bool password = !self->passwordHash.isEmpty();
        if (route == sharerequest::Route::MethodNotAllowed || (route == sharerequest::Route::Password && !password)) {
            return send(connection, MHD_HTTP_METHOD_NOT_ALLOWED, {}, nullptr, [password](MHD_Response* response) {
                MHD_add_response_header(response, "Allow", password ? "GET, HEAD, POST" : "GET, HEAD");
            });
        }
        if (route == sharerequest::Route::Password) {
            if (request->bodyTooLarge)
                return send(connection, MHD_HTTP_CONTENT_TOO_LARGE, {}, nullptr);
            return self->checkPassword(connection, *request);
        }
        if (password && !self->hasSession(connection))
            return self->sendPage(connection, MHD_HTTP_OK, false, false);
        return self->sendFile(connection, request, std::strcmp(method, "HEAD") == 0);
    }
};

LocalShare::LocalShare(const Clock& clock, QObject* parent) : QObject(parent), clock_(clock)
{
    checkTimer_.setInterval(kCheckIntervalMs);
    connect(&checkTimer_, &QTimer::timeout, this, &LocalShare::check);
}

LocalShare::~LocalShare()
{
    if (server_) {
        checkTimer_.stop();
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
    if (server_)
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
        options.clientTimeoutSeconds < 1 || options.timeLimitSeconds < 1)
        return fail(QStringLiteral("a limit is not positive"));

    auto server = std::make_unique<Server>();
    server->path = QFile::encodeName(path);
    // No link is followed, and a FIFO does not hold the opening up.
    server->fd = ::open(server->path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (server->fd < 0)
        return fail(QStringLiteral("cannot open the file: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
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
    if (!password.isEmpty())
        server->passwordHash = passwordDigest(password.toUtf8());
    server->filePath = sharerequest::filePath(server->token, server->name);
    server->contentType = sharerequest::contentType(server->name);
    server->contentDisposition = sharerequest::contentDisposition(server->name);
    server->endsAt = clock_.secondsSinceEpoch() + options.timeLimitSeconds;
    server->newConnectionsPerMinute = options.newConnectionsPerMinutePerClient;

    sockaddr_storage address{};
    if (v4) {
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
        MHD_OPTION_UNESCAPE_CALLBACK, &keepEscaped, nullptr, MHD_OPTION_THREAD_POOL_SIZE, kServerThreads,
        MHD_OPTION_END);
    if (!server->daemon)
        return fail(QStringLiteral("cannot listen on %1 port %2").arg(options.address.toString()).arg(options.port));

    server_ = std::move(server);
    const QString host = v6 ? u'[' + options.address.toString() + u']' : options.address.toString();
    const QString origin = QStringLiteral("http://%1:%2/").arg(host).arg(port());
    address_ = QUrl::fromEncoded(origin.toLatin1() + server_->filePath.sliced(1), QUrl::StrictMode);
    path_ = path;
    checkTimer_.start();
    logWrite("本机共享开始: %@ %@", logexcerpt::excerpt(server_->name), origin);
    return true;
}

void LocalShare::stop(LocalShareEnd why)
{
    if (!server_)
        return;
    checkTimer_.stop();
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
