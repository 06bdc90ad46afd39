/*
 * Keeps an integer pointer position that spotUpdate moves by scaled remote motion and holds on the
 * screens. spotReset sets the bounding box, the screen list, the start point and the scale factor.
 * After spotInit the box is empty at the origin, so updates keep the point at 0,0 until spotReset.
 * Each update clamps to the box, then, with two or more screens, pulls a point lying in a gap onto
 * the nearest screen edge within the step's length.
 */
#include "receiver/pointerspot.h"

#include <cmath>
#include <limits>

namespace {

// A double truncated toward zero into the 32-bit range (never undefined).
std::int32_t truncated(double v)
{
    // NaN becomes 0 and values beyond the range saturate, because casting such doubles to an
    // integer is undefined.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

std::int32_t wrappingAdd(std::int32_t a, std::int32_t b)
{
    // Adds through unsigned so that overflow wraps instead of being undefined; the clamp that
    // follows brings the result back into the box.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// A value on an edge stays, and edges are truncated, so a box edge at 10.7 clamps to 10.
void clamp(std::int32_t& v, double low, double extent)
{
    if (v < low)
        v = truncated(low);
    else if (v > low + extent)
        v = truncated(low + extent);
}

} // namespace

void PointerSpot::spotInit()
{
    x_ = 0;
    y_ = 0;
    factor_ = 1.0;
    bounds_ = SpotRect{};
}

void PointerSpot::spotReset(const SpotRect& bounds, std::vector<SpotRect> screens, SpotPoint point, double factor,
                            double wholeYToward)
{
    bounds_ = bounds;
    screens_ = std::move(screens);
    x_ = truncated(point.x);
    // Truncates the offset from wholeYToward, not y itself: with wholeYToward 1080 and y 500.6,
    // 1080 + trunc(-579.4) gives 501.
    y_ = truncated(wholeYToward + std::trunc(point.y - wholeYToward));
    factor_ = factor;
}

void PointerSpot::spotUpdate(std::int32_t dx, std::int32_t dy)
{
    // dx 3 with a factor of 1.5 moves x by trunc(4.5) = 4.
    x_ = wrappingAdd(x_, truncated(dx * factor_));
    y_ = wrappingAdd(y_, truncated(dy * factor_));
    clamp(x_, bounds_.x, bounds_.width);
    clamp(y_, bounds_.y, bounds_.height);

    if (screens_.size() < 2)
        return;

    // reach is the step's scaled length, and screens farther away than that are ignored. If none
    // is near enough, the clamped point stays in the gap; with no motion, reach is 0, so the point
    // does not move.
    const double reach = std::sqrt(static_cast<double>(std::int64_t{dx} * dx + std::int64_t{dy} * dy)) * factor_;
    double best = std::numeric_limits<double>::infinity();
    SpotPoint bestPoint{static_cast<double>(x_), static_cast<double>(y_)};
    for (const SpotRect& screen : screens_) {
        SpotPoint q{static_cast<double>(x_), static_cast<double>(y_)};
        const double distance = pointRestrain(q, screen, reach);
        if (distance == 0)
            return; // on a screen
        if (distance < best && !std::isinf(distance)) {
            best = distance;
            bestPoint = q;
        }
    }
    x_ = truncated(bestPoint.x);
    y_ = truncated(bestPoint.y);
}

SpotPoint PointerSpot::spotPosition(double* factor) const
{
    if (factor)
        *factor = factor_;
    return {static_cast<double>(x_), static_cast<double>(y_)};
}

double PointerSpot::pointRestrain(SpotPoint& p, const SpotRect& r, double max)
{
    if (r.contains(p.x, p.y))
        return 0;

    double distance = 0;
    // When the point is beside the rectangle along one axis, only the other coordinate moves. When
    // it lies diagonally off a corner, it moves to that corner by the straight-line distance:
    // (13,14) against a rectangle ending at (10,10) moves 5.
    if (r.x <= p.x && p.x <= r.x + r.width) {
        // Above or below the rectangle.
        if (p.y < r.y) {
            distance = r.y - p.y;
            p.y = r.y;
        } else if (p.y > r.y + r.height) {
            distance = p.y - (r.y + r.height);
            p.y = r.y + r.height;
        }
    } else if (r.y <= p.y && p.y <= r.y + r.height) {
        if (p.x < r.x) {
            distance = r.x - p.x;
            p.x = r.x;
        } else if (p.x > r.x + r.width) {
            distance = p.x - (r.x + r.width);
            p.x = r.x + r.width;
        }
    } else {
        const double cornerX = p.x < r.x ? r.x : r.x + r.width;
        const double cornerY = p.y < r.y ? r.y : r.y + r.height;
        distance = std::hypot(p.x - cornerX, p.y - cornerY);
        p.x = cornerX;
        p.y = cornerY;
    }
    return distance > max ? std::numeric_limits<double>::infinity() : distance;
}
