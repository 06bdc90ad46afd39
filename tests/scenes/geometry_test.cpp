/*
 * Checks the scene views' pure helper functions against fixed tables: clipping a markup stroke to
 * an area, spotlight dimming and circle size, the laser dot diameter, the magnifier's source
 * rectangle, countdown and total texts with the elapsed share, and the QR code's size and
 * correction level. Every check except the stroke test compares exact or near-exact numbers. The
 * stroke test rasterises the clipped and the full path under the same clip and compares their
 * alpha pixel by pixel.
 */
#include "scenes/blackscreenview.h"
#include "scenes/laserview.h"
#include "scenes/magnifierview.h"
#include "scenes/qrcodeimage.h"
#include "scenes/selfmarkupview.h"
#include "scenes/spotlightview.h"

#include "support/qtprinters.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// Inside the area it is drawn for, the near part of a long stroke looks
// like the whole stroke: crossings, joins and the pen's alpha.
TEST(SceneGeometry, TheNearPartOfAStrokeDrawsLikeTheWhole)
{
    // The modulo steps scatter 300 points over the image so that segments are long and cross. For
    // example, i = 1 gives (47, 66) and i = 2 gives (84, 122).
    QPainterPath path(QPointF(10, 10));
    for (int i = 1; i < 300; ++i)
        path.lineTo(10 + (i * 37) % 480, 10 + (i * 53) % 360 + (i % 7) * 3); // long segments that cross
    // Both paths are drawn with the view's pen width, flat caps and miter joins, because a cut
    // path must reproduce joins and caps exactly. The clip keeps every pixel outside the area
    // transparent in both images.
    const auto draw = [](const QPainterPath& stroke, const QRect& clip) {
        QImage image(500, 400, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setClipRect(clip);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgbF(1, 0, 0, 0.9f), SelfMarkupView::kPenWidth, Qt::SolidLine, Qt::FlatCap,
                            Qt::MiterJoin));
        painter.drawPath(stroke);
        return image;
    };
    // The areas are the whole image, a small interior patch, a corner near the path's start, and a
    // strip reaching the right edge at x = 500.
    for (const QRect& area : {QRect(0, 0, 500, 400), QRect(200, 150, 34, 30), QRect(5, 5, 20, 20), QRect(470, 20, 30, 300)}) {
        const QPainterPath part = SelfMarkupView::partNear(path, area);
        // Cutting may add elements where segments cross the area's border, but never more than
        // twice the original count.
        EXPECT_LE(part.elementCount(), path.elementCount() * 2);
        const QImage a = draw(part, area);
        const QImage b = draw(path, area);
        int differing = 0, worst = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                // Only alpha is compared, since both images use one colour. Overlapping
                // translucent strokes show up as alpha differences.
                const int d = std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y)));
                differing += d > 0;
                worst = std::max(worst, d);
            }
        // The rasteriser rounds a cut path a little differently: a few
        // levels of alpha at the edges, nothing anyone sees.
        EXPECT_LE(worst, 6) << area.x() << "," << area.y() << ", " << differing << " pixels differ";
    }
    // The cut must really shorten the path: near the 34 × 30 patch, less than a tenth of the full
    // length remains.
    EXPECT_LT(SelfMarkupView::partNear(path, QRect(200, 150, 34, 30)).length(), path.length() / 10);
}

TEST(SceneGeometry, DimmingAndDiameterFactors)
{
    struct Case {
        qint64 level;
        double alpha, factor;
    };
    // The expected values follow alpha = 0.1 + 0.9 × level / 100 and factor = 0.003 + 0.997 ×
    // level / 100. For example, level 15 gives 0.235 and 0.15255.
    const Case cases[] = {{0, 0.1, 0.003}, {15, 0.235, 0.15255}, {50, 0.55, 0.5015}, {75, 0.775, 0.75075}, {100, 1.0, 1.0}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(SpotlightView::dimmingAlpha(c.level), c.alpha) << c.level;
        EXPECT_DOUBLE_EQ(SceneEffectView::diameterFactor(c.level), c.factor) << c.level;
    }
    // The circle follows the screen height, whatever the aspect ratio.
    EXPECT_DOUBLE_EQ(SpotlightView::circleRect({500, 400}, 900, 100).height(), 900);
    // At level 15 the diameter is 1000 × 0.15255 = 152.55, so the square reaches 76.275 to each
    // side of the centre (500, 400).
    EXPECT_EQ(SpotlightView::circleRect({500, 400}, 1000, 15), QRectF(500 - 76.275, 400 - 76.275, 152.55, 152.55));
}

