#include "share/shareserver.h"

#include "base/clock.h"
#include "share/sharerequest.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRandomGenerator>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr char kSessionCookie[] = "session";
constexpr qsizetype kMaxFormBytes = 4096;
constexpr int kMaxPasswordAttempts = 5; // wrong passwords a client may try a minute
constexpr auto kMinute = std::chrono::seconds(60);
constexpr size_t kMaxClientsRemembered = 4096;
constexpr int kServerNice = 10;
// Each thread sends to several clients; two keep a second core busy.
constexpr unsigned kServerThreads = 2;
// So that one device cannot take every connection.
constexpr int kConnectionsPerClient = 4;
// The part of the connection limit kept for addresses that hold none yet:
// a few devices at their share of it leave room for the next one.
constexpr int kReservedShareOfConnections = 4; // a quarter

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

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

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

// What the server knows of one request while it is answered.
struct ShareServer::Request {
    bool reachesEnd = false; // a GET whose answer ends at the file's last byte
    qint64 bytes = 0;
    QString client;
    QByteArray body;
    bool bodyTooLarge = false;
    bool keepAlive = false; // the connection stays open for another request
};

// One connection as the server's threads and the sweep see it.
struct ShareServer::OpenConnection {
    int socket = -1;
    std::string client;
    // The next request must be whole by then; none while a request is answered.
    SteadyTime deadline = SteadyTime::max();
    int requests = 0;
    bool cut = false;
};

ShareServer::ShareServer(const Clock& clock) : clock_(clock) {}

