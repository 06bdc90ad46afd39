#pragma once

#include <cstdint>
#include <vector>

// Geometry on the desktop, as Qt gives it: logical points, y growing
// downward.
struct SpotRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // Edges included: a point on one is on the rectangle.
    bool contains(double px, double py) const { return x <= px && px <= x + width && y <= py && py <= y + height; }
};

struct SpotPoint {
    double x = 0;
    double y = 0;
};

// The pointer position that the remote's motion moves, kept on the screens:
// inside their bounding box, and with several screens out of the gaps that
// the box covers but no screen does.
class PointerSpot {
public:
    PointerSpot() { spotInit(); }

    void spotInit();
    // Starts from a point, taken to whole points: x toward zero, y toward
    // wholeYToward (the main screen's bottom edge, from where the link has
    // always counted).
    void spotReset(const SpotRect& bounds, std::vector<SpotRect> screens, SpotPoint point, double factor,
                   double wholeYToward);
    // One motion step, as the remote counts it: right and down are positive.
    void spotUpdate(std::int32_t dx, std::int32_t dy);
    SpotPoint spotPosition(double* factor = nullptr) const;

    // Moves p onto r when it lies outside and answers how far it moved;
    // infinity when that is more than max (p is moved all the same).
    static double pointRestrain(SpotPoint& p, const SpotRect& r, double max);

    std::int32_t x() const { return x_; }
    std::int32_t y() const { return y_; }
    const SpotRect& bounds() const { return bounds_; }
    const std::vector<SpotRect>& screens() const { return screens_; }

private:
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
    std::vector<SpotRect> screens_;
    SpotRect bounds_;
    double factor_ = 1.0;
};
