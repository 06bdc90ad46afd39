/*
 * Builds a gzip-compressed restricted pax tar archive in memory from a list of TarEntry, for the
 * update tests to hand to the unpacker and installer. Each entry's kind decides its file type and
 * whether its content is written as data, named as a link target or used as a sparse map.
 * applicationEntries gives the complete application folder the tests start from, with its program,
 * a resource, a link and the portable manifest.
 */
#include "tarball.h"

#include <archive.h>
#include <archive_entry.h>

QByteArray makeTarball(const QList<TarEntry>& entries)
{
    // The buffer is a fixed 16 MiB; archive_write_open_memory writes into it and keeps the written
    // length in used.
    QByteArray buffer(16 << 20, '\0');
    size_t used = 0;
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
    archive_write_open_memory(writer, buffer.data(), size_t(buffer.size()), &used);
    for (const TarEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.toUtf8().constData());
        archive_entry_set_perm(entry, mode_t(e.mode));
        switch (e.kind) {
        case TarEntry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // A size of -1, the default, announces the content's own length; any other value is
            // announced as is.
            archive_entry_set_size(entry, e.size >= 0 ? e.size : e.content.size());
            break;
        case TarEntry::Sparse:
            // The content at the start, then a hole up to size.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, e.size);
            // One data region of the content's length starts at offset 0 and the rest of the
            // announced size is a hole: content x with size 1 << 20 gives 1 byte of data and a
            // hole of 1048575 bytes.
            archive_entry_sparse_add_entry(entry, 0, e.content.size());
            break;
        case TarEntry::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case TarEntry::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.content.constData());
            break;
        case TarEntry::Hardlink:
            // A hard link is a regular-file header naming another path in the archive; no data
            // follows it.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.content.constData());
            break;
        case TarEntry::Fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        archive_write_header(writer, entry);
        // Only files carry data; links keep their target in the header.
        if ((e.kind == TarEntry::File || e.kind == TarEntry::Sparse) && !e.content.isEmpty())
            archive_write_data(writer, e.content.constData(), size_t(e.content.size()));
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    // Cuts the 16 MiB buffer down to the bytes the writer actually produced.
    buffer.truncate(qsizetype(used));
    return buffer;
}

// The manifest lists every path below top in sorted order, itself included, so a folder unpacked
// from these entries matches it.
QList<TarEntry> applicationEntries(const QString& top, const QByteArray& marker)
{
    return {
        {top, TarEntry::Folder, {}, 0755},
        {top + QStringLiteral("/bin"), TarEntry::Folder, {}, 0755},
        {top + QStringLiteral("/bin/presenter"), TarEntry::File, "#!/bin/sh\necho " + marker + "\n", 0755},
        {top + QStringLiteral("/share"), TarEntry::Folder, {}, 0755},
        {top + QStringLiteral("/share/version.txt"), TarEntry::File, marker, 0644},
        {top + QStringLiteral("/share/current"), TarEntry::Symlink, "version.txt", 0777},
        {top + QStringLiteral("/share/presenter"), TarEntry::Folder, {}, 0755},
        {top + QStringLiteral("/share/presenter/portable"), TarEntry::File,
         "presenter portable archive 1\nbin\nbin/presenter\nshare\nshare/current\nshare/presenter\n"
         "share/presenter/portable\nshare/version.txt\n",
         0644},
    };
}
