/*
 * Writes and reads the install journals that UpdateRecovery uses to decide which leftover folders
 * it may remove. create makes the cache folder and a first journal named update-journal-<stamp>,
 * and save rewrites the whole file each time the install records a staging, old or removing
 * folder. read lists the matching names in name order and opens each through readOwn, which
 * follows no link and accepts only a file of the effective user that group and others cannot
 * write, of at most kMaxBytes. parse then checks the text line by line, and a journal that fails
 * any check is skipped while the others are still returned.
 */
#include "update/updatejournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// read looks for this prefix followed by 1 to 18 digits, so a journal is found again only when its
// stamp was written that way.
const QString kPrefix = QStringLiteral("update-journal-");

// The folder lines after the path: at most staging, old and two removals.
constexpr qsizetype kMaxFolderLines = 4;

// A folder line holds the key, device, inode and owner in decimal, separated by single spaces and
// ended by a newline. For example, staging with 2049, 131 and 1000 becomes "staging 2049 131
// 1000\n", which identity() splits back into four words.
QByteArray line(const char* key, const TreeRemover::Identity& identity)
{
    return QByteArray(key) + ' ' + QByteArray::number(identity.device) + ' ' + QByteArray::number(identity.inode) + ' '
           + QByteArray::number(identity.owner) + '\n';
}

std::optional<quint64> number(const QByteArray& word)
{
    // Only plain digits get through, at most 20 of them, which is the length of the largest
    // quint64; an empty word, a sign or a space fails here. toULongLong's ok flag still rejects a
    // 20-digit value above the quint64 range, such as 99999999999999999999.
    if (word.isEmpty() || word.size() > 20)
        return std::nullopt;
    for (const char c : word)
        if (c < '0' || c > '9')
            return std::nullopt;
    bool ok = false;
    const quint64 value = word.toULongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// "<key> <device> <inode> <owner>"
std::optional<TreeRemover::Identity> identity(const QList<QByteArray>& words)
{
    // A doubled space splits into an empty word, so "old  1 2 3" has five words and is rejected.
    if (words.size() != 4)
        return std::nullopt;
    const auto device = number(words.at(1));
    const auto inode = number(words.at(2));
    const auto owner = number(words.at(3));
    // owner must fit the 32-bit Identity::owner: 4294967296 is rejected rather than cut down to 0.
    if (!device || !inode || !owner || *owner > 0xffffffffu)
        return std::nullopt;
    return TreeRemover::Identity{*device, *inode, quint32(*owner)};
}

// The journal's bytes when it is a regular file of ours that nobody else
// may write, of at most kMaxBytes; a link is not followed.
std::optional<QByteArray> readOwn(const QString& path)
{
    // O_NOFOLLOW makes the open fail on a link. O_NONBLOCK keeps a FIFO with the journal's name
    // from blocking the open, and S_ISREG then rejects it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    QByteArray text;
    // The checks run on the open descriptor, so they describe the very file that is read.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 && info.st_size <= UpdateJournal::kMaxBytes) {
        // One byte more than the limit is read, so a file that grew after fstat shows up as 4097
        // bytes and is rejected below.
        text.resize(UpdateJournal::kMaxBytes + 1);
        qsizetype got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, size_t(text.size() - got));
            // An interrupted read is retried; an error or the end of the file ends the loop.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        text.truncate(got);
    }
    ::close(fd);
    // An empty text also stands for a failed check, because then nothing was read.
    if (text.isEmpty() || text.size() > UpdateJournal::kMaxBytes)
        return std::nullopt;
    return text;
}

