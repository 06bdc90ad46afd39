#pragma once

#include <QString>

namespace platform {

// The user's caches folder (Linux: $XDG_CACHE_HOME, usually ~/.cache).
QString userCacheFolder();

// The application's own folder inside the user's caches folder, where the daily
// log and cached images live.
QString appCacheFolder();

// The folder that holds the user's settings domains.
QString settingsFolder();

// The file of one settings domain inside folder, in the platform's native
// settings format.
QString settingsFile(const QString& folder, const QString& domain);

} // namespace platform
