#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Puts a downloaded package in place of the installed application folder.
// The package is a gzip tar archive whose single top folder is the new
// application folder (holding bin/presenter). The new folder is copied into
// a staging folder beside the installed one and checked (its program must
// answer --version) and written through to the disk; only then do renames
// swap the two, so that at every moment one complete folder stands at the
// installed path. The old folder is left beside it under its .old- name;
// that, and what an interrupted install leaves behind, is put right at the
// next start by UpdateRecovery, guided by the journal written first.
class PackageInstaller {
public:
    struct Expected {
        qint64 size = 0;
        QString md5;    // hexadecimal, any case
        QString sha256; // optional
    };

    // What install() answers when the file system cannot swap two folders
    // in one step; nothing was changed then.
    static constexpr const char* kNoExchange = "the file system cannot swap the folders in one step";

    // How long the new program may take to answer --version.
    static constexpr int kCheckMs = 20000;

    // An empty string when the data is what the manifest announced; the
    // reason otherwise. A package the manifest gives no digest for is refused.
    static QString verify(const QByteArray& data, const Expected& expected);

    // The single top folder of an unpacked package when it holds an
    // executable bin/presenter; empty otherwise.
    static QString applicationFolder(const QString& unpacked);

    // Empty when folder's bin/presenter runs and answers --version.
    static QString checkProgram(const QString& folder);

    // The names of the folders an install makes beside installPath.
    static QString stagingPath(const QString& installPath, qint64 stamp);
    static QString asidePath(const QString& installPath, qint64 stamp);

    // Replaces installPath with a copy of newFolder, which then carries its
    // own portable manifest. installPath is left as it was when anything
    // fails before the swap. Refused without a journalFolder.
    QString install(const QString& newFolder, const QString& installPath) const;

    // How one file is copied; tests make it fail half-way.
    std::function<bool(const QString& from, const QString& to)> copyFile;
    // Told each stage reached ("staged", "swapped"); the
    // interrupted-install test stops its child process there and kills it.
    std::function<void(const char* stage)> reached;
    // Where the install's journal goes (the cache).
    QString journalFolder;
    // Asked right before the swap whether installPath may still be replaced
    // (its contents may have changed since the install was decided); no
    // answer means yes.
    std::function<bool(const QString& installPath)> mayReplace;
    // Tests turn it off to act as a file system without the one-step swap.
    bool exchangeRenames = true;

    PackageInstaller();

private:
    // Copies what from holds into the folder to, which exists.
    bool copyTree(const QString& from, const QString& to, QString* error) const;
    void stage(const char* name) const;
};
