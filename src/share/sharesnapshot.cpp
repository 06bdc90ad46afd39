#include "share/sharesnapshot.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A file this small is copied at once, quicker than the port is opened;
// a larger one on a thread of its own, with its progress shown.
constexpr qint64 kCopyAtOnceBytes = 1 << 20;
constexpr qint64 kCopyChunkBytes = 1 << 20;
// What a copy leaves free on its file system.
constexpr qint64 kKeepFreeBytes = qint64(256) << 20;
constexpr char kSnapshotPrefix[] = "snapshot-";
// The copy's thread gives way as the server's do.
constexpr int kCopyNice = 10;
constexpr int kProgressIntervalMs = 250;

QByteArray randomHex128()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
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

} // namespace

// The making of a snapshot. Runs on any thread; only the atomics are looked
// at from another meanwhile.
struct ShareSnapshot::Job {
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

    ~Job()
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

ShareSnapshot::ShareSnapshot(QObject* parent) : QObject(parent)
{
    progressTimer_.setInterval(kProgressIntervalMs);
    connect(&progressTimer_, &QTimer::timeout, this, &ShareSnapshot::report);
}

ShareSnapshot::~ShareSnapshot()
{
    cancel();
    if (file_ >= 0)
        ::close(file_);
}

bool ShareSnapshot::start(int source, const struct stat& opened, const QString& folder, qint64 maxCopyBytes)
{
    cancel();
    if (file_ >= 0)
        ::close(std::exchange(file_, -1));
    error_.clear();
    fileChanged_ = false;

    const int folderFd = openSnapshotFolder(folder, &error_);
    if (folderFd < 0)
        return false;
    auto job = std::make_unique<Job>();
    job->target = createSnapshotFile(folderFd, &error_);
    ::close(folderFd);
    if (job->target < 0)
        return false;
    job->source = source;
    job->size = opened.st_size;
    job->opened = opened;
    job->maxCopyBytes = maxCopyBytes;

    if (job->size <= kCopyAtOnceBytes) {
        job->run();
        keep(*job);
        return error_.isEmpty();
    }
    job_ = std::move(job);
    reported_ = -1;
    thread_ = std::thread([this, job = job_.get(), run = ++run_] {
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kCopyNice);
        job->run();
        QMetaObject::invokeMethod(this, [this, run] { finish(run); }, Qt::QueuedConnection);
    });
    progressTimer_.start();
    return true;
}

void ShareSnapshot::cancel()
{
    if (!thread_.joinable())
        return;
    // The copy stops at its next piece; its file goes with its descriptor.
    job_->cancel = true;
    thread_.join();
    job_.reset();
    progressTimer_.stop();
}

int ShareSnapshot::takeFile() { return std::exchange(file_, -1); }

void ShareSnapshot::finish(quint64 run)
{
    if (run != run_ || !thread_.joinable())
        return;
    thread_.join();
    progressTimer_.stop();
    const std::unique_ptr<Job> job = std::move(job_);
    keep(*job);
    emit progress(job->copied, job->size);
    emit finished();
}

// The outcome, and the file when it was made.
void ShareSnapshot::keep(Job& job)
{
    error_ = job.error;
    fileChanged_ = job.changed;
    if (error_.isEmpty())
        file_ = std::exchange(job.target, -1);
}

void ShareSnapshot::report()
{
    if (!job_)
        return;
    const qint64 copied = job_->copied;
    if (copied != std::exchange(reported_, copied))
        emit progress(copied, job_->size);
}
