#include "update/packageinstaller.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <memory>

namespace {

// A relative path whose components never climb out of the folder.
bool isContained(const QString& path)
{
    if (path.isEmpty() || path.startsWith(u'/'))
        return false;
    qsizetype depth = 0;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"..") {
            if (--depth < 0)
                return false;
        } else if (part != u".") {
            ++depth;
        }
    }
    return true;
}

// Where a symbolic link at entryPath pointing at target ends, relative to the
// top: contained or not.
bool linkIsContained(const QString& entryPath, const QString& target)
{
    if (target.isEmpty() || target.startsWith(u'/'))
        return false;
    const qsizetype slash = entryPath.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : entryPath.left(slash);
    return isContained(folder.isEmpty() ? target : folder + u'/' + target);
}

struct ArchiveDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

} // namespace

PackageInstaller::PackageInstaller()
{
    copyFile = [](const QString& from, const QString& to) { return QFile::copy(from, to); };
}

QString PackageInstaller::verify(const QByteArray& data, const Expected& expected)
{
    if (expected.size <= 0 || data.size() != expected.size)
        return QStringLiteral("size %1, expected %2").arg(data.size()).arg(expected.size);
    if (expected.md5.trimmed().isEmpty() && expected.sha256.trimmed().isEmpty())
        return QStringLiteral("no digest to check the package against");
    const auto check = [&](const QString& wanted, QCryptographicHash::Algorithm algorithm, const char* name) {
        const QString text = wanted.trimmed();
        if (text.isEmpty())
            return QString();
        const QByteArray digest = QCryptographicHash::hash(data, algorithm).toHex();
        return text.compare(QLatin1String(digest), Qt::CaseInsensitive) == 0
                   ? QString()
                   : QStringLiteral("%1 %2, expected %3").arg(QLatin1String(name), QLatin1String(digest), text);
    };
    if (QString error = check(expected.md5, QCryptographicHash::Md5, "MD5"); !error.isEmpty())
        return error;
    return check(expected.sha256, QCryptographicHash::Sha256, "SHA-256");
}

QString PackageInstaller::extract(const QString& archivePath, const QString& destination)
{
    std::unique_ptr<archive, ArchiveDeleter> reader(archive_read_new());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    const QByteArray path = QFile::encodeName(archivePath);
    if (archive_read_open_filename(reader.get(), path.constData(), 65536) != ARCHIVE_OK)
        return QString::fromLocal8Bit(archive_error_string(reader.get()));

    std::unique_ptr<archive, WriterDeleter> writer(archive_write_disk_new());
    // Every name is checked below and then placed under the destination,
    // so the written paths are absolute; libarchive still refuses ".." and
    // writing through a link.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME
                                                     | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                                     | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    // Without links in the prefix, which the link check would refuse.
    const QString canonical = QFileInfo(destination).canonicalFilePath();
    if (canonical.isEmpty())
        return QStringLiteral("no folder ") + destination;
    const QString root = canonical + u'/';
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            return QString::fromLocal8Bit(archive_error_string(reader.get()));
        const QString name = QString::fromUtf8(archive_entry_pathname_utf8(entry) ? archive_entry_pathname_utf8(entry)
                                                                                 : archive_entry_pathname(entry));
        if (!isContained(name))
            return QStringLiteral("unsafe path in the package: ") + name;
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const QString target = QString::fromUtf8(archive_entry_symlink(entry));
            if (!linkIsContained(name, target))
                return QStringLiteral("link leading outside the package: %1 -> %2").arg(name, target);
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return QStringLiteral("unexpected entry in the package: ") + name;
        }
        if (const char* hardlink = archive_entry_hardlink(entry)) {
            const QString target = QString::fromUtf8(hardlink);
            if (!isContained(target))
                return QStringLiteral("link leading outside the package: %1 -> %2").arg(name, target);
            archive_entry_set_hardlink(entry, QFile::encodeName(root + target).constData());
        }
        archive_entry_set_pathname(entry, QFile::encodeName(root + name).constData());
        archive_entry_set_uid(entry, 0);
        archive_entry_set_gid(entry, 0);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return QString::fromLocal8Bit(archive_error_string(writer.get()));
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (read != ARCHIVE_OK)
                return QString::fromLocal8Bit(archive_error_string(reader.get()));
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                return QString::fromLocal8Bit(archive_error_string(writer.get()));
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return QString::fromLocal8Bit(archive_error_string(writer.get()));
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return QString::fromLocal8Bit(archive_error_string(writer.get()));
    return {};
}

QString PackageInstaller::applicationFolder(const QString& unpacked)
{
    const QStringList entries = QDir(unpacked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (entries.size() != 1)
        return {};
    const QString folder = QDir(unpacked).filePath(entries.first());
    const QFileInfo top(folder);
    const QFileInfo executable(folder + QStringLiteral("/bin/presenter"));
    if (!top.isDir() || top.isSymLink() || !executable.isFile() || !executable.isExecutable())
        return {};
    return folder;
}

bool PackageInstaller::copyTree(const QString& from, const QString& to, QString* error) const
{
    if (!QDir().mkdir(to)) {
        *error = QStringLiteral("cannot create ") + to;
        return false;
    }
    QFile::setPermissions(to, QFileInfo(from).permissions());
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString target = to + u'/' + info.fileName();
        if (info.isSymLink()) {
            // Links keep their relative target, as the package made them.
            std::error_code code;
            const auto linkTarget = std::filesystem::read_symlink(QFile::encodeName(info.filePath()).toStdString(), code);
            if (!code)
                std::filesystem::create_symlink(linkTarget, QFile::encodeName(target).toStdString(), code);
            if (code) {
                *error = QStringLiteral("cannot link ") + target;
                return false;
            }
        } else if (info.isDir()) {
            if (!copyTree(info.filePath(), target, error))
                return false;
        } else if (!copyFile(info.filePath(), target)) {
            *error = QStringLiteral("cannot copy %1 to %2").arg(info.filePath(), target);
            return false;
        }
    }
    return true;
}

QString PackageInstaller::install(const QString& newFolder, const QString& installPath) const
{
    const QString aside = installPath + QStringLiteral(".old-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    const bool hadOld = QFileInfo::exists(installPath);
    if (hadOld && !QDir().rename(installPath, aside))
        return QStringLiteral("cannot move %1 aside").arg(installPath);
    QString error;
    if (copyTree(newFolder, installPath, &error)) {
        if (hadOld)
            QDir(aside).removeRecursively();
        return {};
    }
    QDir(installPath).removeRecursively();
    if (hadOld && !QDir().rename(aside, installPath))
        error += QStringLiteral("; the old folder stays at ") + aside;
    return error;
}
