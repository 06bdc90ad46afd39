#include "update/updatejournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

const QString kPrefix = QStringLiteral("update-journal-");

} // namespace

QString UpdateJournal::write(const QString& folder, const QString& installPath, qint64 stamp, QString* error)
{
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        *error = QStringLiteral("no folder for the update journal");
        return {};
    }
    const QString path = QDir(folder).filePath(kPrefix + QString::number(stamp));
    QSaveFile file(path);
    const QByteArray text = QByteArray(kHeader) + '\n' + QFile::encodeName(QFileInfo(installPath).absoluteFilePath()) + '\n';
    if (text.size() > kMaxBytes || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        *error = QStringLiteral("cannot write ") + path;
        return {};
    }
    return path;
}

QList<UpdateJournal::Entry> UpdateJournal::read(const QString& folder)
{
    QList<Entry> entries;
    if (folder.isEmpty())
        return entries;
    const QRegularExpression pattern(QStringLiteral("^update-journal-(\\d{1,18})$"));
    const QDir dir(folder);
    int looked = 0;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        if (++looked > kMaxJournals)
            break;
        const QString path = dir.filePath(name);
        const QFileInfo info(path);
        QFile file(path);
        if (info.isSymLink() || !info.isFile() || info.size() > kMaxBytes || !file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.read(kMaxBytes).split('\n');
        if (lines.size() != 3 || lines.at(0) != kHeader || !lines.at(2).isEmpty())
            continue;
        const QString installPath = QFile::decodeName(lines.at(1));
        if (!QFileInfo(installPath).isAbsolute())
            continue;
        entries.append({path, installPath, match.captured(1).toLongLong()});
    }
    return entries;
}
