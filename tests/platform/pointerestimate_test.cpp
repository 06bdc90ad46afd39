/*
 * Checks PointerEstimate, which tells where the pointer is from what Xwayland reports. Each sent()
 * records a place the pointer was sent to and what Xwayland said at that moment. position() takes
 * a report matching any recent one of those as late, and answers with the last place sent; any
 * other report is the user's own mouse and is taken as it stands.
 */
#include "platform/wayland/pointerestimate.h"

#include <gtest/gtest.h>

using platform::PointerEstimate;

namespace {

// Xwayland said (100, 100) before the pointer was sent along a line.
PointerEstimate sentAlong(std::initializer_list<QPointF> targets)
{
    PointerEstimate estimate;
    // Every send is recorded with the same earlier report, (100, 100), so that report counts as
    // late too.
    for (QPointF target : targets)
        estimate.sent(target, QPointF(100, 100));
    return estimate;
}

} // namespace

TEST(PointerEstimate, WhatXwaylandSaysOnlyLateIsNotThePointersPlace)
{
    struct Case {
        const char* what;
        QPointF seen;
        QPointF expected;
    };
    const Case cases[] = {
        {"nothing new from Xwayland", {100, 100}, {130, 100}},
        {"the first place it was sent to, reported late", {110, 100}, {130, 100}},
        {"a place in between, reported late", {120, 100}, {130, 100}},
        {"the last place, at last", {130, 100}, {130, 100}},
        {"a fraction off, at a scale", {119.5, 100.4}, {130, 100}},
        {"a place it was never sent to: the user's mouse", {300, 40}, {300, 40}},
    };
    for (const Case& c : cases) {
        PointerEstimate estimate = sentAlong({{110, 100}, {120, 100}, {130, 100}});
        EXPECT_EQ(estimate.position(c.seen), c.expected) << c.what;
    }
}

TEST(PointerEstimate, OnceTheUsersMouseIsSeenOldPlacesCountNoMore)
{
    PointerEstimate estimate = sentAlong({{110, 100}, {120, 100}});
    EXPECT_EQ(estimate.position({300, 40}), QPointF(300, 40));
    // Xwayland follows the mouse back over a place the pointer was sent to
    // before: that is where it is now.
    EXPECT_EQ(estimate.position({110, 100}), QPointF(110, 100));
    // Once the mouse was seen, only sends after it count: (110, 100), Xwayland's report at this
    // send, maps to (200, 200), while (120, 100) from before no longer does.
    estimate.sent({200, 200}, {110, 100});
    EXPECT_EQ(estimate.position({110, 100}), QPointF(200, 200));
    EXPECT_EQ(estimate.position({120, 100}), QPointF(120, 100));
}

TEST(PointerEstimate, OnlyTheLastFewPlacesAreRemembered)
{
    PointerEstimate estimate;
    for (int i = 1; i <= 40; ++i)
        estimate.sent({double(i), 0}, {0, 500});
    // Of forty sends, (35, 0) is among those remembered and maps to the last, (40, 0); (2, 0) has
    // dropped out.
    EXPECT_EQ(estimate.position({35, 0}), QPointF(40, 0)) << "recent: late";
    EXPECT_EQ(estimate.position({2, 0}), QPointF(2, 0)) << "long ago: the mouse";
}

TEST(PointerEstimate, AWarpThroughXwaylandIsKnownThere)
{
    PointerEstimate estimate = sentAlong({{110, 100}});
    // After forget(), even the report from before the send is taken as the pointer's real place.
    estimate.forget();
    EXPECT_EQ(estimate.position({100, 100}), QPointF(100, 100));
}
