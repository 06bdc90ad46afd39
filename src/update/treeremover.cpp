#include "update/treeremover.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder, never a link to one.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

TreeRemover::Identity identityOf(const struct stat& info)
{
    return {quint64(info.st_dev), quint64(info.st_ino), quint32(info.st_uid)};
}

bool sameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether name in folder is still the entry seen as was.
bool stillThere(int folder, const char* name, const struct stat& was)
{
    struct stat now {};
    return ::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameEntry(now, was);
}

} // namespace

struct TreeRemover::Walk {
    uid_t owner = 0;
    qint64 entries = 0;
    bool left = false;
    bool unfinished = false;
};

std::optional<TreeRemover::Identity> TreeRemover::identify(const QString& path)
{
    const Descriptor folder(::open(QFile::encodeName(path).constData(), kFolderFlags));
    struct stat info {};
    if (!folder.valid() || ::fstat(folder.get(), &info) != 0)
        return std::nullopt;
    return identityOf(info);
}

quint32 TreeRemover::currentOwner() { return quint32(::geteuid()); }

TreeRemover::Result TreeRemover::remove(const QString& path, const Identity& expected) const
{
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    if (name.isEmpty() || name == "." || name == "..")
        return Result::NotTheOne;
    const Descriptor parent(::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid())
        return errno == ENOENT ? Result::Missing : Result::Unfinished;
    const Descriptor top(::openat(parent.get(), name.constData(), kFolderFlags));
    if (!top.valid()) {
        if (errno == ENOENT)
            return Result::Missing;
        return errno == ELOOP || errno == ENOTDIR ? Result::NotTheOne : Result::Unfinished;
    }
    struct stat opened {};
    if (::fstat(top.get(), &opened) != 0)
        return Result::Unfinished;
    Walk walk;
    walk.owner = ::geteuid();
    if (identityOf(opened) != expected || opened.st_uid != walk.owner)
        return Result::NotTheOne;
    removeContents(top.get(), info.absoluteFilePath(), 1, &walk);
    if (!walk.left && !walk.unfinished) {
        // Only an empty folder goes by its name, and only while the name is
        // still the folder we emptied.
        if (!stillThere(parent.get(), name.constData(), opened))
            walk.left = true;
        else if (::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) != 0)
            walk.unfinished = true;
        else if (removed)
            removed(info.absoluteFilePath());
    }
    return walk.unfinished ? Result::Unfinished : walk.left ? Result::Left : Result::Removed;
}

void TreeRemover::removeContents(int folder, const QString& path, int depth, Walk* walk) const
{
    struct stat info {};
    if (::fstat(folder, &info) != 0) {
        walk->unfinished = true;
        return;
    }
    // A read-only folder of the package is ours: it is made removable.
    if ((info.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(folder, (info.st_mode & 0777) | S_IRWXU);

    // The names first, then the removals, so that the listing does not
    // run over entries as they go.
    std::vector<std::string> names;
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* listing = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!listing) {
        if (copy >= 0)
            ::close(copy);
        walk->unfinished = true;
        return;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(listing);
        if (!entry) {
            if (errno != 0)
                walk->unfinished = true;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (walk->entries >= kMaxEntries) {
            walk->unfinished = true;
            break;
        }
        ++walk->entries;
        names.emplace_back(entry->d_name);
    }
    ::closedir(listing);

    for (const std::string& name : names)
        removeEntry(folder, path, name.c_str(), depth, walk);
}

void TreeRemover::removeEntry(int folder, const QString& parentPath, const char* name, int depth, Walk* walk) const
{
    const QString path = parentPath + u'/' + QFile::decodeName(name);
    // An entry that changes while we look at it (a folder swapped for a
    // link) is looked at once more; one that changes again stays.
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat seen {};
        if (::fstatat(folder, name, &seen, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                walk->unfinished = true;
            return;
        }
        if (looked)
            looked(path);
        if (seen.st_uid != walk->owner) {
            walk->left = true;
            return;
        }
        if (!S_ISDIR(seen.st_mode)) {
            // A link goes itself; what it points at is not looked at.
            if (::unlinkat(folder, name, 0) == 0) {
                if (removed)
                    removed(path);
                return;
            }
            if (errno == ENOENT)
                return;
            if (errno == EISDIR || errno == EPERM)
                continue; // it has become a folder
            walk->unfinished = true;
            return;
        }
        if (depth >= kMaxDepth) {
            walk->left = true;
            return;
        }
        const Descriptor sub(::openat(folder, name, kFolderFlags));
        if (!sub.valid()) {
            if (errno == ENOENT)
                return;
            if (errno == ELOOP || errno == ENOTDIR)
                continue; // it has become a link or a file
            walk->unfinished = true;
            return;
        }
        struct stat opened {};
        if (::fstat(sub.get(), &opened) != 0) {
            walk->unfinished = true;
            return;
        }
        if (!sameEntry(opened, seen) || opened.st_uid != walk->owner)
            continue; // another folder was put there
        removeContents(sub.get(), path, depth + 1, walk);
        if (!stillThere(folder, name, opened)) {
            walk->left = true;
            return;
        }
        if (::unlinkat(folder, name, AT_REMOVEDIR) == 0) {
            if (removed)
                removed(path);
        } else if (errno == ENOTEMPTY || errno == EEXIST) {
            // Something inside stays, or was added while we worked.
            if (!walk->unfinished)
                walk->left = true;
        } else if (errno != ENOENT) {
            walk->unfinished = true;
        }
        return;
    }
    walk->left = true;
}
