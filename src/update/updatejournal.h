#pragma once

#include "update/treeremover.h"

#include <QList>
#include <QString>

#include <optional>

// What an install is about to do, written to the cache before it creates
// anything beside the installed folder, and written again as it creates
// each folder: the next start puts right only the folders a journal names
// (<installPath>.staging-<stamp> and <installPath>.old-<stamp>), only for
// its own installed folder, and only while each is still the very folder
// the install recorded (device, inode, owner). A folder of the user's that
// merely has the name, or another user's, stays.
class UpdateJournal {
public:
    static constexpr const char* kHeader = "presenter update journal 2";
    // An older program's journal: it names folders but records none of them,
    // so it proves nothing.
    static constexpr const char* kUnprovenHeader = "presenter update journal 1";
    static constexpr qint64 kMaxBytes = 4096;
    // More journals than this are not looked at; one install writes one.
    static constexpr int kMaxJournals = 16;

    struct Entry {
        QString file;        // the journal itself
        QString installPath; // absolute
        qint64 stamp = 0;
        bool proves = true; // false for an older program's journal
        // The staging folder as the install created it, and the installed
        // folder as it was right before the swap moved it aside (a rename
        // keeps a folder's device and inode).
        std::optional<TreeRemover::Identity> staging;
        std::optional<TreeRemover::Identity> old;
        // The folders whose removal has begun: a start after an interrupted
        // removal finishes it, though the folder no longer holds its list.
        QList<TreeRemover::Identity> removing;
    };

    // Starts the journal of an install of installPath in folder; an entry
    // without a file, and *error set, when it cannot be written.
    static Entry create(const QString& folder, const QString& installPath, qint64 stamp, QString* error);

    // Writes entry over its journal file.
    static bool save(const Entry& entry);

    // The journals in folder that are well formed, ours (our user's, not a
    // link, written by nobody else) and of a bounded size.
    static QList<Entry> read(const QString& folder);
};
