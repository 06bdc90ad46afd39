#include "update/packageinstaller.h"

#include "diag/logexcerpt.h"
#include "platform/filesystem.h"
#include "platform/filesync.h"
#include "update/portablemanifest.h"
#include "update/treeremover.h"
#include "update/updatejournal.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <filesystem>


PackageInstaller::PackageInstaller()
{
    copyFile = [](const QString& from, const QString& to) { return QFile::copy(from, to); };
}

QString PackageInstaller::verify(const QByteArray& data, const Expected& expected)
{
    if (expected.size <= 0 || data.size() != expected.size)
        return QStringLiteral("size %1, expected %2").arg(data.size()).arg(expected.size);
    if (expected.md5.trimmed().isEmpty() && expected.sha256.trimmed().isEmpty())
        return QStringLiteral("no digest to check the package against");
    const auto check = [&](const QString& wanted, QCryptographicHash::Algorithm algorithm, const char* name) {
        const QString text = wanted.trimmed();
        if (text.isEmpty())
            return QString();
        const QByteArray digest = QCryptographicHash::hash(data, algorithm).toHex();
        return text.compare(QLatin1String(digest), Qt::CaseInsensitive) == 0
                   ? QString()
                   : QStringLiteral("%1 %2, expected %3").arg(QLatin1String(name), QLatin1String(digest), logexcerpt::excerpt(text));
    };
    if (QString error = check(expected.md5, QCryptographicHash::Md5, "MD5"); !error.isEmpty())
        return error;
    return check(expected.sha256, QCryptographicHash::Sha256, "SHA-256");
}

QString PackageInstaller::applicationFolder(const QString& unpacked)
{
    const QStringList entries = QDir(unpacked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (entries.size() != 1)
        return {};
    const QString folder = QDir(unpacked).filePath(entries.first());
    const QFileInfo top(folder);
    const QFileInfo executable(folder + QStringLiteral("/bin/presenter"));
    if (!top.isDir() || top.isSymLink() || !executable.isFile() || !executable.isExecutable())
        return {};
    return folder;
}

bool PackageInstaller::copyTree(const QString& from, const QString& to, QString* error) const
{
    QFile::setPermissions(to, QFileInfo(from).permissions());
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString target = to + u'/' + info.fileName();
        if (info.isSymLink()) {
            // Links keep their relative target, as the package made them.
            std::error_code code;
            const auto linkTarget = std::filesystem::read_symlink(QFile::encodeName(info.filePath()).toStdString(), code);
            if (!code)
                std::filesystem::create_symlink(linkTarget, QFile::encodeName(target).toStdString(), code);
            if (code) {
                *error = QStringLiteral("cannot link ") + target;
                return false;
            }
        } else if (info.isDir()) {
            if (!QDir().mkdir(target)) {
                *error = QStringLiteral("cannot create ") + target;
                return false;
            }
            if (!copyTree(info.filePath(), target, error))
                return false;
        } else if (!copyFile(info.filePath(), target)) {
            *error = QStringLiteral("cannot copy %1 to %2").arg(info.filePath(), target);
            return false;
        }
    }
    return true;
}

QString PackageInstaller::checkProgram(const QString& folder)
{
    const QString program = folder + QStringLiteral("/bin/presenter");
    const QFileInfo info(program);
    if (info.isSymLink() || !info.isFile() || !info.isExecutable())
        return QStringLiteral("no program at ") + program;
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("--version")});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    QByteArray answer;
    const QDeadlineTimer deadline(kCheckMs);
    if (!process.waitForStarted(kCheckMs))
        return QStringLiteral("the new program does not start: ") + process.errorString();
    // Its answer is kept short, however much it writes.
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        answer += process.readAllStandardOutput().left(std::max<qsizetype>(0, 256 - answer.size()));
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        return QStringLiteral("the new program does not answer --version");
    }
    answer += process.readAllStandardOutput().left(std::max<qsizetype>(0, 256 - answer.size()));
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || answer.trimmed().isEmpty())
        return QStringLiteral("the new program fails --version");
    return {};
}

