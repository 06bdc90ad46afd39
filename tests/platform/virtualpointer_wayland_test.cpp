// Runs on a headless compositor with two outputs side by side, the first
// 1440x900 at 0,0: sway (tools/with-sway --second-output, the second
// 1920x1080) or KWin (tools/with-kwin --second-output, the second like the
// first, the permission given by a desktop entry).
#include "platform/wayland/virtualpointer.h"
#include "platform/wayland/waylandconnection.h"
#include "pointerprobe.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

using platform::VirtualPointer;
using platform::WaylandConnection;

namespace {

class VirtualPointerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            GTEST_SKIP() << "no Wayland compositor";
        // First: where the compositor's pointer is a device of its own (KWin's
        // fake input), the seat has a pointer only once it is there.
        connection_ = WaylandConnection::connectToCompositor();
        ASSERT_TRUE(connection_);
        probe_ = std::make_unique<PointerProbe>();
        QDeadlineTimer deadline(5000);
        while (!probe_->ready() && !deadline.hasExpired())
            ASSERT_TRUE(probe_->dispatch(50));
        ASSERT_TRUE(probe_->ready()) << "the probe did not cover the outputs";
        ASSERT_EQ(probe_->outputCount(), 2);
        // The two outputs side by side (a test may add a third).
        ASSERT_TRUE(connection_->layout().bounds().contains(QRect(0, 0, 2880, 900)));
    }

    // Where the probe sees the pointer once it stops moving towards `expected`.
    std::optional<QPointF> seenNear(QPointF expected)
    {
        QDeadlineTimer deadline(3000);
        while (!deadline.hasExpired()) {
            probe_->dispatch(20);
            const auto at = probe_->position();
            if (at && std::abs(at->x() - expected.x()) < 1 && std::abs(at->y() - expected.y()) < 1)
                return at;
        }
        return probe_->position();
    }

    std::unique_ptr<PointerProbe> probe_;
    std::unique_ptr<WaylandConnection> connection_;
};

TEST_F(VirtualPointerTest, TheCompositorsPointerGoesWhereTheApplicationPutsIt)
{
    VirtualPointer pointer(*connection_);
    ASSERT_TRUE(pointer.available());
    const int rightEdge = connection_->layout().bounds().right();

    struct Case {
        const char* name;
        QPointF target;
        QPointF expected;
    };
    const Case cases[] = {
        {"the middle of the first output", {720, 450}, {720, 450}},
        {"on the second output", {2000, 700}, {2000, 700}},
        {"back on the first, near its corner", {3, 4}, {3, 4}},
        {"below the first output: its bottom edge", {300, 1000}, {300, 899}},
        {"beyond the right edge: the second output's edge", {5000, 500}, {double(rightEdge), 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pointer.moveTo(c.target));
        const auto seen = seenNear(c.expected);
        ASSERT_TRUE(seen) << "the probe never saw the pointer";
        EXPECT_NEAR(seen->x(), c.expected.x(), 1.0);
        EXPECT_NEAR(seen->y(), c.expected.y(), 1.0);
    }
}

TEST_F(VirtualPointerTest, AnOutputAddedLaterIsReachable)
{
    // sway makes a third headless output on demand, to the right of the others.
    if (qEnvironmentVariableIsEmpty("SWAYSOCK"))
        GTEST_SKIP() << "outputs are added on demand only on sway";
    ASSERT_EQ(std::system("swaymsg -q create_output"), 0);
    QDeadlineTimer deadline(5000);
    while (connection_->layout().bounds().width() <= 3360 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        connection_->roundtrip();
    }
    const QRect bounds = connection_->layout().bounds();
    ASSERT_GT(bounds.width(), 3360) << "the new output was not seen";
    VirtualPointer pointer(*connection_);
    EXPECT_TRUE(pointer.moveTo({bounds.right() - 10.0, 10}));
    EXPECT_TRUE(connection_->roundtrip());
}

} // namespace
