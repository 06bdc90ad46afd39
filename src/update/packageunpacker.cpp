#include "update/packageunpacker.h"

#include "diag/logexcerpt.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

struct ReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

// The parts of a path, without the empty and "." ones.
QStringList components(const QString& path)
{
    QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return parts;
}

// A relative path whose components never climb out of the folder.
bool isContained(const QString& path)
{
    if (path.isEmpty() || path.startsWith(u'/'))
        return false;
    qsizetype depth = 0;
    for (const QString& part : components(path)) {
        if (part == u"..") {
            if (--depth < 0)
                return false;
        } else {
            ++depth;
        }
    }
    return true;
}

// Follows the link at linkPath (relative to root, its first component the
// top folder) through the links already on disk: true when it ends inside
// its top folder. Parts that do not exist are taken as written.
bool linkStaysInside(const QString& root, const QString& linkPath)
{
    QStringList resolved;
    QStringList pending = components(linkPath);
    int hops = 0;
    while (!pending.isEmpty()) {
        const QString part = pending.takeFirst();
        if (part == u"..") {
            if (resolved.size() <= 1) // the top folder, or past it
                return false;
            resolved.removeLast();
            continue;
        }
        resolved.append(part);
        const std::filesystem::path onDisk(QFile::encodeName(root + resolved.join(u'/')).toStdString());
        std::error_code code;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(onDisk, code)))
            continue;
        if (resolved.size() <= 1 || ++hops > 40)
            return false;
        const std::filesystem::path target = std::filesystem::read_symlink(onDisk, code);
        if (code || target.empty() || target.is_absolute())
            return false;
        resolved.removeLast();
        pending = components(QFile::decodeName(QByteArray::fromStdString(target.string()))) + pending;
    }
    return true;
}

QString outside(const char* what, const QString& name)
{
    return QLatin1String(what) + logexcerpt::excerpt(name);
}

QString libraryError(archive* a)
{
    const char* text = archive_error_string(a);
    return logexcerpt::excerpt(QString::fromLocal8Bit(text ? text : "archive error"));
}

} // namespace

QString PackageUnpacker::extract(const QString& archivePath, const QString& destination)
{
    std::unique_ptr<archive, ReaderDeleter> reader(archive_read_new());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    const QByteArray path = QFile::encodeName(archivePath);
    if (archive_read_open_filename(reader.get(), path.constData(), 65536) != ARCHIVE_OK)
        return libraryError(reader.get());
    const qint64 budget = std::min(kMaxUnpackedBytes, QFileInfo(archivePath).size() * kMaxExpansion);

    std::unique_ptr<archive, WriterDeleter> writer(archive_write_disk_new());
    // Every name is checked below and then placed under the destination, so
    // the written paths are absolute; libarchive still refuses ".." and
    // writing through a link. Without ARCHIVE_EXTRACT_PERM the umask applies.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                                     | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    // Without links in the prefix, which the link check would refuse.
    const QString canonical = QFileInfo(destination).canonicalFilePath();
    if (canonical.isEmpty())
        return QStringLiteral("no folder ") + destination;
    const QString root = canonical + u'/';
    QStringList links;
    qint64 entries = 0;
    qint64 used = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            return libraryError(reader.get());
        if (++entries > kMaxEntries)
            return QStringLiteral("more than %1 entries in the package").arg(kMaxEntries);
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const QString name = QString::fromUtf8(utf8 ? utf8 : archive_entry_pathname(entry));
        if (!isContained(name))
            return outside("unsafe path in the package: ", name);
        // A name no list of the folder could hold, nor a log line show.
        if (std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }))
            return outside("control character in a name in the package: ", name);
        // Before the type: a hard link's entry may carry any type.
        if (archive_entry_hardlink(entry))
            return outside("hard link in the package: ", name);
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            if (components(name).size() < 2)
                return outside("link as the package's top folder: ", name);
            const QString target = QString::fromUtf8(archive_entry_symlink(entry));
            if (target.isEmpty() || target.startsWith(u'/') || !linkStaysInside(root, name.section(u'/', 0, -2) + u'/' + target))
                return outside("link leading outside the package: ", name + QStringLiteral(" -> ") + target);
            links.append(name);
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return outside("unexpected entry in the package: ", name);
        }
        if (archive_entry_sparse_count(entry) > 0)
            return outside("sparse entry in the package: ", name);
        const qint64 size = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : 0;
        if (size < 0 || size > budget - used)
            return QStringLiteral("the package unpacks to more than %1 bytes").arg(budget);
        used += size;
        // Readable and writable by this user (so that it can be copied and
        // removed again), never set-id, sticky or writable by everybody.
        const mode_t owner = type == AE_IFDIR ? 0700 : 0600;
        archive_entry_set_perm(entry, (archive_entry_perm(entry) | owner) & 0775);
        archive_entry_set_pathname(entry, QFile::encodeName(root + name).constData());
        archive_entry_set_uid(entry, 0);
        archive_entry_set_gid(entry, 0);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return libraryError(writer.get());
        const void* block = nullptr;
        size_t length = 0;
        la_int64_t offset = 0;
        for (;;) {
            const int read = archive_read_data_block(reader.get(), &block, &length, &offset);
            if (read == ARCHIVE_EOF)
                break;
            if (read != ARCHIVE_OK)
                return libraryError(reader.get());
            // What the header announced, and nothing past it.
            if (offset < 0 || qint64(length) > size || offset > size - qint64(length))
                return outside("more data than announced in the package: ", name);
            if (archive_write_data_block(writer.get(), block, length, offset) != ARCHIVE_OK)
                return libraryError(writer.get());
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return libraryError(writer.get());
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return libraryError(writer.get());
    // A link checked early may lead out through a link that came later.
    for (const QString& link : links)
        if (!linkStaysInside(root, link))
            return outside("link leading outside the package: ", link);
    return {};
}
