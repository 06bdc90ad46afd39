/*
 * Turns settings values into colours: a laser wheel position becomes an opaque RGB colour, and a
 * hex string becomes a colour, no colour for empty text, or a HexColorError. Both build the colour
 * from 0..1 float components with full alpha.
 */
#include "scenes/staticmethods.h"

#include <QRegularExpression>

#include <algorithm>

// what() carries the fixed message; reason() carries the text as colorWithHexString passes it,
// after trimming and removing the '#'.
HexColorError::HexColorError(const QString& value)
    : std::runtime_error("Invalid HEX color format"),
      reason_(QStringLiteral("Color value %1 is invalid. Supported values (#)RGB (#)RRGGBB (#)CCCCC").arg(value))
{
}

QColor StaticMethods::laserColor(qint64 position)
{
    // Single precision, as the wheel was always computed; components are kept
    // inside 0..1 so that positions below the wheel stay a valid red.
    const auto part = [](qint64 p) { return std::clamp(static_cast<float>(p) / 100.0f, 0.0f, 1.0f); };
    float red = 0, green = 0, blue = 0;
    // Each segment of 100 fades one component out as the next fades in: 150 gives green 0.5 and
    // blue 0.5. At 300 and above all three stay 0.
    if (position <= 99) {
        red = 1.0f - part(position);
        green = part(position);
    } else if (position <= 199) {
        green = 1.0f - part(position - 100);
        blue = part(position - 100);
    } else if (position <= 299) {
        red = part(position - 200);
        blue = 1.0f - part(position - 200);
    }
    return QColor::fromRgbF(red, green, blue, 1.0f);
}

std::optional<QColor> StaticMethods::colorWithHexString(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    QString s = text.trimmed();
    if (s.startsWith(u'#'))
        s.remove(0, 1);

    // The number is read from the start of the text, as far as it is hexadecimal.
    qsizetype digits = 0;
    // At most 8 digits are read, so the value fits a uint. A text of blanks alone is empty after
    // trimming and throws here.
    while (digits < s.size() && digits < 8 && std::isxdigit(static_cast<unsigned char>(s.at(digits).toLatin1())))
        ++digits;
    if (digits == 0)
        throw HexColorError(s);
    const uint v = s.left(digits).toUInt(nullptr, 16);

    static const QRegularExpression form(QStringLiteral("^[A-Fa-f0-9]{6}$|^[A-Fa-f0-9]{3}$|^([A-Fa-f0-9])\\1{4}$"));
    if (!form.match(s).hasMatch())
        throw HexColorError(s);

    int red = 0, green = 0, blue = 0;
    switch (s.size()) {
    case 3:
        // Each digit is spread to a full byte by multiplying by 17: "A3F" gives 170, 51 and 255.
        red = static_cast<int>((v >> 8) & 15) * 17;
        green = static_cast<int>((v >> 4) & 15) * 17;
        blue = static_cast<int>(v & 15) * 17;
        break;
    case 5:
        // Five equal digits give a grey from the last one: "77777" gives 119 in all three
        // components.
        red = green = blue = static_cast<int>(v & 15) * 17;
        break;
    case 6:
        red = static_cast<int>((v >> 16) & 255);
        green = static_cast<int>((v >> 8) & 255);
        blue = static_cast<int>(v & 255);
        break;
    default:
        throw HexColorError(s);
    }
    return QColor::fromRgbF(static_cast<float>(red) / 255.0f, static_cast<float>(green) / 255.0f,
                            static_cast<float>(blue) / 255.0f, 1.0f);
}
