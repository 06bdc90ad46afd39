#pragma once

#include <QColor>
#include <QString>

#include <optional>
#include <stdexcept>

// A colour string that is not one of (#)RGB, (#)RRGGBB or (#)CCCCC.
class HexColorError : public std::runtime_error {
public:
    explicit HexColorError(const QString& value);
    QString name() const { return QStringLiteral("Invalid HEX color format"); }
    QString reason() const { return reason_; }

private:
    QString reason_;
};

// Colour helpers shared by the overlays and the settings window.
class StaticMethods {
public:
    // The laser colour position on the red-green-blue wheel: 0 red, 100 green,
    // 200 blue, 300 and above black.
    static QColor laserColor(qint64 position);

    // "#ABC", "AABBCC", "fffff" (one digit five times), with or without "#"
    // and surrounding blanks; none for the empty string. Throws HexColorError.
    static std::optional<QColor> colorWithHexString(const QString& text);
};
