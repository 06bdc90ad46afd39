/*
 * Each call is retried while a signal interrupts it (EINTR), and the answer is only whether it
 * finally returned 0.
 */
#include "platform/filesync.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool syncFile(int fd)
{
    int rc = 0;
    do {
        // fdatasync writes out the data and the metadata needed to read it back, but not, for
        // example, access times.
        rc = ::fdatasync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

namespace {

// Runs call on a read-only descriptor of folder.
template <typename Call>
bool onFolder(const QString& folder, Call call)
{
    // O_DIRECTORY makes the open fail for a path that is not a folder, so the call answers false.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int rc = 0;
    do {
        rc = call(fd);
    } while (rc != 0 && errno == EINTR);
    ::close(fd);
    return rc == 0;
}

} // namespace

bool syncFileSystem(const QString& path)
{
    return onFolder(path, [](int fd) { return ::syncfs(fd); });
}

bool syncFolder(const QString& folder)
{
    return onFolder(folder, [](int fd) { return ::fsync(fd); });
}

} // namespace platform
