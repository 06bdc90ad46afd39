/*
 * Checks how OutputLayout maps a desktop point to an absolute pointer motion, by turning each
 * motion back into compositor coordinates over the box around all outputs. Table cases cover
 * points on an output, between outputs of unequal height, outside every output, on outputs left of
 * the origin, and a point that is not a number. A second test changes outputs one call at a time
 * and checks bounds(), output() and empty(), including sizes that must be rejected.
 */
#include "platform/wayland/outputlayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using platform::AbsoluteMotion;
using platform::OutputLayout;

namespace {

struct Output {
    std::uint32_t id;
    QRect logical;
};

// Where the compositor puts the pointer for a motion, in its own coordinates:
// the fraction of the box around every output.
QPointF landing(const OutputLayout& layout, const AbsoluteMotion& motion)
{
    // For example, with a box of (0, 0, 3360, 1080) and x / xExtent = 0.5, x lands at 1680.
    const QRect box = layout.bounds();
    return {box.x() + double(motion.x) / motion.xExtent * box.width(),
            box.y() + double(motion.y) / motion.yExtent * box.height()};
}

struct MotionCase {
    const char* name;
    std::vector<Output> outputs;
    QPointF desktopPoint;
    QPointF expected; // compositor coordinates
};

const Output kLaptop{1, {0, 0, 1440, 900}};
const Output kProjectorRight{2, {1440, 0, 1920, 1080}};
const Output kProjectorLeft{3, {-1920, 0, 1920, 1080}};

// Points off every output land on the nearest output edge. The far edges come back 0.125 inside,
// for example 899.875 for the 900-high laptop, since a motion coordinate stays below its extent.
const MotionCase kMotionCases[] = {
    {"on the only output", {kLaptop}, {720, 450}, {720, 450}},
    {"a fraction of a pixel survives", {kLaptop}, {10.5, 20.25}, {10.5, 20.25}},
    {"on an output to the right", {kLaptop, kProjectorRight}, {2000, 1000}, {2000, 1000}},
    {"below the shorter output: its bottom edge", {kLaptop, kProjectorRight}, {100, 1000}, {100, 899.875}},
    {"far right and above: the top right corner", {kLaptop, kProjectorRight}, {99999, -5}, {3359.875, 0}},
    // Xwayland's root uses the compositor's coordinates, negative ones too.
    {"an output left of the origin", {kLaptop, kProjectorLeft}, {-1910, 10}, {-1910, 10}},
    {"the laptop beside it", {kLaptop, kProjectorLeft}, {10, 10}, {10, 10}},
    {"left of everything: the left output's edge", {kLaptop, kProjectorLeft}, {-5000, 500}, {-1920, 500}},
    {"not a number: the box's corner",
     {kLaptop},
     {std::numeric_limits<double>::quiet_NaN(), 5},
     {0, 0}},
};

TEST(OutputLayoutTest, AMotionLandsOnTheNearestPointOfAnOutput)
{
    for (const MotionCase& c : kMotionCases) {
        SCOPED_TRACE(c.name);
        OutputLayout layout;
        for (const Output& output : c.outputs)
            layout.setOutput(output.id, output.logical.x(), output.logical.y(), output.logical.width(),
                             output.logical.height());
        const AbsoluteMotion motion = layout.motionTo(c.desktopPoint);
        // A usable motion has a nonzero extent and coordinates strictly below it; the tolerance
        // below is 0.07 px.
        ASSERT_GT(motion.xExtent, 0u);
        ASSERT_LT(motion.x, motion.xExtent);
        ASSERT_LT(motion.y, motion.yExtent);
        const QPointF at = landing(layout, motion);
        EXPECT_NEAR(at.x(), c.expected.x(), 0.07);
        EXPECT_NEAR(at.y(), c.expected.y(), 0.07);
    }
}

TEST(OutputLayoutTest, OutputsComeGoAndMoveAndNonsenseIsIgnored)
{
    OutputLayout layout;
    // With no output the extent is 0, meaning there is no motion to send.
    EXPECT_EQ(layout.motionTo({10, 10}).xExtent, 0u) << "no output, nothing to move to";

    layout.setOutput(1, 0, 0, 1440, 900);
    layout.setOutput(2, 1440, 0, 1920, 1080);
    EXPECT_EQ(layout.bounds(), QRect(0, 0, 3360, 1080));

    // A zero size removes output 2, so bounds() shrinks back to the laptop alone.
    layout.setOutput(2, 1440, 0, 0, 0); // an empty output is no output
    EXPECT_EQ(layout.bounds(), kLaptop.logical);

    layout.setOutput(2, 0, 900, 1440, 900); // moved below
    EXPECT_EQ(layout.output(2), QRect(0, 900, 1440, 900));
    EXPECT_EQ(layout.bounds(), QRect(0, 0, 1440, 1800));

    // Sizes no desktop has would overflow the motion's 32-bit extents, and
    // the extremes of an int a rectangle's own arithmetic.
    layout.setOutput(3, 0, 0, 1 << 30, 1 << 30);
    layout.setOutput(4, -(1 << 30), 0, 100, 100);
    layout.setOutput(5, std::numeric_limits<int>::min(), 0, 100, 100);
    layout.setOutput(6, 0, 0, std::numeric_limits<int>::max(), -1);
    EXPECT_EQ(layout.bounds(), QRect(0, 0, 1440, 1800));

    layout.removeOutput(2);
    layout.removeOutput(1);
    EXPECT_TRUE(layout.empty());
    EXPECT_EQ(layout.motionTo({10, 10}).xExtent, 0u);
}

} // namespace
