/*
 * Tests PointerSpot, which moves a pointer by relative counts scaled by a factor and keeps it on a
 * list of screen rectangles inside their bounding box. The first test runs a table of single
 * moves, each on a fresh PointerSpot reset with the screens, start point and factor. The second
 * calls the static pointRestrain directly; it moves a point onto a rectangle and returns the
 * distance, or infinity past a limit. The last covers spotReset, spotInit and how spotPosition
 * turns the stored doubles into whole coordinates, including saturation at the int32 limits.
 */
#include "receiver/pointerspot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One move: the screens, the start point, the factor, the raw counts and the whole-pixel point
// expected afterwards; name labels a failure.
struct Step {
    const char* name;
    std::vector<SpotRect> screens;
    SpotPoint from;
    double factor;
    int dx, dy;
    SpotPoint to;
};

// Bounding box of all screens, passed to spotReset beside the list itself; an empty list gives a
// default SpotRect. For the primary and second screen below, left 0, top -180, right 3360 and
// bottom 900 give {0, -180, 3360, 1080}.
SpotRect unionOf(const std::vector<SpotRect>& screens)
{
    if (screens.empty())
        return {};
    double left = screens[0].x, top = screens[0].y, right = left + screens[0].width, bottom = top + screens[0].height;
    for (const SpotRect& r : screens) {
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + r.width);
        bottom = std::max(bottom, r.y + r.height);
    }
    return {left, top, right - left, bottom - top};
}

TEST(PointerSpot, MotionStaysOnTheScreens)
{
    // Qt's desktop: y grows downward. A second screen, taller, to the right,
    // their bottoms level.
    const SpotRect primary{0, 0, 1440, 900};
    // This screen spans y -180 to 900, so the strip above the primary (x below 1440, y below 0)
    // lies inside the union but on no screen: the gap the later steps move into.
    const SpotRect second{1440, -180, 1920, 1080};
    // Traced: from (1000, 10) dy -20 lands at (1000, -10) in the gap, 10 from the primary's top,
    // so it is pulled to (1000, 0); from (1000, -100) the nearest edge is 100 away and the point
    // stays. Factor 0.5 turns 3 into 1 and -3 into -1, giving 101 and 99. In the nearest-screen
    // cases (120, 50) is 20 from the first screen and 80 from the second, while (150, 50) is 50
    // from both, so list order decides.
    const Step steps[] = {
        {"right and bottom edges included", {primary}, {1430, 890}, 1.0, 30, 30, {1440, 900}},
        {"onto the second screen", {primary, second}, {1400, 10}, 1.0, 60, 0, {1460, 10}},
        {"pulled back from the gap", {primary, second}, {1000, 10}, 1.0, 0, -20, {1000, 0}},
        {"in the gap, no screen within reach", {primary, second}, {1000, -100}, 1.0, 5, 0, {1005, -100}},
        {"factor 1 moves by the counts", {primary}, {100, 800}, 1.0, -7, -5, {93, 795}},
        {"factor 0.5 truncates toward zero", {primary}, {100, 800}, 0.5, 3, 3, {101, 801}},
        {"factor 0.5 truncates toward zero, backward too", {primary}, {100, 800}, 0.5, -3, -3, {99, 799}},
        {"below the box", {primary, second}, {10, 890}, 1.0, 0, 100, {10, 900}},
        {"one screen: no gap restraint", {{0, 0, 100, 100}}, {50, 50}, 1.0, 200, -200, {100, 0}},
        {"no screens at all", {}, {0, 0}, 1.0, 5, 5, {0, 0}},
        // Several screens within reach: the nearest wins, a tie the earlier.
        {"nearest of three", {{0, 0, 100, 100}, {200, 0, 100, 100}, {0, -200, 100, 100}}, {90, 50}, 1.0, 30, 0,
         {100, 50}},
        {"nearest is the later one", {{0, 0, 100, 100}, {130, 0, 100, 100}}, {90, 50}, 1.0, 35, 0, {130, 50}},
        {"a tie keeps the earlier", {{0, 0, 100, 100}, {200, 0, 100, 100}}, {95, 50}, 1.0, 55, 0, {100, 50}},
        {"a tie keeps the earlier, listed second", {{200, 0, 100, 100}, {0, 0, 100, 100}}, {95, 50}, 1.0, 55, 0,
         {200, 50}},
        // Stacked vertically, with negative origins.
        {"up onto the screen above", {{0, 0, 100, 100}, {0, -100, 100, 100}}, {50, 10}, 1.0, 0, -30, {50, -20}},
        {"left onto a screen at negative x", {{0, 0, 100, 100}, {-120, 0, 120, 100}}, {10, 50}, 1.0, -60, 0,
         {-50, 50}},
        {"down onto a screen below", {{0, 0, 100, 100}, {-50, 100, 100, 80}}, {10, 90}, 1.0, 0, 40, {10, 130}},
        {"gap beside a screen below at negative x: its top edge is nearer", {{0, 0, 100, 100}, {-100, 100, 100, 100}},
         {10, 90}, 1.0, -30, 0, {-20, 100}},
    };
    for (const Step& s : steps) {
        PointerSpot spot;
        // The last argument is the value a fractional y rounds toward, as InitAndPosition shows; 0
        // here, and every start point is whole.
        spot.spotReset(unionOf(s.screens), s.screens, s.from, s.factor, 0);
        spot.spotUpdate(s.dx, s.dy);
        EXPECT_EQ(spot.spotPosition().x, s.to.x) << s.name;
        EXPECT_EQ(spot.spotPosition().y, s.to.y) << s.name;
    }
}

