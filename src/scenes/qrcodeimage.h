#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// QR codes for the black screen, drawn exactly S points wide.
class QrCodeImage {
public:
    enum class Level { M, H };

    // "H" up to 127 characters (UTF-16 code units), "M" above.
    static Level levelFor(const QString& text) { return text.size() <= 127 ? Level::H : Level::M; }

    // Dark modules in foreground, light ones and a quiet zone of four modules
    // in background; size × size points at the given device pixel ratio. A
    // null image when the text cannot be encoded.
    static QImage generate(const QString& text, int size, const QColor& foreground = Qt::black,
                           const QColor& background = Qt::white, qreal devicePixelRatio = 1.0);

    // The code with a logo in a white rounded frame in its middle; without a
    // logo the plain code. The ratio is at most 0.2 of the size, the corner
    // radius and border width at most 10 (negative values take the maximum).
    static QImage generate(const QString& text, int size, const QImage& logo, double ratio, double cornerRadius,
                           double borderWidth, const QColor& borderColor, qreal devicePixelRatio = 1.0);

    // The black screen's variant: logo ratio 0.25 (so 0.2), radius 5, border 5, white.
    static QImage withLogo(const QString& text, const QImage& logo, int size, qreal devicePixelRatio = 1.0);

    static constexpr int kQuietZone = 4;
};