ShareServer::~ShareServer()
{
    if (daemon_) {
        // Whatever the kernel still holds for a client goes too: the
        // connections are reset, not drained.
        {
            std::lock_guard lock(mutex_);
            const linger reset{1, 0};
            for (const OpenConnection* connection : openConnections_)
                ::setsockopt(connection->socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        MHD_stop_daemon(daemon_); // closes the port and every connection, and joins the threads
    }
    if (snapshot_ >= 0)
        ::close(snapshot_);
    if (fd_ >= 0)
        ::close(fd_);
}

bool ShareServer::openFile(const QString& path, struct stat* opened, QString* error)
{
    path_ = QFile::encodeName(path);
    // No link is followed, and a FIFO does not hold the opening up.
    fd_ = ::open(path_.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd_ < 0) {
        *error = QStringLiteral("cannot open the file: %1").arg(systemError(errno));
        return false;
    }
    if (::fstat(fd_, opened) != 0 || !S_ISREG(opened->st_mode)) {
        *error = QStringLiteral("not a regular file");
        return false;
    }
    if (opened->st_size <= 0) {
        *error = QStringLiteral("the file is empty");
        return false;
    }
    device_ = opened->st_dev;
    inode_ = opened->st_ino;
    size_ = opened->st_size;
    modified_ = opened->st_mtim;
    name_ = QFileInfo(path).fileName();
    nameUtf8_ = name_.toUtf8();
    return true;
}

void ShareServer::configure(const QString& password, const LocalShareOptions& options, Events events)
{
    events_ = std::move(events);
    token_ = randomHex128();
    session_ = randomHex128();
    entityTag_ = '"' + randomHex128() + '"';
    if (!password.isEmpty())
        passwordHash_ = passwordDigest(password.toUtf8());
    filePath_ = sharerequest::filePath(token_, name_);
    contentType_ = sharerequest::contentType(name_);
    contentDisposition_ = sharerequest::contentDisposition(name_);
    endsAt_ = clock_.secondsSinceEpoch() + options.timeLimitSeconds;
    newConnectionsPerMinute_ = options.newConnectionsPerMinutePerClient;
    maxConnections_ = options.maxConnections;
    reservedConnections_ = options.maxConnections / kReservedShareOfConnections;
    maxRequestsPerConnection_ = options.maxRequestsPerConnection;
    requestHeaders_ = std::chrono::milliseconds(options.requestHeadersMs);
}

void ShareServer::setSnapshot(int file) { snapshot_ = file; }

bool ShareServer::listen(const LocalShareOptions& options)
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
    daemon_ = MHD_start_daemon(
        flags, 0, &ShareServer::accept, this, &ShareServer::answer, this, MHD_OPTION_SOCK_ADDR,
        reinterpret_cast<sockaddr*>(&address), MHD_OPTION_CONNECTION_LIMIT,
        static_cast<unsigned>(options.maxConnections), MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        static_cast<unsigned>(std::min(options.maxConnections, kConnectionsPerClient)), MHD_OPTION_CONNECTION_TIMEOUT,
        static_cast<unsigned>(options.clientTimeoutSeconds), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        static_cast<size_t>(32 * 1024), MHD_OPTION_NOTIFY_COMPLETED, &ShareServer::completed, this,
        MHD_OPTION_NOTIFY_CONNECTION, &ShareServer::notify, this, MHD_OPTION_UNESCAPE_CALLBACK, &keepEscaped,
        nullptr, MHD_OPTION_THREAD_POOL_SIZE, kServerThreads, MHD_OPTION_END);
    return daemon_ != nullptr;
}

quint16 ShareServer::port() const
{
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : 0;
}

bool ShareServer::fileUnchanged() const
{
    struct stat opened {};
    if (::fstat(fd_, &opened) != 0 || opened.st_size != size_ || opened.st_mtim.tv_sec != modified_.tv_sec ||
        opened.st_mtim.tv_nsec != modified_.tv_nsec)
        return false;
    struct stat entry {};
    return ::lstat(path_.constData(), &entry) == 0 && entry.st_dev == device_ && entry.st_ino == inode_;
}

// Whether the share may still answer; when not, the owner hears why once.
bool ShareServer::stillOn()
{
    LocalShareEnd why;
    if (clock_.secondsSinceEpoch() >= endsAt_)
        why = LocalShareEnd::TimeLimit;
    else if (!fileUnchanged())
        why = LocalShareEnd::FileChanged;
    else
        return true;
    {
        std::lock_guard lock(mutex_);
        if (std::exchange(reportedEnd_, true))
            return false;
    }
    events_.ended(why);
    return false;
}

void ShareServer::cutOverdue(SteadyTime now)
{
    std::lock_guard lock(mutex_);
    for (OpenConnection* connection : openConnections_) {
        if (!connection->cut && now >= connection->deadline) {
            connection->cut = true;
            ::shutdown(connection->socket, SHUT_RDWR);
        }
    }
}

MHD_Result ShareServer::accept(void* cls, const sockaddr* address, socklen_t)
{
    // The server's thread gives way to the rest of the application,
    // whose main thread handles the remote's motion.
    static thread_local const int niced = ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kServerNice);
    (void)niced;
    auto* self = static_cast<ShareServer*>(cls);
    const std::string key = clientKey(address);
    const SteadyTime now = std::chrono::steady_clock::now();
    std::lock_guard lock(self->mutex_);
    // An address that holds a connection already does not take the last
    // free ones: they wait for a device not yet served.
    if (self->openPerClient_.contains(key) &&
        static_cast<int>(self->openConnections_.size()) >= self->maxConnections_ - self->reservedConnections_)
        return MHD_NO;
    if (self->connections_.size() >= kMaxClientsRemembered) {
        for (auto it = self->connections_.begin(); it != self->connections_.end();) {
            if (it->second.empty() || now - it->second.back() >= kMinute)
                it = self->connections_.erase(it);
            else
                ++it;
        }
        if (self->connections_.size() >= kMaxClientsRemembered && !self->connections_.contains(key))
            return MHD_NO;
    }
    std::deque<SteadyTime>& times = self->connections_[key];
    while (!times.empty() && now - times.front() >= kMinute)
        times.pop_front();
    if (static_cast<int>(times.size()) >= self->newConnectionsPerMinute_)
        return MHD_NO;
    times.push_back(now);
    return MHD_YES;
}

