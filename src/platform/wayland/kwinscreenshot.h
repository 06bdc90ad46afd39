#pragma once

#include <QImage>
#include <QRect>

#include <sys/types.h>

namespace platform {

// A picture of an area of the desktop (in KWin's coordinates) as KWin
// composes it, through its screenshot service on the session bus
// (org.kde.KWin.ScreenShot2), which KWin answers only for a program whose
// desktop entry asks for it; asked only where the service is the
// compositor's (compositor: its process). Waits at most timeoutMs; a null
// image when the service is missing, refuses or is late.
QImage kwinScreenshot(const QRect& area, pid_t compositor, int timeoutMs);

} // namespace platform
