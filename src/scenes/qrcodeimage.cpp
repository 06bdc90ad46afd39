/*
 * Renders text as a QR code with libqrencode. The plain generate encodes the text's UTF-8 bytes at
 * level H or M, as levelFor decides, and fills the dark modules inside a quiet zone at size times
 * the pixel ratio. The logo variant draws a framed logo over the centre of a black-on-white code,
 * and withLogo fixes its proportions.
 */
#include "scenes/qrcodeimage.h"

#include <QPainter>
#include <QPainterPath>

#include <qrencode.h>

#include <cmath>
#include <memory>

namespace {

double limited(double value, double most) { return value < 0 ? most : std::min(value, most); }

} // namespace

QImage QrCodeImage::generate(const QString& text, int size, const QColor& foreground, const QColor& background,
                             qreal devicePixelRatio)
{
    if (size <= 0)
        return {};
    const QByteArray bytes = text.toUtf8();
    const QRecLevel level = levelFor(text) == Level::H ? QR_ECLEVEL_H : QR_ECLEVEL_M;
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          level),
        &QRcode_free);
    if (!code)
        return {};

    const int pixels = static_cast<int>(std::lround(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_RGB32);
    image.fill(background);
    // Integer division spreads the modules over exactly all pixels. With 300 pixels and 29
    // modules, edge(1) = 10, edge(2) = 20 and edge(29) = 300, so widths differ by at most one
    // pixel and there are no gaps.
    const int modules = code->width + 2 * kQuietZone;
    // Module i spans [edge(i), edge(i + 1)): whole pixels, the full width used.
    const auto edge = [pixels, modules](int i) { return static_cast<int>(static_cast<long long>(i) * pixels / modules); };
    const QRgb dark = foreground.rgb();
    for (int row = 0; row < code->width; ++row) {
        const int top = edge(row + kQuietZone);
        const int bottom = edge(row + kQuietZone + 1);
        const unsigned char* cells = code->data + static_cast<std::ptrdiff_t>(row) * code->width;
        for (int column = 0; column < code->width;) {
            // The lowest bit of each libqrencode cell marks a dark module, and each run of dark
            // cells in a row is filled as one span.
            if (!(cells[column] & 1)) {
                ++column;
                continue;
            }
            int end = column;
            while (end < code->width && (cells[end] & 1))
                ++end;
            const int left = edge(column + kQuietZone);
            const int right = edge(end + kQuietZone);
            for (int y = top; y < bottom; ++y) {
                QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                std::fill(line + left, line + right, dark);
            }
            column = end;
        }
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QImage QrCodeImage::generate(const QString& text, int size, const QImage& logo, double ratio, double cornerRadius,
                             double borderWidth, const QColor& borderColor, qreal devicePixelRatio)
{
    QImage image = generate(text, size, Qt::black, Qt::white, devicePixelRatio);
    if (image.isNull() || logo.isNull())
        return image;
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    // The painter works in logical units because of the image's pixel ratio. For example, with
    // size 200 and a side of 0.2, the logo square is 40 points wide at (80, 80).
    const double side = limited(ratio, 0.2) * size;
    const QRectF square((size - side) / 2, (size - side) / 2, side, side);
    const double radius = limited(cornerRadius, 10.0);
    QPainterPath frame;
    frame.addRoundedRect(square, radius, radius);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(square, Qt::white);
    painter.setPen(QPen(borderColor, limited(borderWidth, 10.0)));
    painter.drawPath(frame);
    painter.setClipPath(frame);
    painter.drawImage(square, logo);
    painter.end();
    return image;
}

QImage QrCodeImage::withLogo(const QString& text, const QImage& logo, int size, qreal devicePixelRatio)
{
    return generate(text, size, logo, 0.25, 5.0, 5.0, Qt::white, devicePixelRatio);
}