void ShareServer::notify(void* cls, MHD_Connection* connection, void** socketContext,
                         MHD_ConnectionNotificationCode code)
{
    auto* self = static_cast<ShareServer*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo* socket = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        const MHD_ConnectionInfo* address = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        auto* open = new OpenConnection;
        open->socket = socket ? socket->connect_fd : -1;
        open->client = address && address->client_addr ? clientKey(address->client_addr) : std::string();
        open->deadline = std::chrono::steady_clock::now() + self->requestHeaders_;
        *socketContext = open;
        std::lock_guard lock(self->mutex_);
        self->openConnections_.insert(open);
        ++self->openPerClient_[open->client];
        return;
    }
    // Told before the socket is closed: the sweep never sees a descriptor
    // that might be another's by then.
    auto* open = static_cast<OpenConnection*>(*socketContext);
    *socketContext = nullptr;
    if (!open)
        return;
    {
        std::lock_guard lock(self->mutex_);
        self->openConnections_.erase(open);
        if (--self->openPerClient_[open->client] <= 0)
            self->openPerClient_.erase(open->client);
    }
    delete open;
}

ShareServer::OpenConnection* ShareServer::openConnection(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<OpenConnection*>(info->socket_context) : nullptr;
}

void ShareServer::completed(void* cls, MHD_Connection* connection, void** requestState,
                            MHD_RequestTerminationCode how)
{
    auto* self = static_cast<ShareServer*>(cls);
    if (OpenConnection* open = openConnection(connection)) {
        // The next request on the connection has its time from now.
        std::lock_guard lock(self->mutex_);
        open->deadline = std::chrono::steady_clock::now() + self->requestHeaders_;
    }
    auto* request = static_cast<Request*>(*requestState);
    *requestState = nullptr;
    if (!request)
        return;
    if (how == MHD_REQUEST_TERMINATED_COMPLETED_OK && request->reachesEnd)
        self->events_.downloadFinished(request->client, request->bytes);
    delete request;
}

// Queues the answer; the connection stays open for the client's next
// request only after a GET or HEAD, and for so many requests.
MHD_Result ShareServer::queue(MHD_Connection* connection, const Request& request, unsigned status,
                              MHD_Response* response)
{
    if (!request.keepAlive)
        MHD_add_response_header(response, "Connection", "close");
    if (OpenConnection* open = openConnection(connection)) {
        std::lock_guard lock(mutex_);
        open->deadline = SteadyTime::max(); // the answer takes what it takes; idle, it times out
    }
    const MHD_Result result = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return result;
}

MHD_Result ShareServer::send(MHD_Connection* connection, const Request& request, unsigned status,
                             const QByteArray& body, const char* type,
                             const std::function<void(MHD_Response*)>& more)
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

MHD_Result ShareServer::sendPage(MHD_Connection* connection, const Request& request, unsigned status, bool wrong,
                                 bool tooMany)
{
    return send(connection, request, status, sharerequest::passwordPage(name_, wrong, tooMany),
                "text/html; charset=utf-8", [](MHD_Response* response) {
                    MHD_add_response_header(response, "Content-Security-Policy",
                                            "default-src 'none'; form-action 'self'; frame-ancestors 'none'");
                    MHD_add_response_header(response, "X-Frame-Options", "DENY");
                });
}

MHD_Result ShareServer::sendFile(MHD_Connection* connection, Request* request, bool head)
{
    const char* rangeHeader = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Range");
    sharerequest::Range range = sharerequest::range(rangeHeader ? rangeHeader : "", size_);
    // A range of another version of the file is no part of this one.
    const char* ifRange = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "If-Range");
    if (ifRange && !sharerequest::ifRangeHolds(ifRange, entityTag_))
        range = {};
    if (range.kind == sharerequest::Range::Unsatisfiable) {
        return send(connection, *request, MHD_HTTP_RANGE_NOT_SATISFIABLE, {}, nullptr,
                    [this, range](MHD_Response* r) {
                        addHeader(r, "Content-Range", sharerequest::contentRange(range, size_));
                    });
    }
    const bool partial = range.kind == sharerequest::Range::Partial;
    const qint64 first = partial ? range.first : 0;
    const qint64 length = partial ? range.length() : size_;
    // The response closes its descriptor; the share keeps its own.
    const int copy = ::fcntl(snapshot_, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return MHD_NO;
    MHD_Response* response = MHD_create_response_from_fd_at_offset64(static_cast<uint64_t>(length), copy,
                                                                     static_cast<uint64_t>(first));
    if (!response) {
        ::close(copy);
        return MHD_NO;
    }
    addCommonHeaders(response);
    addHeader(response, "Content-Type", contentType_);
    addHeader(response, "Content-Disposition", contentDisposition_);
    addHeader(response, "ETag", entityTag_);
    MHD_add_response_header(response, "Accept-Ranges", "bytes");
    if (partial)
        addHeader(response, "Content-Range", sharerequest::contentRange(range, size_));
    // A download counts once the whole file went out in one answer; a
    // look at its end (players, download managers) is none.
    request->reachesEnd = !head && first == 0 && length == size_;
    request->bytes = length;
    return queue(connection, *request, partial ? MHD_HTTP_PARTIAL_CONTENT : MHD_HTTP_OK, response);
}

