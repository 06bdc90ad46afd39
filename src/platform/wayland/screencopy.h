#pragma once

#include <QImage>
#include <QRect>

namespace platform {

class WaylandConnection;

// A picture of what an output shows, every program's windows included, as
// the compositor composes it (zwlr_screencopy_manager_v1). Waits for the
// compositor at most timeoutMs; a null image when it refuses or is late.
QImage copyScreen(WaylandConnection& connection, const QRect& desktopGeometry, int timeoutMs);

} // namespace platform
