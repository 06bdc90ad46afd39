/*
 * Checks QrCodeImage's output by decoding it with zbar through decodeQrCodes. Generated images
 * must read back to the exact input text at the requested size and device pixel ratio. They must
 * use the given colours, with a quiet zone in the background colour, and still read with a centred
 * logo in a white frame. The level test gets the symbol's module count from pixel geometry alone,
 * by measuring the finder pattern.
 */
#include "scenes/qrcodeimage.h"

#include "qrdecode.h"
#include "support/qtprinters.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

TEST(QrCode, DecodesBackToTheExactTextAtTheExactSize)
{
    // 30 characters of prefix plus 70 gives 100 characters, which stays under the 127-character
    // limit for level H tested below.
    const QString address = QStringLiteral("https://share.example.com/uld/") + QString(70, u'x');
    struct Case {
        QString text;
        int size;
        qreal dpr;
    };
    // The cases cover two sizes of the same text, non-ASCII UTF-8, a 160-character text (level M)
    // at device pixel ratio 2, and an odd size of 97 with a one-character text.
    const Case cases[] = {
        {address, 600, 1.0},
        {address, 1440, 1.0},
        {QStringLiteral("https://例子.测试/文件?名=演示"), 300, 1.0},
        {address + QString(60, u'y'), 720, 2.0}, // level M, HiDPI
        {QStringLiteral("x"), 97, 1.0},
    };
    for (const Case& c : cases) {
        const QImage image = QrCodeImage::generate(c.text, c.size, Qt::black, Qt::white, c.dpr);
        ASSERT_FALSE(image.isNull());
        // Pixel dimensions are the logical size times the ratio, rounded: 720 at 2.0 gives 1440
        // pixels, while deviceIndependentSize stays at the logical 720 x 720.
        EXPECT_EQ(image.width(), qRound(c.size * c.dpr));
        EXPECT_EQ(image.height(), qRound(c.size * c.dpr));
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(c.size, c.size));
        EXPECT_EQ(decodeQrCodes(image), QStringList{c.text}) << c.text.toStdString();
    }
}

TEST(QrCode, ColoursAndQuietZone)
{
    // Pixel (1, 1) lies in the quiet zone, so it must be the background colour, not white.
    const QImage image = QrCodeImage::generate(QStringLiteral("hello"), 290, Qt::darkBlue, Qt::yellow);
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::yellow)) << "quiet zone";
    bool dark = false;
    for (int y = 0; y < image.height() && !dark; ++y)
        for (int x = 0; x < image.width() && !dark; ++x)
            dark = image.pixelColor(x, y) == QColor(Qt::darkBlue);
    EXPECT_TRUE(dark);
    // A zero size yields a null image.
    EXPECT_TRUE(QrCodeImage::generate(QStringLiteral("hello"), 0).isNull());
}

TEST(QrCode, LogoSitsInAWhiteFrameAndTheCodeStillReads)
{
    QImage logo(64, 64, QImage::Format_ARGB32);
    logo.fill(Qt::red);
    const QString text = QStringLiteral("https://share.example.com/uld/abcdef0123456789");
    const QImage image = QrCodeImage::withLogo(text, logo, 600);
    ASSERT_EQ(image.width(), 600);
    EXPECT_EQ(image.pixelColor(300, 300), QColor(Qt::red)) << "logo in the middle";
    // Ratio 0.25 becomes 0.2: the logo square is 120 wide, from 240 to 360.
    EXPECT_EQ(image.pixelColor(300, 238).rgb(), QColor(Qt::white).rgb()) << "the outer half of the white frame";
    // Ten pixels above the logo square's top edge, the logo's red must not appear.
    EXPECT_NE(image.pixelColor(300, 230).rgb(), QColor(Qt::red).rgb()) << "nothing of the logo outside its square";
    EXPECT_EQ(decodeQrCodes(image), QStringList{text});

    // Without a logo: the plain code.
    EXPECT_EQ(QrCodeImage::withLogo(text, QImage(), 600), QrCodeImage::generate(text, 600));
}

// The symbol's size tells the error correction level: byte mode holds 137
// bytes at level H in version 11 (61 modules), 152 at level M in version 8
// (49 modules), 24 at H in version 3 (29 modules, where M would need 25).
TEST(QrCode, LevelHUpTo127CharactersThenM)
{
    // Expected module counts follow the comment above: 20 and 127 characters stay at level H (29
    // and 61 modules), while 128 drops to M (49).
    const struct {
        int characters;
        int modules;
    } cases[] = {{20, 29}, {127, 61}, {128, 49}};
    for (const auto& c : cases) {
        const QImage image = QrCodeImage::generate(QString(c.characters, u'a'), 1000);
        // The top-left finder pattern: its first dark row is 7 modules wide.
        int top = -1, left = -1;
        // The quiet zone is light, so the first dark pixel scanning row by row is the top-left
        // corner of the top-left finder pattern.
        for (int y = 0; y < image.height() && top < 0; ++y)
            for (int x = 0; x < image.width() && top < 0; ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    top = y;
                    left = x;
                }
        ASSERT_GE(top, 0);
        int run = 0;
        while (qGray(image.pixel(left + run, top)) < 128)
            ++run;
        // The rightmost dark pixel on that same row is the right edge of the top-right finder, so
        // left to right spans the full symbol width.
        int right = image.width() - 1;
        while (qGray(image.pixel(right, top)) >= 128)
            --right;
        // Module width comes from the 7-module finder row: a run of 70 pixels gives 10, and a
        // 610-pixel span then rounds to 61 modules.
        const double module = run / 7.0;
        EXPECT_EQ(qRound((right - left + 1) / module), c.modules) << c.characters << " characters";
    }
}

} // namespace
