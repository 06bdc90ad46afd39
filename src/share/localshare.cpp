/*
 * Serves one file to the local network through a ShareServer, usually after ShareSnapshot has
 * copied it. start checks the inputs, opens the file, hooks up the server's events and begins the
 * snapshot. If the snapshot has already finished it listens at once; otherwise the server waits in
 * pending_ until finishPreparation. Once listening, a one-second timer checks the time limit and
 * whether the file changed, and a sweep timer cuts requests past their deadline. Each share gets a
 * generation number, and stop raises it, so queued events from a share that has ended are dropped;
 * every path that ends a share emits ended.
 */
#include "share/localshare.h"

#include "base/clock.h"
#include "diag/logexcerpt.h"
#include "diag/logwrite.h"
#include "platform/paths.h"
#include "share/shareserver.h"

#include <QDir>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kCheckIntervalMs = 1000;
constexpr int kMaxSweepIntervalMs = 250;

} // namespace

LocalShare::LocalShare(const Clock& clock, QObject* parent) : QObject(parent), clock_(clock)
{
    checkTimer_.setInterval(kCheckIntervalMs);
    connect(&checkTimer_, &QTimer::timeout, this, &LocalShare::check);
    connect(&sweepTimer_, &QTimer::timeout, this, &LocalShare::sweep);
    connect(&snapshot_, &ShareSnapshot::progress, this, &LocalShare::preparing);
    connect(&snapshot_, &ShareSnapshot::finished, this, &LocalShare::finishPreparation);
}

LocalShare::~LocalShare()
{
    // A share ended by destruction is only logged; ended is not emitted.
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
    // 0 while there is no listening server, including while the file is still being copied.
    return server_ ? server_->port() : 0;
}

bool LocalShare::start(const QString& path, const QString& password, const LocalShareOptions& options)
{
    // A share that is running or being prepared ends as Replaced, and its ended signal goes out
    // before the new share starts.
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
    // Every limit must be at least 1 except maxCopyBytes, which may be 0.
    if (options.maxConnections < 1 || options.newConnectionsPerMinutePerClient < 1 ||
        options.clientTimeoutSeconds < 1 || options.timeLimitSeconds < 1 || options.requestHeadersMs < 1 ||
        options.maxRequestsPerConnection < 1 || options.maxCopyBytes < 0)
        return fail(QStringLiteral("a limit is not positive"));

    auto server = std::make_unique<ShareServer>(clock_);
    struct stat entry {};
    QString reason;
    if (!server->openFile(path, &entry, &reason))
        return fail(reason);
    // The server's threads reach this object only through queued calls,
    // tagged so that a late one of an ended share is dropped.
    const quint64 generation = ++generation_;
    ShareServer::Events events;
    events.downloadFinished = [this, generation](const QString& client, qint64 bytes) {
        QMetaObject::invokeMethod(
            this, [this, generation, client, bytes] { onDownloadFinished(generation, client, bytes); },
            Qt::QueuedConnection);
    };
    events.ended = [this, generation](LocalShareEnd why) {
        QMetaObject::invokeMethod(this, [this, generation, why] { onServerEnded(generation, why); },
                                  Qt::QueuedConnection);
    };
    server->configure(password, options, std::move(events));

    // The snapshot, in a file of its own that nothing else can reach.
    const QString folder = options.snapshotFolder.isEmpty() ? platform::appCacheFolder() + QStringLiteral("/share")
                                                            : options.snapshotFolder;
    // On failure the server is destroyed as it goes out of scope, and path_ has not been set yet.
    if (!snapshot_.start(server->file(), entry, folder, options.maxCopyBytes))
        return fail(snapshot_.error());

    path_ = path;
    // The snapshot has already finished, so the server listens now, and a failure here also clears
    // the path.
    if (!snapshot_.isRunning()) {
        server->setSnapshot(snapshot_.takeFile());
        if (!listen(std::move(server), options)) {
            path_.clear();
            return false;
        }
        return true;
    }
    // The options are kept because listen needs them again when the copy ends.
    pending_ = std::move(server);
    pendingOptions_ = options;
    logWrite("本机共享准备: %@，%@字节", logexcerpt::excerpt(pending_->name()), pending_->size());
    return true;
}

bool LocalShare::listen(std::unique_ptr<ShareServer> server, const LocalShareOptions& options)
{
    if (!server->listen(options)) {
        error_ = QStringLiteral("cannot listen on %1 port %2").arg(options.address.toString()).arg(options.port);
        logWrite("本机共享失败: %@", error_);
        return false;
    }

    server_ = std::move(server);
    const bool v6 = options.address.protocol() == QAbstractSocket::IPv6Protocol;
    const QString host = v6 ? u'[' + options.address.toString() + u']' : options.address.toString();
    const QString origin = QStringLiteral("http://%1:%2/").arg(host).arg(port());
    address_ = QUrl::fromEncoded(origin.toLatin1() + server_->filePath().sliced(1), QUrl::StrictMode);
    checkTimer_.start();
    // Often enough that a request's deadline is kept to within a quarter of it.
    sweepTimer_.setInterval(std::clamp(options.requestHeadersMs / 4, 10, kMaxSweepIntervalMs));
    sweepTimer_.start();
    logWrite("本机共享开始: %@ %@", logexcerpt::excerpt(server_->name()), origin);
    emit started();
    return true;
}

// The copy ended; ShareSnapshot told its last progress already.
void LocalShare::finishPreparation()
{
    // A finish that arrives after stop has already dropped the preparation is ignored.
    if (!pending_)
        return;
    std::unique_ptr<ShareServer> server = std::move(pending_);
    if (snapshot_.error().isEmpty()) {
        server->setSnapshot(snapshot_.takeFile());
        if (listen(std::move(server), pendingOptions_))
            return;
    } else {
        error_ = snapshot_.error();
        logWrite("本机共享失败: %@", error_);
    }
    path_.clear();
    // When the copy failed or listen refused, the generation is raised so the unused server's
    // events are dropped, and the end is reported as FileChanged if the snapshot saw the file
    // change, otherwise as Failed.
    ++generation_;
    emit ended(snapshot_.fileChanged() ? LocalShareEnd::FileChanged : LocalShareEnd::Failed);
}

void LocalShare::dropPreparation()
{
    if (!pending_)
        return;
    snapshot_.cancel();
    pending_.reset();
}

void LocalShare::stop(LocalShareEnd why)
{
    // Stopping during preparation cancels the copy; no timers are running yet and there is no
    // address to clear.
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
    // The time limit is checked before the file, so a share that has run out of time and whose
    // file has changed ends as TimeLimit.
    if (clock_.secondsSinceEpoch() >= server_->endsAt())
        stop(LocalShareEnd::TimeLimit);
    else if (!server_->fileUnchanged())
        stop(LocalShareEnd::FileChanged);
}

void LocalShare::sweep()
{
    // Deadlines are measured on the steady clock, while the time limit uses the injected clock.
    if (server_)
        server_->cutOverdue(std::chrono::steady_clock::now());
}

void LocalShare::onDownloadFinished(quint64 generation, const QString& client, qint64 bytes)
{
    // The count, the log and the signal apply only to the share that is running now.
    if (generation != generation_)
        return;
    ++finishedDownloads_;
    logWrite("本机共享下载完成: %@，%@字节", client, bytes);
    emit downloadFinished(client, bytes);
}

void LocalShare::onServerEnded(quint64 generation, LocalShareEnd why)
{
    // An end reported by the current server goes through stop, which clears the state and emits
    // ended with the server's reason.
    if (generation == generation_)
        stop(why);
}
