/*
 * Checks compareVersions against a table of version pairs, expecting exactly -1, 0 or 1, and the
 * negated result when the two arguments are swapped.
 */
#include "update/versioncompare.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionCompareTest, DigitRunsCompareByValue)
{
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"1.10.0", "1.9.35", 1},   {"1.0.3.1", "1.0.3.1", 0}, {"1.0.3.2", "1.0.3.10", -1},
        {"1.0.3", "1.0.3.1", -1},  {"2.0", "10.0", -1},       {"1.01", "1.1", 0},
        {"1.0.0-beta", "1.0.0", 1}, {"", "0", -1},            {"1.0.a", "1.0.b", -1},
        {"99999999999999999999.1", "1.1", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order) << c.a << " vs " << c.b;
        // Each row is checked both ways round, so a row expecting 0 must compare equal in either
        // order, and every other row must flip its sign; "1.01" vs "1.1" passes only if digit runs
        // compare by numeric value rather than as text.
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), -c.order) << c.b << " vs " << c.a;
    }
}

} // namespace
