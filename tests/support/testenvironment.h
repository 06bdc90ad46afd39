#pragma once

#include <QTemporaryDir>

// Settings and cache folders of the test's own, so that no test touches the
// user's files.
inline void useTemporaryUserFolders(const QTemporaryDir& home)
{
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
}
