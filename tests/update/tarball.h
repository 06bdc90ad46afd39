#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Builds gzip tar archives in memory for the update tests.
struct TarEntry {
    enum Kind { File, Folder, Symlink, Hardlink, Fifo };
    QString path;
    Kind kind = File;
    QByteArray content; // a file's bytes, or a link's target
    int mode = 0644;
};

QByteArray makeTarball(const QList<TarEntry>& entries);

// A complete application folder named top: bin/presenter and a resource.
QList<TarEntry> applicationEntries(const QString& top, const QByteArray& marker);
