#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

// Small file helpers shared by the update tests.
namespace testfiles {

// A file's bytes, or "<missing>" so that a comparison names the fault.
inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes data at path, making its folders; permissions, when given, are set
// afterwards (otherwise the umask decides).
inline bool write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

inline bool write(const QString& path, const QByteArray& data, QFile::Permissions permissions)
{
    return write(path, data) && QFile::setPermissions(path, permissions);
}

} // namespace testfiles
