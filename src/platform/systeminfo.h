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
// Whether the X server we run on is a Wayland compositor's Xwayland (needs
// the GUI application).
bool runsOnXwayland();

} // namespace platform
