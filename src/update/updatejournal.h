#pragma once

#include <QList>
#include <QString>

// What an install is about to do, written to the cache before it creates
// anything beside the installed folder. The next start puts right only the
// folders a journal names (<installPath>.staging-<stamp> and
// <installPath>.old-<stamp>), and only for its own installed folder, so that
// a folder of the user's that merely looks like a leftover stays.
class UpdateJournal {
public:
    static constexpr const char* kHeader = "presenter update journal 1";
    static constexpr qint64 kMaxBytes = 4096;
    // More journals than this are not looked at; one install writes one.
    static constexpr int kMaxJournals = 16;

    struct Entry {
        QString file;        // the journal itself
        QString installPath; // absolute
        qint64 stamp = 0;
    };

    // Writes the journal of an install of installPath into folder; its path,
    // or empty with *error set.
    static QString write(const QString& folder, const QString& installPath, qint64 stamp, QString* error);

    // The journals in folder that are well formed.
    static QList<Entry> read(const QString& folder);
};
