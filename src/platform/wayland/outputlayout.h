#pragma once

#include <QPointF>
#include <QRect>

#include <cstdint>
#include <map>

namespace platform {

// Where a point of the desktop lies for a Wayland virtual pointer: its
// absolute motion is a fraction of the box around every output.
struct AbsoluteMotion {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t xExtent = 0; // 0: no output, nothing to move to
    std::uint32_t yExtent = 0;
};

// The outputs of a Wayland compositor in its logical coordinates, as
// xdg-output reports them. Our windows live on Xwayland, whose root window
// uses those same coordinates, so a desktop point (in X pixels) is a point
// of the compositor as it is.
class OutputLayout {
public:
    // Adds an output or moves it; an empty rectangle, or one far beyond any
    // real desktop, removes it.
    void setOutput(std::uint32_t id, int x, int y, int width, int height);
    void removeOutput(std::uint32_t id);

    QRect bounds() const { return bounds_; }
    // An empty rectangle for an output not in the layout.
    QRect output(std::uint32_t id) const;
    bool empty() const { return outputs_.empty(); }

    // The motion that puts the pointer at a desktop point. A point off every
    // output lands on the nearest point of the nearest output, as a real
    // pointer stops at the screen's edge.
    AbsoluteMotion motionTo(QPointF desktopPoint) const;

private:
    // Finer than a pixel, so that fractional positions survive the wire.
    static constexpr std::uint32_t kSubpixels = 8;
    std::map<std::uint32_t, QRect> outputs_;
    QRect bounds_;
};

} // namespace platform
