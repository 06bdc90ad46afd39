#pragma once

#include <QString>

// Puts right at start what an interrupted update left behind. An install
// copies the new folder to <folder>.staging-<n> and swaps it in by renames,
// the old folder passing through <folder>.old-<n>; the download lies in
// private update-* folders of the cache. Each step tells the log what it did.
class UpdateRecovery {
public:
    // With no folder at installPath, the newest old copy goes back there
    // (rolled back). Staging folders are removed; an old copy is removed
    // only when it holds nothing but what its portable manifest names, and
    // otherwise left where it is.
    static void recoverFolder(const QString& installPath);

    // Removes the download folders that an interrupted update left in cache.
    static void cleanCache(const QString& cacheFolder);
};
