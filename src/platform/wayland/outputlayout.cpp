/*
 * Keeps a map of output rectangles by id and the box around all of them, and turns a desktop point
 * into a Wayland absolute pointer motion within that box. Every change to an output rebuilds the
 * box from the whole map, so bounds() and motionTo() always see the current set. motionTo() snaps
 * the point onto the nearest output before scaling it to subpixels of the box.
 */
#include "platform/wayland/outputlayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

void OutputLayout::setOutput(std::uint32_t id, int x, int y, int width, int height)
{
    // Far beyond any real desktop; keeps the extents within 32 bits and the
    // rectangle's arithmetic from overflowing.
    constexpr int kLimit = 1 << 20;
    // The checks run per value, each against the limit, so no sum is needed here; a failing output
    // is dropped rather than kept at its old place.
    const bool sane = x > -kLimit && x < kLimit && y > -kLimit && y < kLimit && width > 0 && width < kLimit &&
                      height > 0 && height < kLimit;
    if (!sane) {
        removeOutput(id);
        return;
    }
    outputs_[id] = QRect(x, y, width, height);
    // A default QRect is empty and united() ignores an empty rectangle, so starting from it yields
    // exactly the union of the outputs.
    bounds_ = {};
    for (const auto& [key, rect] : outputs_)
        bounds_ = bounds_.united(rect);
}

void OutputLayout::removeOutput(std::uint32_t id)
{
    // An unknown id erases nothing; the box is rebuilt all the same and comes out unchanged.
    outputs_.erase(id);
    bounds_ = {};
    for (const auto& [key, rect] : outputs_)
        bounds_ = bounds_.united(rect);
}

QRect OutputLayout::output(std::uint32_t id) const
{
    const auto found = outputs_.find(id);
    return found == outputs_.end() ? QRect() : found->second;
}

AbsoluteMotion OutputLayout::motionTo(QPointF desktopPoint) const
{
    if (outputs_.empty())
        return {};
    double x = desktopPoint.x();
    double y = desktopPoint.y();
    // A NaN or infinite point falls back to the box's top-left corner, which the loop below then
    // moves onto the nearest output.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        x = bounds_.x();
        y = bounds_.y();
    }
    // The nearest point on any output (the point itself when it is on one).
    double bestX = x;
    double bestY = y;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const auto& [id, rect] : outputs_) {
        // The upper end is one subpixel short of the right edge, so the point stays on the output;
        // with width 1920 at x 0 it is 1919.875, which scales to 15359.
        const double cx = std::clamp(x, double(rect.left()), double(rect.left() + rect.width()) - 1.0 / kSubpixels);
        const double cy = std::clamp(y, double(rect.top()), double(rect.top() + rect.height()) - 1.0 / kSubpixels);
        const double distance = (cx - x) * (cx - x) + (cy - y) * (cy - y);
        // Strict less-than keeps the first output in id order when two are equally near. Example:
        // outputs (0,0,1920×1080) and (1920,0,1280×1024), point (3000,1070): the second is nearer
        // (46.125 against 1080.125), giving (3000,1023.875).
        if (distance < bestDistance) {
            bestDistance = distance;
            bestX = cx;
            bestY = cy;
        }
    }
    AbsoluteMotion motion;
    motion.xExtent = std::uint32_t(bounds_.width()) * kSubpixels;
    motion.yExtent = std::uint32_t(bounds_.height()) * kSubpixels;
    // Continuing the example, the box is 3200×1080, so the extents are 25600 and 8640 and the
    // motion is (24000, 8191).
    motion.x = std::uint32_t(std::lround((bestX - bounds_.x()) * kSubpixels));
    motion.y = std::uint32_t(std::lround((bestY - bounds_.y()) * kSubpixels));
    // Rounding could otherwise reach the extent itself, which is one past the last valid position.
    motion.x = std::min(motion.x, motion.xExtent - 1);
    motion.y = std::min(motion.y, motion.yExtent - 1);
    return motion;
}

} // namespace platform
