/*
 * Table-driven checks of StaticMethods. laserColor maps a wheel position to an opaque colour that
 * fades linearly from red to green over 0–100, then to blue by 200, then back toward red, and
 * gives black from 300 on. colorWithHexString accepts 3 or 6 hex digits with an optional # and
 * surrounding whitespace, and accepts fffff and 00000 while rejecting 12345. It returns no colour
 * for empty input and throws HexColorError for the other malformed shapes.
 */
#include "scenes/staticmethods.h"

#include "support/qtprinters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(StaticMethods, LaserColourWheel)
{
    struct Case {
        qint64 position;
        float red, green, blue;
    };
    // Worked values: 50 is halfway from red to green, so 0.5 each; 299 is 0.99 red and 0.01 blue;
    // -50 is clamped to red.
    const Case cases[] = {
        {0, 1, 0, 0},       {50, 0.5f, 0.5f, 0}, {99, 0.01f, 0.99f, 0}, {100, 0, 1, 0},   {150, 0, 0.5f, 0.5f},
        {200, 0, 0, 1},     {250, 0.5f, 0, 0.5f}, {299, 0.99f, 0, 0.01f}, {300, 0, 0, 0},  {100000, 0, 0, 0},
        {-50, 1, 0, 0}, // below the wheel: kept a valid red
    };
    for (const Case& c : cases) {
        const QColor color = StaticMethods::laserColor(c.position);
        ASSERT_TRUE(color.isValid()) << c.position;
        EXPECT_NEAR(color.redF(), c.red, 1e-3) << c.position;
        EXPECT_NEAR(color.greenF(), c.green, 1e-3) << c.position;
        EXPECT_NEAR(color.blueF(), c.blue, 1e-3) << c.position;
        // Every position, even out of range, gives full alpha.
        EXPECT_EQ(color.alphaF(), 1.0f);
    }
}

TEST(StaticMethods, HexColours)
{
    struct Case {
        const char* text;
        int red, green, blue;
    };
    // Each of three digits is doubled, so ABC becomes AA BB CC; case and surrounding whitespace
    // don't matter.
    const Case cases[] = {
        {"ABC", 0xAA, 0xBB, 0xCC},  {"#abc", 0xAA, 0xBB, 0xCC}, {"  #AbC \n", 0xAA, 0xBB, 0xCC},
        {"AABBCC", 0xAA, 0xBB, 0xCC}, {" aabbcc ", 0xAA, 0xBB, 0xCC}, {"fffff", 255, 255, 255},
        {"#ff0000", 255, 0, 0},      {"#00ff00", 0, 255, 0},     {"#0000ff", 0, 0, 255},
        {"#800080", 128, 0, 128},    {"00000", 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::optional<QColor> color = StaticMethods::colorWithHexString(QString::fromLatin1(c.text));
        ASSERT_TRUE(color) << c.text;
        EXPECT_EQ(color->red(), c.red) << c.text;
        EXPECT_EQ(color->green(), c.green) << c.text;
        EXPECT_EQ(color->blue(), c.blue) << c.text;
    }
    // Null and empty strings give no colour rather than an error.
    EXPECT_FALSE(StaticMethods::colorWithHexString(QString()));
    EXPECT_FALSE(StaticMethods::colorWithHexString(QStringLiteral("")));
}

TEST(StaticMethods, MalformedHexColoursRaiseTheError)
{
    struct Case {
        const char* text;
        const char* shown; // the value named in the reason
    };
    // The reason quotes the trimmed text without a leading #, so #GGG shows GGG and a lone # or
    // whitespace shows nothing.
    const Case cases[] = {
        {"ABCD", "ABCD"}, {"#GGG", "GGG"}, {"12345", "12345"}, {"#", ""}, {"   ", ""},
        {"AABBCCD", "AABBCCD"}, {"0x123", "0x123"}, {"ab cd", "ab cd"},
    };
    for (const Case& c : cases) {
        try {
            StaticMethods::colorWithHexString(QString::fromLatin1(c.text));
            // Reached only if no exception was thrown; an exception of another type would escape
            // the test.
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const HexColorError& error) {
            EXPECT_EQ(error.name(), "Invalid HEX color format");
            EXPECT_EQ(error.reason(),
                      QStringLiteral("Color value %1 is invalid. Supported values (#)RGB (#)RRGGBB (#)CCCCC").arg(c.shown));
        }
    }
}

} // namespace
