/*
 * renameat2 with RENAME_EXCHANGE swaps both names atomically; it fails when either path is missing
 * or the file system lacks the flag.
 */
#include "platform/filesystem.h"

#include <QFile>

#include <cstdio>
#include <fcntl.h>

namespace platform {

bool exchangePaths(const QString& a, const QString& b)
{
    const QByteArray from = QFile::encodeName(a);
    const QByteArray to = QFile::encodeName(b);
    return ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0;
}

} // namespace platform
