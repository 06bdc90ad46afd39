/*
 * Checks how a screen copy's raw pixels become a QImage. screenFormatBytes gives a pixel's size in
 * a wl_shm format, and screenImage reads rows of a given stride in that format into an opaque
 * RGB32 image, turning it over when the copy came upside down. Unknown formats, and rows too short
 * for their width, give a null image.
 */
#include "platform/wayland/screencopy.h"

#include <wayland-client-protocol.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// One pixel of (0x12, 0x34, 0x56) in each format a compositor may copy a
// screen in, its alpha or unused bits zero as they often are.
TEST(ScreenImage, EveryKnownFormatGivesTheSameOpaqueColour)
{
    // Packs a 32-bit pixel value into its four bytes in the machine's own order.
    const auto word = [](std::uint32_t value) {
        std::vector<uchar> bytes(4);
        std::memcpy(bytes.data(), &value, 4); // as the compositor writes it on this machine
        return bytes;
    };
    // Ten-bit channels are the eight-bit values shifted up by two: 0x12 becomes 0x48, whose top
    // eight bits read back as 0x12.
    constexpr std::uint32_t r10 = 0x12 << 2, g10 = 0x34 << 2, b10 = 0x56 << 2;
    struct Case {
        const char* name;
        std::uint32_t format;
        std::vector<uchar> pixel;
    };
    // The alpha and unused bits are zero, yet the image must come out opaque, so those bits are
    // ignored.
    const Case cases[] = {
        {"XRGB8888", WL_SHM_FORMAT_XRGB8888, word(0x00123456)},
        {"ARGB8888", WL_SHM_FORMAT_ARGB8888, word(0x00123456)},
        {"XBGR8888", WL_SHM_FORMAT_XBGR8888, word(0x00563412)},
        {"ABGR8888", WL_SHM_FORMAT_ABGR8888, word(0x00563412)},
        {"XRGB2101010", WL_SHM_FORMAT_XRGB2101010, word(r10 << 20 | g10 << 10 | b10)},
        {"ARGB2101010", WL_SHM_FORMAT_ARGB2101010, word(r10 << 20 | g10 << 10 | b10)},
        {"XBGR2101010", WL_SHM_FORMAT_XBGR2101010, word(b10 << 20 | g10 << 10 | r10)},
        {"ABGR2101010", WL_SHM_FORMAT_ABGR2101010, word(b10 << 20 | g10 << 10 | r10)},
        {"RGB888", WL_SHM_FORMAT_RGB888, {0x56, 0x34, 0x12}},
        {"BGR888", WL_SHM_FORMAT_BGR888, {0x12, 0x34, 0x56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bytes per pixel: four for the 32-bit formats and three for the 24-bit ones.
        ASSERT_EQ(platform::screenFormatBytes(c.format), int(c.pixel.size()));
        // Two rows of one pixel, each row padded to eight bytes.
        std::vector<uchar> pixels(16, 0xee);
        std::memcpy(pixels.data(), c.pixel.data(), c.pixel.size());
        std::memcpy(pixels.data() + 8, c.pixel.data(), c.pixel.size());
        const QImage image = platform::screenImage(pixels.data(), 1, 2, 8, c.format, false);
        ASSERT_EQ(image.size(), QSize(1, 2));
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        for (int y = 0; y < 2; ++y) {
            const QRgb seen = image.pixel(0, y);
            EXPECT_EQ(qAlpha(seen), 255);
            // A margin of one allows for rounding when ten-bit channels are narrowed.
            EXPECT_NEAR(qRed(seen), 0x12, 1);
            EXPECT_NEAR(qGreen(seen), 0x34, 1);
            EXPECT_NEAR(qBlue(seen), 0x56, 1);
        }
    }
}

TEST(ScreenImage, AnUpsideDownCopyIsTurnedAndUnknownFormatsAreRefused)
{
    // In XRGB8888, 0x00ff0000 is red and 0x000000ff is blue.
    const std::uint32_t rows[] = {0x00ff0000, 0x000000ff}; // red above blue, as sent
    const QImage image = platform::screenImage(reinterpret_cast<const uchar*>(rows), 1, 2, 4,
                                               WL_SHM_FORMAT_XRGB8888, true);
    ASSERT_EQ(image.size(), QSize(1, 2));
    // Turned over, the second row sent becomes the top row.
    EXPECT_EQ(image.pixel(0, 0), 0xff0000ffu) << "blue on top once turned";
    EXPECT_EQ(image.pixel(0, 1), 0xffff0000u);

    // An unknown format has zero bytes per pixel, and its image is null.
    EXPECT_EQ(platform::screenFormatBytes(WL_SHM_FORMAT_RGB565), 0);
    EXPECT_TRUE(platform::screenImage(reinterpret_cast<const uchar*>(rows), 1, 2, 4, WL_SHM_FORMAT_RGB565, false)
                    .isNull());
    // Two 32-bit pixels need eight bytes per row, but the stride gives only four.
    EXPECT_TRUE(platform::screenImage(reinterpret_cast<const uchar*>(rows), 2, 2, 4, WL_SHM_FORMAT_XRGB8888, false)
                    .isNull())
        << "rows shorter than their pixels";
}

} // namespace
