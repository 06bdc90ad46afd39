#pragma once

#include <QString>

namespace platform {

// The operating system's name and version, for the log ("Debian GNU/Linux", "12").
struct OsVersion {
    QString name;
    QString version;
};
OsVersion osVersion();

// Whether the desktop session is a Wayland one, where we run through its X11
// compatibility server.
bool isWaylandSession();

} // namespace platform
