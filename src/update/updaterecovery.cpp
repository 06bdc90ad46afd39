#include "update/updaterecovery.h"

#include "diag/logwrite.h"
#include "update/portablemanifest.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

struct Leftover {
    QString path;
    bool old = false; // .old-<n>, else .staging-<n>
    qint64 stamp = 0;
};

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

void UpdateRecovery::recoverFolder(const QString& installPath)
{
    const QFileInfo target(installPath);
    const QDir parent = target.absoluteDir();
    const QRegularExpression pattern(QStringLiteral("^%1\\.(old|staging)-(\\d{1,18})$")
                                         .arg(QRegularExpression::escape(target.fileName())));
    QList<Leftover> leftovers;
    for (const QString& name : parent.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch() && isRealFolder(parent.filePath(name)))
            leftovers.append({parent.filePath(name), match.captured(1) == u"old", match.captured(2).toLongLong()});
    }
    if (leftovers.isEmpty())
        return;
    std::sort(leftovers.begin(), leftovers.end(), [](const Leftover& a, const Leftover& b) { return a.stamp > b.stamp; });

    if (!target.exists()) {
        // Stopped between the two renames: the old folder goes back.
        const auto old = std::find_if(leftovers.begin(), leftovers.end(),
                                      [](const Leftover& l) { return l.old && holdsProgram(l.path); });
        if (old != leftovers.end() && QDir().rename(old->path, installPath)) {
            logWrite("上次升级被中断，已恢复原来的程序: %@", installPath);
            leftovers.erase(old);
        }
    }
    for (const Leftover& leftover : leftovers) {
        if (!leftover.old) {
            QDir(leftover.path).removeRecursively();
            logWrite("上次升级被中断，已删除暂存目录: %@", leftover.path);
        } else if (PortableManifest::matches(leftover.path)) {
            QDir(leftover.path).removeRecursively();
            logWrite("上次升级已完成，已删除旧版本: %@", leftover.path);
        } else {
            logWrite("上次升级留下的目录含有其他文件，保留: %@", leftover.path);
        }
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
