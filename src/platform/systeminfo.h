#pragma once

#include <QString>

namespace platform {

// The operating system's name and version, for the log ("Debian GNU/Linux", "12").
struct OsVersion {
    QString name;
    QString version;
};
OsVersion osVersion();

// Whether the desktop session is one whose native windows the overlays cannot
// cover (a Wayland session, where we run through its X11 compatibility).
bool isRestrictedSession();

} // namespace platform
