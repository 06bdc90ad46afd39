#pragma once

#include <QImage>
#include <QRect>

#include <sys/types.h>

namespace platform {

// A picture of an area of the desktop (in the compositor's pixels) as GNOME
// Shell composes it, through its screenshot service on the session bus
// (org.gnome.Shell.Screenshot), asked only where the service is the
// compositor's (compositor: its process). The Shell writes a PNG file, into
// a folder of ours that goes with the call. GNOME answers only programs it
// trusts; a null image when it refuses, is missing or takes longer than
// timeoutMs.
QImage gnomeScreenshot(const QRect& area, pid_t compositor, int timeoutMs);

} // namespace platform