QString PackageInstaller::stagingPath(const QString& installPath, qint64 stamp)
{
    return installPath + QStringLiteral(".staging-") + QString::number(stamp);
}

QString PackageInstaller::asidePath(const QString& installPath, qint64 stamp)
{
    return installPath + QStringLiteral(".old-") + QString::number(stamp);
}

void PackageInstaller::stage(const char* name) const
{
    if (reached)
        reached(name);
}

QString PackageInstaller::install(const QString& newFolder, const QString& installPath) const
{
    const qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    const QString staging = stagingPath(installPath, stamp);
    const QString aside = asidePath(installPath, stamp);
    if (QFileInfo::exists(staging) || QFileInfo::exists(aside))
        return QStringLiteral("%1 is in the way").arg(QFileInfo::exists(staging) ? staging : aside);
    QString error;
    // Written before anything exists beside the folder, and again as each
    // folder comes: the next start puts right only the folders it records.
    UpdateJournal::Entry journal = UpdateJournal::create(journalFolder, installPath, stamp, &error);
    if (journal.file.isEmpty())
        return error;
    const TreeRemover remover;
    // What failed is undone; the journal stays while a removal is unfinished,
    // for the next start to finish.
    const auto undo = [&](const QString& reason) {
        if (!journal.staging || remover.remove(staging, *journal.staging) != TreeRemover::Result::Unfinished)
            QFile::remove(journal.file);
        return reason;
    };
    if (!QDir().mkdir(staging))
        return undo(QStringLiteral("cannot create ") + staging);
    journal.staging = TreeRemover::identify(staging);
    if (!journal.staging || journal.staging->owner != TreeRemover::currentOwner()) {
        journal.staging.reset(); // not the folder we made: it stays
        return undo(QStringLiteral("%1 is not the folder just made").arg(staging));
    }
    if (!UpdateJournal::save(journal))
        error = QStringLiteral("cannot write ") + journal.file;
    if (error.isEmpty() && copyTree(newFolder, staging, &error)) {
        error = PortableManifest::write(staging);
        if (error.isEmpty())
            error = checkProgram(staging);
        // Copies are not written through by themselves: without this a power
        // cut after the swap could leave empty files under the old name.
        if (error.isEmpty() && !platform::syncFileSystem(staging))
            error = QStringLiteral("cannot write %1 through to the disk").arg(staging);
    }
    if (error.isEmpty() && QFileInfo::exists(installPath) && mayReplace && !mayReplace(installPath))
        error = QStringLiteral("%1 now holds files that are not the portable archive's; it is left as it is").arg(installPath);
    if (!error.isEmpty())
        return undo(error);
    stage("staged");
    const QString parent = QFileInfo(installPath).absolutePath();
    const QByteArray from = QFile::encodeName(staging);
    const QByteArray to = QFile::encodeName(installPath);
    if (!QFileInfo::exists(installPath)) {
        if (::rename(from.constData(), to.constData()) == 0) {
            platform::syncFolder(parent);
            QFile::remove(journal.file);
            return {};
        }
        return undo(QStringLiteral("cannot move %1 to %2").arg(staging, installPath));
    }
    // The installed folder keeps its device and inode through the swap and
    // the rename to its .old- name: that is how the next start knows it.
    journal.old = TreeRemover::identify(installPath);
    if (!UpdateJournal::save(journal))
        return undo(QStringLiteral("cannot write ") + journal.file);
    if (!exchangeRenames || !platform::exchangePaths(staging, installPath)) {
        // Two renames would leave a moment with no program at all, and
        // nothing to start the recovery: the user installs by hand instead.
        return undo(QLatin1String(kNoExchange));
    }
    // The staging name now holds the old folder.
    stage("swapped");
    // The old folder stays until the new program has started, when the next
    // start's recovery removes it (if it is still only ours).
    QDir().rename(staging, aside);
    platform::syncFolder(parent);
    return {};
}
