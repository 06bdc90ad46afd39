#include "scenes/qrcodeimage.h"

#include "qrdecode.h"
#include "support/qtprinters.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

TEST(QrCode, DecodesBackToTheExactTextAtTheExactSize)
{
    const QString address = QStringLiteral("https://share.example.com/uld/") + QString(70, u'x');
    struct Case {
        QString text;
        int size;
        qreal dpr;
    };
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
        EXPECT_EQ(image.width(), qRound(c.size * c.dpr));
        EXPECT_EQ(image.height(), qRound(c.size * c.dpr));
        EXPECT_EQ(image.deviceIndependentSize(), QSizeF(c.size, c.size));
        EXPECT_EQ(decodeQrCodes(image), QStringList{c.text}) << c.text.toStdString();
    }
}

TEST(QrCode, ColoursAndQuietZone)
{
    const QImage image = QrCodeImage::generate(QStringLiteral("hello"), 290, Qt::darkBlue, Qt::yellow);
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::yellow)) << "quiet zone";
    bool dark = false;
    for (int y = 0; y < image.height() && !dark; ++y)
        for (int x = 0; x < image.width() && !dark; ++x)
            dark = image.pixelColor(x, y) == QColor(Qt::darkBlue);
    EXPECT_TRUE(dark);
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
    EXPECT_NE(image.pixelColor(300, 230).rgb(), QColor(Qt::red).rgb()) << "nothing of the logo outside its square";
    EXPECT_EQ(decodeQrCodes(image), QStringList{text});

    // Without a logo: the plain code.
    EXPECT_EQ(QrCodeImage::withLogo(text, QImage(), 600), QrCodeImage::generate(text, 600));
}

} // namespace
