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

bool isRealFolder(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

bool holdsProgram(const QString& folder)
{
    const QFileInfo program(folder + QStringLiteral("/bin/presenter"));
    return program.isFile() && program.isExecutable();
}

} // namespace

void UpdateRecovery::recoverFolder(const QString& installPath, const QString& cacheFolder)
{
    const QString target = QFileInfo(installPath).absoluteFilePath();
    for (const UpdateJournal::Entry& journal : UpdateJournal::read(cacheFolder)) {
        if (journal.installPath != target)
            continue; // another copy's update
        const QString staging = PackageInstaller::stagingPath(target, journal.stamp);
        const QString aside = PackageInstaller::asidePath(target, journal.stamp);
        if (!QFileInfo::exists(target) && isRealFolder(aside) && holdsProgram(aside) && QDir().rename(aside, target))
            // Stopped between the two renames: the old folder goes back.
            logWrite("上次升级被中断，已恢复原来的程序: %@", target);
        // Before the swap the staging folder is a part-made copy without a
        // manifest of its own; right after it, the old folder.
        if (isRealFolder(staging)) {
            if (!PortableManifest::read(staging) || PortableManifest::matches(staging)) {
                QDir(staging).removeRecursively();
                logWrite("上次升级被中断，已删除暂存目录: %@", staging);
            } else {
                logWrite("上次升级留下的目录含有其他文件，保留: %@", staging);
            }
        }
        // The old folder waits until the new program has started: this start.
        if (isRealFolder(aside)) {
            if (PortableManifest::matches(aside)) {
                QDir(aside).removeRecursively();
                logWrite("上次升级已完成，已删除旧版本: %@", aside);
            } else {
                logWrite("上次升级留下的目录含有其他文件，保留: %@", aside);
            }
        }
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
        if (!pattern.match(name).hasMatch() || !isRealFolder(cache.filePath(name)))
            continue;
        QDir(cache.filePath(name)).removeRecursively();
        logWrite("删除上次升级留下的下载目录: %@", cache.filePath(name));
    }
}
