#pragma once

#include <QImage>
#include <QRect>

#include <cstdint>

namespace platform {

class WaylandConnection;

// A picture of what an output shows, every program's windows included, as
// the compositor composes it (zwlr_screencopy_manager_v1). Waits for the
// compositor at most timeoutMs; a null image when it refuses or is late.
QImage copyScreen(WaylandConnection& connection, const QRect& desktopGeometry, int timeoutMs);

// Bytes a pixel of a shared-memory format that screenImage reads (8 and 10
// bits a channel, of either order, and packed 24-bit); 0 for any other.
int screenFormatBytes(std::uint32_t format);
// A copied screen as an opaque picture (Format_RGB32): whatever the unused
// or alpha bits hold, a screen hides what is drawn under it. A null image
// for a format screenFormatBytes does not know.
QImage screenImage(const uchar* pixels, int width, int height, int stride, std::uint32_t format, bool yInverted);

} // namespace platform