TEST(SceneGeometry, LaserDotAndItsFloor)
{
    struct Case {
        double height;
        qint64 scale;
        double diameter;
    };
    // The expected diameters are height × diameterFactor(scale) × 0.2, with a floor of 10. For
    // example, 900 at scale 0 gives 0.54, raised to 10; 100 at scale 100 gives 20; 40 at scale 100
    // gives 8, raised to 10.
    const Case cases[] = {
        {900, 0, 10.0}, {900, 25, 900 * 0.25225 * 0.2}, {900, 100, 180.0}, {2160, 0, 10.0},
        {100, 100, 20.0}, {40, 100, 10.0}, {0, 50, 10.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(LaserView::dotDiameter(c.height, c.scale), c.diameter) << c.height << "/" << c.scale;
    EXPECT_NEAR(LaserView::dotDiameter(900, 25), 45.4, 0.01);
}

TEST(SceneGeometry, LensSourceRectangle)
{
    struct Case {
        const char* name;
        QSizeF image, view;
        QPointF centre;
        double diameter;
        qint64 magnification;
        QRectF source;
    };
    // The source side is diameter / magnification in view units, scaled by image / view. For
    // example, the 2x capture gives 400 / 2 × 2 = 400, centred on (1440, 900), so it starts at
    // 1240. Near the edge the rectangle is not clamped and starts at −50.
    const Case cases[] = {
        {"same density, factor 2", {1440, 900}, {1440, 900}, {720, 450}, 400, 2, {620, 350, 200, 200}},
        {"factor 5", {1440, 900}, {1440, 900}, {720, 450}, 400, 5, {680, 410, 80, 80}},
        // A 2x capture: the source is twice as many pixels, so the lens shows
        // the chosen factor and not factor x 2.
        {"2x capture", {2880, 1800}, {1440, 900}, {720, 450}, 400, 2, {1240, 700, 400, 400}},
        {"near the edge", {1440, 900}, {1440, 900}, {0, 0}, 300, 3, {-50, -50, 100, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MagnifierView::sourceRect(c.image, c.view, c.centre, c.diameter, c.magnification), c.source) << c.name;
    // An empty view size or a magnification of zero gives a null rectangle rather than a division
    // by zero.
    EXPECT_TRUE(MagnifierView::sourceRect({100, 100}, {}, {}, 10, 2).isNull());
    EXPECT_TRUE(MagnifierView::sourceRect({100, 100}, {100, 100}, {}, 10, 0).isNull());
}

TEST(SceneGeometry, CountdownTotalAndProgress)
{
    struct Text {
        std::uint32_t seconds;
        const char* text;
    };
    // Under an hour the text is mm:ss. From 3600 seconds it is hh:mm:ss, and hours are not wrapped
    // at 24: 360000 seconds is 100:00:00.
    const Text texts[] = {{0, "00:00"}, {59, "00:59"}, {3599, "59:59"}, {3600, "01:00:00"}, {86399, "23:59:59"},
                          {360000, "100:00:00"}};
    for (const Text& t : texts)
        EXPECT_EQ(BlackScreenView::countdownText(t.seconds), t.text) << t.seconds;
    // The total is shown in whole minutes, rounded down: 90 seconds gives 1.
    EXPECT_TRUE(BlackScreenView::totalText(420).endsWith(": 7"));
    EXPECT_TRUE(BlackScreenView::totalText(90).endsWith(": 1"));

    struct Share {
        std::uint32_t duration, remaining;
        std::optional<double> share;
    };
    // The share is (duration − remaining) / duration × 100. For example, 420/240 gives 180 / 420 =
    // 3/7. A zero duration gives no value, and a remaining time beyond the duration clamps to 0.
    const Share shares[] = {
        {420, 240, 3.0 / 7 * 100}, {5400, 5000, 400.0 / 5400 * 100}, {420, 0, 100.0}, {420, 420, 0.0},
        {0, 0, std::nullopt},      {0, 100, std::nullopt},             {60, 600, 0.0}, // more left than the duration
    };
    for (const Share& s : shares) {
        const std::optional<double> share = BlackScreenView::elapsedShare(s.duration, s.remaining);
        ASSERT_EQ(share.has_value(), s.share.has_value()) << s.duration << "/" << s.remaining;
        if (share) {
            EXPECT_NEAR(*share, *s.share, 1e-9) << s.duration << "/" << s.remaining;
        }
    }
}

TEST(SceneGeometry, QrSizeAndLevel)
{
    // The expected sizes are two thirds of the shorter side, whichever way round the screen is:
    // 900 → 600 and 1080 → 720.
    EXPECT_EQ(BlackScreenView::qrSize({1440, 900}), 600);
    EXPECT_EQ(BlackScreenView::qrSize({1920, 1080}), 720);
    EXPECT_EQ(BlackScreenView::qrSize({900, 1440}), 600);
    // Under 128 units the level is H. From 128 on it is M.
    EXPECT_EQ(QrCodeImage::levelFor(QString(127, u'a')), QrCodeImage::Level::H);
    EXPECT_EQ(QrCodeImage::levelFor(QString(128, u'a')), QrCodeImage::Level::M);
    // UTF-16 code units: 64 characters outside the basic plane are 128 units.
    QString wide;
    for (int i = 0; i < 64; ++i)
        wide += QString::fromUcs4(U"\U0001F600", 1);
    EXPECT_EQ(QrCodeImage::levelFor(wide), QrCodeImage::Level::M);
}

} // namespace