std::optional<UpdateJournal::Entry> parse(const QByteArray& text)
{
    // The text must end in a newline, so split's last part is empty. The shortest journal,
    // "header\npath\n", splits into three parts.
    QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 3 || !lines.last().isEmpty())
        return std::nullopt;
    lines.removeLast();
    UpdateJournal::Entry entry;
    const QByteArray header = lines.takeFirst();
    entry.installPath = QFile::decodeName(lines.takeFirst());
    // A relative path could never equal recoverFolder's absolute target, so it is refused.
    if (!QFileInfo(entry.installPath).isAbsolute())
        return std::nullopt;
    if (header == UpdateJournal::kUnprovenHeader) {
        entry.proves = false;
        // The older header may carry only its header and path lines; proves goes false.
        return lines.isEmpty() ? std::optional(entry) : std::nullopt;
    }
    // At most four folder lines are accepted; save itself writes at most staging, old and two
    // removing lines.
    if (header != UpdateJournal::kHeader || lines.size() > kMaxFolderLines)
        return std::nullopt;
    for (const QByteArray& folderLine : lines) {
        const QList<QByteArray> words = folderLine.split(' ');
        const std::optional<TreeRemover::Identity> folder = identity(words);
        if (!folder)
            return std::nullopt;
        // A second staging or old line falls through to the final else and rejects the whole
        // journal, and so does an unknown key. Removing lines may repeat.
        if (words.first() == "staging" && !entry.staging)
            entry.staging = folder;
        else if (words.first() == "old" && !entry.old)
            entry.old = folder;
        else if (words.first() == "removing")
            entry.removing.append(*folder);
        else
            return std::nullopt;
    }
    // file and stamp are filled in by read, from the file name.
    return entry;
}

} // namespace

UpdateJournal::Entry UpdateJournal::create(const QString& folder, const QString& installPath, qint64 stamp, QString* error)
{
    Entry entry;
    // error is written without a null check, so callers must pass a valid pointer.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        *error = QStringLiteral("no folder for the update journal");
        return entry;
    }
    // The path is made absolute so that recoverFolder's comparison with its own absolute target
    // can match.
    entry.installPath = QFileInfo(installPath).absoluteFilePath();
    entry.stamp = stamp;
    entry.file = QDir(folder).filePath(kPrefix + QString::number(stamp));
    if (!save(entry)) {
        *error = QStringLiteral("cannot write ") + entry.file;
        // An empty file is how a caller tells that the journal was not written.
        entry.file.clear();
    }
    return entry;
}

bool UpdateJournal::save(const Entry& entry)
{
    // The text is rebuilt from the entry each time in a fixed order: header, path, staging, old,
    // then removing lines.
    QByteArray text = QByteArray(kHeader) + '\n' + QFile::encodeName(entry.installPath) + '\n';
    if (entry.staging)
        text += line("staging", *entry.staging);
    if (entry.old)
        text += line("old", *entry.old);
    for (const TreeRemover::Identity& folder : entry.removing)
        text += line("removing", folder);
    QSaveFile file(entry.file);
    // Nobody else may write it: what it names may be removed.
    return entry.removing.size() <= 2 && text.size() <= kMaxBytes && file.open(QIODevice::WriteOnly)
           && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) && file.write(text) == text.size() && file.commit();
}

QList<UpdateJournal::Entry> UpdateJournal::read(const QString& folder)
{
    QList<Entry> entries;
    if (folder.isEmpty())
        return entries;
    // At most 18 digits keeps toLongLong below from overflowing a qint64.
    const QRegularExpression pattern(QStringLiteral("^update-journal-(\\d{1,18})$"));
    const QDir dir(folder);
    int looked = 0;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        // Only matching names count toward the bound; an unreadable or malformed one still uses up
        // a place.
        if (++looked > kMaxJournals)
            break;
        const QString path = dir.filePath(name);
        const std::optional<QByteArray> text = readOwn(path);
        std::optional<Entry> entry = text ? parse(*text) : std::nullopt;
        // A journal that fails any check is skipped and left on disk.
        if (!entry)
            continue;
        entry->file = path;
        entry->stamp = match.captured(1).toLongLong();
        entries.append(*entry);
    }
    return entries;
}
