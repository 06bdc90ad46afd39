#pragma once

#include "update/treeremover.h"

#include <QString>

// Puts right at start what an update left behind. An install writes a
// journal in the cache (UpdateJournal), copies the new folder to
// <folder>.staging-<n> and swaps it in by renames, the old folder passing
// to <folder>.old-<n>, where it stays until the new program has started;
// the download lies in private update-* folders of the cache. Only the
// folders a journal names are touched, and only while each is still the
// folder the install recorded; they are removed by TreeRemover, which
// follows no link and removes nothing another user owns. Each step tells
// the log what it did.
class UpdateRecovery {
public:
    // For each journal in cacheFolder that names installPath: with no folder
    // at installPath, the old copy goes back there (rolled back). The
    // staging folder and the old copy are removed when they hold nothing but
    // what their portable manifest names (a half-made staging folder has
    // none yet and goes too), and otherwise left where they are; a removal
    // once begun is finished at a later start, the journal staying until
    // then. An older program's journal proves no folder ours: its folders
    // stay. The journal is removed. Journals of other folders stay.
    // remover's hooks are the tests' (they stop the process there).
    static void recoverFolder(const QString& installPath, const QString& cacheFolder, const TreeRemover& remover = {});

    // Removes the download folders that an interrupted update left in cache.
    static void cleanCache(const QString& cacheFolder);
};
