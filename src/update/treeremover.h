#pragma once

#include <QString>

#include <functional>
#include <optional>

// Removes a folder that an update made, with everything in it, without ever
// leaving it. The folder is opened once, without following a link, and must
// still be the very folder the caller names by its device, inode and owner;
// everything below is reached through folder descriptors (openat, unlinkat),
// never by a path, so that an entry swapped for a link while we work cannot
// lead anywhere else: a link is removed, never entered. Nothing another user
// owns is removed. The folder beside ours may be writable by others (a
// portable copy in /tmp), which is why each step is this careful.
class TreeRemover {
public:
    // What makes a folder the one an update made: a new folder with the
    // same name has another inode, and another user's has another owner.
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        quint32 owner = 0;
        friend bool operator==(const Identity&, const Identity&) = default;
    };

    enum class Result {
        Removed,    // the folder and all it held are gone
        Missing,    // nothing at the path
        NotTheOne,  // another folder, a link or a file is there: untouched
        Left,       // some entries stay for good: another user's, too deep, or
                    // changing while we looked; the rest went
        Unfinished, // the system refused a removal, or the entry bound was
                    // reached: a later try may finish
    };

    // Deeper entries are left; more entries than this in one call are left
    // for a later call.
    static constexpr int kMaxDepth = 64;
    static constexpr qint64 kMaxEntries = 100000;

    // The folder at path, a link not followed; nothing when there is no folder.
    static std::optional<Identity> identify(const QString& path);
    // Our own (effective) user.
    static quint32 currentOwner();

    // Removes the folder at path when it is expected, owned by us.
    Result remove(const QString& path, const Identity& expected) const;

    // Told each entry's path right after it was looked at, before anything
    // is done to it, and right after it was removed: tests change the tree
    // there, or stop the process.
    std::function<void(const QString& entry)> looked;
    std::function<void(const QString& entry)> removed;

private:
    struct Walk;
    void removeContents(int folder, const QString& path, int depth, Walk* walk) const;
    void removeEntry(int folder, const QString& path, const char* name, int depth, Walk* walk) const;
};
