#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The list of everything the portable archive put in its folder, kept in
// the folder itself. The release archive carries it (written when the
// archive is made) and an update writes it anew. A folder is replaced by an
// update only when it carries this list and holds nothing the list does not
// name: a folder with anything else in it is not ours to replace.
class PortableManifest {
public:
    // Relative to the application folder.
    static constexpr const char* kPath = "share/presenter/portable";
    // The first line; the entries follow, one relative path a line, sorted.
    static constexpr const char* kHeader = "presenter portable archive 1";
    // More entries than this and the folder is not a copy of ours.
    static constexpr qsizetype kMaxEntries = 20000;
    static constexpr qint64 kMaxBytes = 4 << 20;

    // Every entry below folder (folders, files, links; links not followed),
    // relative, sorted; nothing over kMaxEntries or for a missing folder.
    static std::optional<QStringList> list(const QString& folder);

    // The entries named by folder's manifest; nothing when it has none.
    static std::optional<QStringList> read(const QString& folder);

    // Writes folder's manifest from what it holds now; the error otherwise.
    static QString write(const QString& folder);

    // True when folder carries a manifest and holds nothing it does not name.
    static bool matches(const QString& folder);
};
