#pragma once

#include <QByteArray>
#include <QString>

// Reading a file that something outside may have put in our place: only a
// regular file is read (a symbolic link to one is followed), and never more
// than the caller's bound. A FIFO, a device or a folder is refused without
// blocking, so that a pipe at a known path cannot hold up the start.
namespace regularfile {

enum class Result {
    Ok,
    Missing,    // no such file (also a dangling link)
    NotRegular, // a FIFO, a device, a socket, a folder
    TooLarge,   // more than the bound, by its size or by what was read
    Unreadable, // no permission, or a read error
};

// The whole content of a regular file of at most maxBytes; `content` is
// emptied unless the answer is Ok.
Result read(const QString& path, qint64 maxBytes, QByteArray* content);

// A short English reason for the log, naming the path.
QString describe(Result result, const QString& path, qint64 maxBytes);

} // namespace regularfile
