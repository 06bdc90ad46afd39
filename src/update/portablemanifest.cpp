/*
 * Keeps, inside an application folder, a list of every entry that folder holds, and checks a
 * folder against it. list() walks the folder; write() saves that walk under kHeader, and matches()
 * compares a fresh walk with what read() parses back. The manifest's own path is always part of
 * the list, so a folder matches right after write().
 */
#include "update/portablemanifest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

std::optional<QStringList> PortableManifest::list(const QString& folder)
{
    const QFileInfo top(folder);
    // A link to a folder is refused, not walked.
    if (!top.isDir() || top.isSymLink())
        return std::nullopt;
    const QString prefix = top.absoluteFilePath() + u'/';
    QStringList entries;
    QDirIterator it(prefix, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // Checked before each append, so exactly kMaxEntries entries still pass.
        if (entries.size() >= kMaxEntries)
            return std::nullopt;
        entries.append(it.next().mid(prefix.size()));
    }
    std::sort(entries.begin(), entries.end());
    if (!entries.contains(QLatin1String(kPath)))
        entries.insert(std::lower_bound(entries.begin(), entries.end(), QLatin1String(kPath)), QLatin1String(kPath));
    return entries;
}

std::optional<QStringList> PortableManifest::read(const QString& folder)
{
    QFile file(QDir(folder).filePath(QLatin1String(kPath)));
    const QFileInfo info(file.fileName());
    if (info.isSymLink() || !info.isFile() || info.size() > kMaxBytes || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList lines = QString::fromUtf8(file.read(kMaxBytes)).split(u'\n');
    // The header must be the exact first line; anything else counts as no manifest.
    if (lines.isEmpty() || lines.takeFirst() != QLatin1String(kHeader))
        return std::nullopt;
    // Drops the empty piece left after the final newline.
    lines.removeAll(QString());
    return lines;
}

QString PortableManifest::write(const QString& folder)
{
    const QString path = QDir(folder).filePath(QLatin1String(kPath));
    // Made before listing, so the new share folders appear in the list.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const std::optional<QStringList> entries = list(folder);
    if (!entries)
        return QStringLiteral("cannot list ") + folder;
    QSaveFile file(path);
    const QByteArray text = (QStringList{QLatin1String(kHeader)} + *entries).join(u'\n').toUtf8() + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return QStringLiteral("cannot write ") + path;
    return {};
}

bool PortableManifest::matches(const QString& folder)
{
    // Without a manifest the folder is not ours: do not walk it (for
    // ~/bin/presenter that would be all of the home folder).
    const std::optional<QStringList> named = read(folder);
    if (!named)
        return false;
    const std::optional<QStringList> present = list(folder);
    if (!present)
        return false;
    // Missing entries cost nothing; anything unnamed is somebody else's.
    QStringList sorted = *named;
    std::sort(sorted.begin(), sorted.end());
    return std::all_of(present->begin(), present->end(), [&](const QString& entry) {
        // Only extra entries fail; a named entry that is missing does not.
        return std::binary_search(sorted.begin(), sorted.end(), entry);
    });
}