// pointRestrain takes the point by reference, moves it to the nearest point of the rectangle and
// returns how far it moved, or infinity when that exceeds max. Edges count as inside, so (150,
// 200) and (300, 100) do not move.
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
    // Diagonal case: (90, 250) is 10 left of and 50 below the corner (100, 200), so the distance
    // is hypot(10, 50), about 51. That is within 100 but not within 20, where infinity comes back
    // yet the point still moves.
    const Case cases[] = {
        {{150, 100}, 10, 0, {150, 100}},   // inside
        {{150, 200}, 10, 0, {150, 200}},   // on the bottom edge: counts as on it
        {{150, 230}, 50, 30, {150, 200}},  // below
        {{150, -5}, 50, 5, {150, 0}},      // above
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

// spotPosition truncates x toward zero (3.9 gives 3) and, given a pointer, also reports the stored
// factor.
TEST(PointerSpot, InitAndPosition)
{
    PointerSpot spot;
    double factor = 0;
    spot.spotReset({0, 0, 10, 10}, {}, {3.9, -2.7}, 2.5, 0);
    EXPECT_EQ(spot.spotPosition(&factor).x, 3);
    EXPECT_EQ(spot.spotPosition().y, -2);
    EXPECT_EQ(factor, 2.5);
    // Between pixels, y goes to the whole point toward the edge given.
    struct Whole {
        double y;
        double toward;
        double whole;
    };
    // A fractional y goes to the neighbouring whole number on the side of the toward value: 7.5
    // gives 8 toward 10 and 7 toward 0, and -7.5 gives -8 toward -10. A whole y such as 10 stays.
    for (const Whole w : {Whole{-2.7, 10, -2}, Whole{12.7, 10, 12}, Whole{7.5, 10, 8}, Whole{7.5, 0, 7},
                          Whole{-7.5, -10, -8}, Whole{10, 10, 10}}) {
        spot.spotReset({0, 0, 10, 10}, {}, {0, w.y}, 1.0, w.toward);
        EXPECT_EQ(spot.spotPosition().y, w.whole) << w.y << " toward " << w.toward;
    }
    // spotInit puts the position back at 0 with factor 1.
    spot.spotInit();
    EXPECT_EQ(spot.spotPosition(&factor).x, 0);
    EXPECT_EQ(factor, 1.0);
    // Extreme factors never overflow.
    spot.spotReset({-1e12, -1e12, 2e12, 2e12}, {}, {0, 0}, 1e300, 0);
    spot.spotUpdate(127, -128);
    EXPECT_EQ(spot.spotPosition().x, 2147483647);
    EXPECT_EQ(spot.spotPosition().y, -2147483648.0);
}

} // namespace
