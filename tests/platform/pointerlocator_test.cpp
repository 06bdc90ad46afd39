/*
 * Checks PointerLocator, which asks a reader for Xwayland's pointer place again and again after
 * being given a start place. It answers only the latest caller, and only once, never from inside
 * locate(). The answer is the first place that differs from the start, or the start itself once
 * the patience has run out. Meanwhile it calls a nudge and waits while a predicate says windows
 * are still settling. The reader here is a counting fake, so the number of questions asked can be
 * checked.
 */
#include "platform/wayland/pointerlocator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using platform::PointerLocator;

namespace {

// Xwayland's answers: the same until `changesAfter` questions were asked.
struct Xwayland {
    QPointF before{100, 100};
    QPointF after{640, 250};
    // read() gives `before` for the first `changesAfter` questions and `after` from then on: with
    // 3, the fourth question is the first to see (640, 250).
    int changesAfter = 3;
    int asked = 0;
    QPointF read() { return ++asked > changesAfter ? after : before; }
};

} // namespace

TEST(PointerLocator, AnswersWithXwaylandsFirstNewPlaceOrItsOldOneOncePatienceIsSpent)
{
    struct Case {
        const char* what;
        int changesAfter;
        QPointF expected;
        bool soon; // at the first new answer, before the patience is spent
    };
    const Case cases[] = {
        {"Xwayland is told at once", 0, {640, 250}, true},
        {"Xwayland is told a few questions later", 3, {640, 250}, true},
        {"Xwayland knew already, or no overlay is under the pointer", 1000000, {100, 100}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Xwayland xwayland;
        xwayland.changesAfter = c.changesAfter;
        PointerLocator locator([&] { return xwayland.read(); }, 200, 2);
        std::optional<QPointF> located;
        int answers = 0;
        // locate() takes the start place and three callbacks: the answer, a nudge, and whether
        // windows are still settling; here only the answer is given.
        locator.locate(xwayland.before, {[&](QPointF seen) {
                                             located = seen;
                                             ++answers;
                                         },
                                         {},
                                         {}});
        EXPECT_FALSE(located) << "answered later, never from inside locate";
        EXPECT_TRUE(QTest::qWaitFor([&] { return located.has_value(); }, 5000));
        ASSERT_TRUE(located);
        EXPECT_EQ(*located, c.expected);
        if (c.soon) {
            // A new answer ends the questions at once: with changesAfter 3, exactly four were
            // asked.
            EXPECT_EQ(xwayland.asked, c.changesAfter + 1) << "no question after the new answer";
        }
        EXPECT_FALSE(locator.locating());
        // Waiting a little longer shows that no second answer follows the first.
        QTest::qWait(20);
        EXPECT_EQ(answers, 1);
    }
}

TEST(PointerLocator, OnlyTheLatestCallerIsAnsweredAndACancelledOneNever)
{
    Xwayland xwayland;
    xwayland.changesAfter = 5;
    PointerLocator locator([&] { return xwayland.read(); }, 200, 2);
    int first = 0;
    int second = 0;
    locator.locate(xwayland.before, {[&](QPointF) { ++first; }, {}, {}});
    // This call replaces the first, whose callback must never run, even once an answer is found.
    locator.locate(xwayland.before, {[&](QPointF) { ++second; }, {}, {}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return second > 0; }, 5000));
    QTest::qWait(20);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    locator.locate(xwayland.before, {[&](QPointF) { ++first; }, {}, {}});
    locator.cancel();
    // 300 ms is past the 200 ms patience given here, so an uncancelled call would have answered by
    // now.
    QTest::qWait(300);
    EXPECT_EQ(first, 0);
    EXPECT_FALSE(locator.locating());
}

TEST(PointerLocator, NudgesAboutOnceAFrameAndWaitsForWindowsStillToShow)
{
    Xwayland xwayland;
    xwayland.changesAfter = 1000000; // never told
    PointerLocator locator([&] { return xwayland.read(); }, 100, 2);
    int nudges = 0;
    bool settling = true;
    bool located = false;
    QTimer::singleShot(300, [&] { settling = false; });
    QElapsedTimer clock;
    clock.start();
    locator.locate(xwayland.before, {[&](QPointF) { located = true; }, [&] { ++nudges; }, [&] { return settling; }});
    EXPECT_TRUE(QTest::qWaitFor([&] { return located; }, 5000));
    // The patience ran only once the windows had shown: 300 + 100 ms.
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_GE(nudges, 2);
    // Over 400 ms at most elapsed / kNudgeMs + 1 nudges may come, one per kNudgeMs interval plus
    // the first.
    EXPECT_LE(nudges, int(clock.elapsed() / PointerLocator::kNudgeMs) + 1) << "no more than one a frame";

    // Windows that never show hold it up no longer than the longest wait.
    located = false;
    settling = true;
    clock.restart();
    // Here the settling predicate never turns false, so the answer comes only once kLongestMs has
    // passed.
    locator.locate(xwayland.before, {[&](QPointF) { located = true; }, {}, [] { return true; }});
    EXPECT_TRUE(QTest::qWaitFor([&] { return located; }, 5000));
    EXPECT_GE(clock.elapsed(), PointerLocator::kLongestMs);
}
