#include "platform/regularfile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace regularfile {

Result read(const QString& path, qint64 maxBytes, QByteArray* content)
{
    content->clear();
    // Without blocking: opening a FIFO for reading would otherwise wait for a
    // writer. The type is checked on what was opened, not on the name, so
    // nothing can be swapped in between.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Result::Missing : Result::Unreadable;
    Result result = Result::Ok;
    struct stat entry {};
    if (::fstat(fd, &entry) != 0) {
        result = Result::Unreadable;
    } else if (!S_ISREG(entry.st_mode)) {
        result = Result::NotRegular;
    } else if (entry.st_size > maxBytes) {
        result = Result::TooLarge;
    } else {
        // The size may lie (a file still growing): what counts is what is read.
        content->reserve(qsizetype(std::clamp<qint64>(entry.st_size, 0, maxBytes)));
        char chunk[16384];
        for (;;) {
            // One byte past the bound tells a file that is too large.
            const qint64 room = maxBytes + 1 - content->size();
            const ssize_t got = ::read(fd, chunk, size_t(std::min<qint64>(qint64(sizeof chunk), room)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                result = Result::Unreadable;
                break;
            }
            if (got == 0)
                break;
            content->append(chunk, qsizetype(got));
            if (content->size() > maxBytes) {
                result = Result::TooLarge;
                break;
            }
        }
    }
    ::close(fd);
    if (result != Result::Ok)
        content->clear();
    return result;
}

QString describe(Result result, const QString& path, qint64 maxBytes)
{
    switch (result) {
    case Result::Ok: break;
    case Result::Missing: return QStringLiteral("%1 does not exist").arg(path);
    case Result::NotRegular: return QStringLiteral("%1 is not a regular file").arg(path);
    case Result::TooLarge: return QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes);
    case Result::Unreadable: return QStringLiteral("%1 cannot be read").arg(path);
    }
    return path;
}

} // namespace regularfile
