#pragma once

#include <QString>

// Unpacks a downloaded package (a gzip tar archive) into an empty folder of
// this user, and refuses the whole archive for anything that could reach
// past its top folder or fill the disk: an absolute path or a ".." climbing
// out, a symbolic link that ends outside its top folder (also when followed
// through other links of the archive), a hard link, a sparse entry, an entry
// that is neither file, folder nor link, a control character in a name,
// too many entries or too many bytes.
// Modes follow the user's umask, without set-id, sticky or world-write bits.
class PackageUnpacker {
public:
    // The unpacked bytes may reach this many times the archive's size...
    static constexpr qint64 kMaxExpansion = 10;
    // ...and never more than this.
    static constexpr qint64 kMaxUnpackedBytes = qint64(1) << 30;
    static constexpr qint64 kMaxEntries = 20000;

    // An empty string on success; the reason otherwise. What was written
    // before a refusal stays for the caller to remove with the folder.
    static QString extract(const QString& archivePath, const QString& destination);
};
