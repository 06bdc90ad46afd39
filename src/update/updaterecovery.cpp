#include "update/updaterecovery.h"

#include "diag/logwrite.h"
#include "update/packageinstaller.h"
#include "update/portablemanifest.h"
#include "update/updatejournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

bool holdsProgram(const QString& folder)
{
    const QFileInfo program(folder + QStringLiteral("/bin/presenter"));
    return program.isFile() && program.isExecutable();
}

// Anything at path, a link too.
bool anythingAt(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

enum class Kind { Staging, Old };

// Removes one folder the journal names when it is still the one the install
// made and holds only what is ours; false when the removal is to go on at a
// later start.
bool clearFolder(const QString& folder, Kind kind, UpdateJournal::Entry* journal, const TreeRemover& remover)
{
    const std::optional<TreeRemover::Identity> found = TreeRemover::identify(folder);
    const bool made = found && found->owner == TreeRemover::currentOwner() && (found == journal->staging || found == journal->old);
    if (!made) {
        if (anythingAt(folder))
            logWrite("上次升级记录的目录已不是升级所建，保留: %@", folder);
        return true;
    }
    // Before the swap the staging folder is a part-made copy without a
    // manifest of its own; from the swap on, the old folder (under either
    // name) goes only while its manifest names all it holds.
    const bool begun = journal->removing.contains(*found);
    if (!begun && !(found == journal->staging && !PortableManifest::read(folder)) && !PortableManifest::matches(folder)) {
        logWrite("上次升级留下的目录含有其他文件，保留: %@", folder);
        return true;
    }
    if (!begun) {
        // From here on the folder loses its manifest at some point: the
        // journal says that it is ours to finish removing.
        journal->removing.append(*found);
        UpdateJournal::save(*journal);
    }
    switch (remover.remove(folder, *found)) {
    case TreeRemover::Result::Removed:
        if (kind == Kind::Staging)
            logWrite("上次升级被中断，已删除暂存目录: %@", folder);
        else
            logWrite("上次升级已完成，已删除旧版本: %@", folder);
        return true;
    case TreeRemover::Result::Missing:
        return true;
    case TreeRemover::Result::NotTheOne:
        logWrite("上次升级记录的目录已不是升级所建，保留: %@", folder);
        return true;
    case TreeRemover::Result::Left:
        logWrite("上次升级留下的目录含有其他文件，保留: %@", folder);
        return true;
    case TreeRemover::Result::Unfinished:
        break;
    }
    logWrite("上次升级留下的目录未能删除完，下次启动时继续: %@", folder);
    return false;
}

} // namespace

void UpdateRecovery::recoverFolder(const QString& installPath, const QString& cacheFolder, const TreeRemover& remover)
{
    const QString target = QFileInfo(installPath).absoluteFilePath();
    for (UpdateJournal::Entry journal : UpdateJournal::read(cacheFolder)) {
        if (journal.installPath != target)
            continue; // another copy's update
        const QString staging = PackageInstaller::stagingPath(target, journal.stamp);
        const QString aside = PackageInstaller::asidePath(target, journal.stamp);
        if (!journal.proves) {
            // An older program's journal records no folder: what has the
            // names may be anybody's.
            for (const QString& folder : {staging, aside})
                if (anythingAt(folder))
                    logWrite("上次升级的记录无法确认目录为升级所建，保留: %@", folder);
            QFile::remove(journal.file);
            continue;
        }
        // Stopped between the two renames: the old folder goes back, if it
        // is ours (another user's program would run at the next start).
        if (!anythingAt(target) && journal.old && journal.old->owner == TreeRemover::currentOwner()
            && TreeRemover::identify(aside) == journal.old && holdsProgram(aside) && QDir().rename(aside, target))
            logWrite("上次升级被中断，已恢复原来的程序: %@", target);
        // The old folder waits until the new program has started: this start.
        const bool stagingDone = clearFolder(staging, Kind::Staging, &journal, remover);
        const bool asideDone = clearFolder(aside, Kind::Old, &journal, remover);
        if (stagingDone && asideDone)
            QFile::remove(journal.file);
    }
}

void UpdateRecovery::cleanCache(const QString& cacheFolder)
{
    if (cacheFolder.isEmpty())
        return;
    const QDir cache(cacheFolder);
    const QRegularExpression pattern(QStringLiteral("^update-[A-Za-z0-9]{6}$"));
    for (const QString& name : cache.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (!pattern.match(name).hasMatch())
            continue;
        // Removed as carefully as the install's folders: a link inside is
        // not followed, and nothing of another user's goes.
        const QString folder = cache.filePath(name);
        const std::optional<TreeRemover::Identity> found = TreeRemover::identify(folder);
        if (!found || found->owner != TreeRemover::currentOwner())
            continue;
        if (TreeRemover().remove(folder, *found) == TreeRemover::Result::Removed)
            logWrite("删除上次升级留下的下载目录: %@", folder);
    }
}
