#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Puts a downloaded package in place of the installed application folder.
// The package is a gzip tar archive whose single top folder is the new
// application folder (holding bin/presenter). The new folder is copied into
// a staging folder beside the installed one and checked (its program must
// answer --version); only then do renames swap the two, so that at every
// moment one complete folder stands at the installed path. What an
// interrupted install leaves behind is put right by UpdateRecovery.
class PackageInstaller {
public:
    struct Expected {
        qint64 size = 0;
        QString md5;    // hexadecimal, any case
        QString sha256; // optional
    };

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
    // fails before the swap.
    QString install(const QString& newFolder, const QString& installPath) const;

    // How one file is copied; tests make it fail half-way.
    std::function<bool(const QString& from, const QString& to)> copyFile;
    // Told each stage reached ("staged", "moved aside", "swapped"); the
    // interrupted-install test stops its child process there and kills it.
    std::function<void(const char* stage)> reached;
    // Swaps the folders in one rename where the file system can; tests turn
    // it off to take the two-rename way that other file systems take.
    bool exchangeRenames = true;

    PackageInstaller();

private:
    bool copyTree(const QString& from, const QString& to, QString* error) const;
    void stage(const char* name) const;
};