bool ShareServer::hasSession(MHD_Connection* connection) const
{
    const char* header = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Cookie");
    return header && sharerequest::sameBytes(sharerequest::cookie(header, kSessionCookie), session_);
}

MHD_Result ShareServer::checkPassword(MHD_Connection* connection, const Request& request)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    const std::string key = info && info->client_addr ? clientKey(info->client_addr) : std::string();
    const SteadyTime now = std::chrono::steady_clock::now();
    bool tooMany = false;
    {
        std::lock_guard lock(mutex_);
        if (attempts_.size() >= kMaxClientsRemembered)
            std::erase_if(attempts_, [now](const auto& entry) { return now - entry.second.since >= kMinute; });
        Attempts& tried = attempts_[key];
        if (now - tried.since >= kMinute)
            tried = {0, now};
        tooMany = tried.wrong >= kMaxPasswordAttempts;
    }
    if (tooMany)
        return sendPage(connection, request, MHD_HTTP_TOO_MANY_REQUESTS, false, true);
    QByteArray given;
    const bool read = sharerequest::formField(request.body, "password", &given);
    if (read && sharerequest::sameBytes(passwordDigest(given), passwordHash_)) {
        return send(connection, request, MHD_HTTP_SEE_OTHER, {}, nullptr, [this](MHD_Response* response) {
            addHeader(response, "Location", filePath_);
            addHeader(response, "Set-Cookie",
                      QByteArray(kSessionCookie) + '=' + session_ + "; Path=" +
                          filePath_.first(filePath_.lastIndexOf('/') + 1) + "; HttpOnly; SameSite=Strict");
        });
    }
    {
        std::lock_guard lock(mutex_);
        ++attempts_[key].wrong;
    }
    return sendPage(connection, request, MHD_HTTP_FORBIDDEN, true, false);
}

MHD_Result ShareServer::answer(void* cls, MHD_Connection* connection, const char* url, const char* method,
                               const char*, const char* upload, size_t* uploadSize, void** requestState)
{
    auto* self = static_cast<ShareServer*>(cls);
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
        const int requests = open ? ++open->requests : self->maxRequestsPerConnection_;
        request->keepAlive = reads && bodyless && requests < self->maxRequestsPerConnection_;
        if (request->keepAlive)
            return MHD_YES;
        // Only the password form has a body, and only at the file's own
        // path: anything else is answered before a byte of it is read.
        if (post && sharerequest::route(method, url, self->token_, self->nameUtf8_) == sharerequest::Route::Password
            && !self->passwordHash_.isEmpty())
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
    const sharerequest::Route route = sharerequest::route(method, url, self->token_, self->nameUtf8_);
    if (route == sharerequest::Route::NotFound || !self->stillOn())
        return self->send(connection, *request, MHD_HTTP_NOT_FOUND, "Not found\n", "text/plain; charset=utf-8");
    const bool password = !self->passwordHash_.isEmpty();
    if (route == sharerequest::Route::MethodNotAllowed || (route == sharerequest::Route::Password && !password)) {
        return self->send(connection, *request, MHD_HTTP_METHOD_NOT_ALLOWED, {}, nullptr,
                          [password](MHD_Response* response) {
                              MHD_add_response_header(response, "Allow", password ? "GET, HEAD, POST" : "GET, HEAD");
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
