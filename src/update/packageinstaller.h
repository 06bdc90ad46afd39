#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Puts a downloaded package in place of the installed application folder.
// The package is a gzip tar archive whose single top folder is the new
// application folder (holding bin/presenter). Nothing of the installed
// folder is touched until the package has passed its checks and unpacked;
// the old folder is moved aside, not removed, until the new one is
// complete, and comes back on any failure.
class PackageInstaller {
public:
    struct Expected {
        qint64 size = 0;
        QString md5;    // hexadecimal, any case
        QString sha256; // optional
    };

    // An empty string when the data is what the manifest announced; the
    // reason otherwise. A package the manifest gives no digest for is refused.
    static QString verify(const QByteArray& data, const Expected& expected);

    // Unpacks into destination (an empty folder of this user). Refuses the
    // whole archive for an absolute path, a ".." component, a link that leads
    // outside, or an entry that is neither file, folder nor link.
    static QString extract(const QString& archivePath, const QString& destination);

    // The single top folder of an unpacked package when it holds an
    // executable bin/presenter; empty otherwise.
    static QString applicationFolder(const QString& unpacked);

    // Replaces installPath with a copy of newFolder; restores the old folder
    // when anything fails.
    QString install(const QString& newFolder, const QString& installPath) const;

    // How one file is copied; tests make it fail half-way.
    std::function<bool(const QString& from, const QString& to)> copyFile;

    PackageInstaller();

private:
    bool copyTree(const QString& from, const QString& to, QString* error) const;
};
