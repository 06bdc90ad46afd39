#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Builds gzip tar archives in memory for the update tests.
struct TarEntry {
    enum Kind { File, Folder, Symlink, Hardlink, Fifo, Sparse };
    QString path;
    Kind kind = File;
    QByteArray content; // a file's bytes, or a link's target
    int mode = 0644;
    qint64 size = -1; // a file's announced size when not its content's
};

QByteArray makeTarball(const QList<TarEntry>& entries);

// A complete application folder named top, as the portable archive holds
// it: bin/presenter, a resource, a link and the portable manifest.
QList<TarEntry> applicationEntries(const QString& top, const QByteArray& marker);
