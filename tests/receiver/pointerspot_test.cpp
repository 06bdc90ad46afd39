#include "receiver/pointerspot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Step {
    const char* name;
    std::vector<SpotRect> screens;
    SpotPoint from;
    double factor;
    int dx, dy;
    SpotPoint to;
};

SpotRect unionOf(const std::vector<SpotRect>& screens)
{
    if (screens.empty())
        return {};
    double left = screens[0].x, bottom = screens[0].y, right = left + screens[0].width, top = bottom + screens[0].height;
    for (const SpotRect& r : screens) {
        left = std::min(left, r.x);
        bottom = std::min(bottom, r.y);
        right = std::max(right, r.x + r.width);
        top = std::max(top, r.y + r.height);
    }
    return {left, bottom, right - left, top - bottom};
}

TEST(PointerSpot, MotionStaysOnTheScreens)
{
    const SpotRect primary{0, 0, 1440, 900};
    const SpotRect second{1440, 0, 1920, 1080};
    const Step steps[] = {
        {"right edge included", {primary}, {1430, 10}, 1.0, 30, -30, {1440, 0}},
        {"onto the second screen", {primary, second}, {1400, 890}, 1.0, 60, 0, {1460, 890}},
        {"pulled back from the gap", {primary, second}, {1000, 890}, 1.0, 0, 20, {1000, 900}},
        {"in the gap, no screen within reach", {primary, second}, {1000, 1000}, 1.0, 5, 0, {1005, 1000}},
        {"factor 1 moves by the counts", {primary}, {100, 100}, 1.0, -7, 5, {93, 105}},
        {"factor 0.5 truncates toward zero", {primary}, {100, 100}, 0.5, 3, -3, {101, 99}},
        {"below the box", {primary, second}, {10, 10}, 1.0, 0, -100, {10, 0}},
        {"one screen: no gap restraint", {{0, 0, 100, 100}}, {50, 50}, 1.0, 200, 200, {100, 100}},
        {"no screens at all", {}, {0, 0}, 1.0, 5, 5, {0, 0}},
        // Several screens within reach: the nearest wins, a tie the earlier.
        {"nearest of three", {{0, 0, 100, 100}, {200, 0, 100, 100}, {0, 200, 100, 100}}, {90, 50}, 1.0, 30, 0,
         {100, 50}},
        {"nearest is the later one", {{0, 0, 100, 100}, {130, 0, 100, 100}}, {90, 50}, 1.0, 35, 0, {130, 50}},
        {"a tie keeps the earlier", {{0, 0, 100, 100}, {200, 0, 100, 100}}, {95, 50}, 1.0, 55, 0, {100, 50}},
        {"a tie keeps the earlier, listed second", {{200, 0, 100, 100}, {0, 0, 100, 100}}, {95, 50}, 1.0, 55, 0,
         {200, 50}},
        // Stacked vertically, with negative origins.
        {"up onto the screen above", {{0, 0, 100, 100}, {0, 100, 100, 100}}, {50, 90}, 1.0, 0, 30, {50, 120}},
        {"left onto a screen at negative x", {{0, 0, 100, 100}, {-120, 0, 120, 100}}, {10, 50}, 1.0, -60, 0,
         {-50, 50}},
        {"down onto a screen at negative y", {{0, 0, 100, 100}, {-50, -80, 100, 80}}, {10, 10}, 1.0, 0, -40,
         {10, -30}},
        {"gap beside a screen below at negative x: its top edge is nearer", {{0, 0, 100, 100}, {-100, -100, 100, 100}},
         {10, 10}, 1.0, -30, 0, {-20, 0}},
    };
    for (const Step& s : steps) {
        PointerSpot spot;
        spot.spotReset(unionOf(s.screens), s.screens, s.from, s.factor);
        spot.spotUpdate(s.dx, s.dy);
        EXPECT_EQ(spot.spotPosition().x, s.to.x) << s.name;
        EXPECT_EQ(spot.spotPosition().y, s.to.y) << s.name;
    }
}

TEST(PointerSpot, RestrainingAPointToARectangle)
{
    const SpotRect r{100, 0, 200, 200};
    struct Case {
        SpotPoint p;
        double max;
        double distance;
        SpotPoint moved;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {{150, 100}, 10, 0, {150, 100}},   // inside
        {{150, 200}, 10, 0, {150, 200}},   // on the top edge: counts as on it
        {{150, 230}, 50, 30, {150, 200}},  // above
        {{150, -5}, 50, 5, {150, 0}},      // below
        {{90, 100}, 50, 10, {100, 100}},   // left
        {{310, 100}, 50, 10, {300, 100}},  // right
        {{300, 100}, 50, 0, {300, 100}},   // on the right edge
        {{90, 250}, 100, std::hypot(10, 50), {100, 200}}, // diagonal: nearest corner
        {{90, 250}, 20, inf, {100, 200}},  // too far, moved all the same
    };
    for (const Case& c : cases) {
        SpotPoint p = c.p;
        EXPECT_DOUBLE_EQ(PointerSpot::pointRestrain(p, r, c.max), c.distance) << c.p.x << "," << c.p.y;
        EXPECT_EQ(p.x, c.moved.x);
        EXPECT_EQ(p.y, c.moved.y);
    }
}

TEST(PointerSpot, InitAndPosition)
{
    PointerSpot spot;
    double factor = 0;
    spot.spotReset({0, 0, 10, 10}, {}, {3.9, -2.7}, 2.5);
    EXPECT_EQ(spot.spotPosition(&factor).x, 3);
    EXPECT_EQ(spot.spotPosition().y, -2);
    EXPECT_EQ(factor, 2.5);
    spot.spotInit();
    EXPECT_EQ(spot.spotPosition(&factor).x, 0);
    EXPECT_EQ(factor, 1.0);
    // Extreme factors never overflow.
    spot.spotReset({-1e12, -1e12, 2e12, 2e12}, {}, {0, 0}, 1e300);
    spot.spotUpdate(127, -128);
    EXPECT_EQ(spot.spotPosition().x, 2147483647);
    EXPECT_EQ(spot.spotPosition().y, -2147483648.0);
}

} // namespace
