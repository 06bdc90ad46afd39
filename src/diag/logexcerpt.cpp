#include "diag/logexcerpt.h"

namespace logexcerpt {

namespace {

bool isControl(char32_t c)
{
    // C0, DEL, C1, and the line and paragraph separators that some viewers
    // break lines at.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

void appendEscaped(QString& out, char32_t c)
{
    switch (c) {
    case U'\n':
        out += QLatin1String("\\n");
        return;
    case U'\r':
        out += QLatin1String("\\r");
        return;
    case U'\t':
        out += QLatin1String("\\t");
        return;
    default:
        break;
    }
    if (c <= 0xFF)
        out += QStringLiteral("\\x%1").arg(static_cast<uint>(c), 2, 16, QLatin1Char('0'));
    else
        out += QStringLiteral("\\u%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'));
}

// The escaped head of text; cut tells whether anything was left out.
QString escapedHead(const QString& text, qsizetype maxChars, bool& cut)
{
    if (maxChars < 0)
        maxChars = 0;
    QString out;
    out.reserve(std::min(text.size(), maxChars) + 16);
    qsizetype taken = 0;
    qsizetype i = 0;
    while (i < text.size() && taken < maxChars) {
        char32_t c = text.at(i).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD; // a lone half of a pair
        }
        if (isControl(c))
            appendEscaped(out, c);
        else if (width == 2)
            out += text.mid(i, 2);
        else
            out += QChar(static_cast<char16_t>(c));
        i += width;
        ++taken;
    }
    cut = i < text.size();
    return out;
}

} // namespace

QString excerpt(const QString& text, qsizetype maxChars)
{
    bool cut = false;
    QString out = escapedHead(text, maxChars, cut);
    if (cut)
        out += QStringLiteral("…(%1 characters in all)").arg(text.size());
    return out;
}

QString excerpt(const QByteArray& bytes, qsizetype maxChars)
{
    // Decoding the whole of a large answer only to cut it would be waste: a
    // UTF-8 character takes at most four bytes.
    const qsizetype head = std::min<qsizetype>(bytes.size(), maxChars * 4 + 4);
    bool cut = false;
    QString out = escapedHead(QString::fromUtf8(bytes.constData(), head), maxChars, cut);
    if (cut || head < bytes.size())
        out += QStringLiteral("…(%1 bytes in all)").arg(bytes.size());
    return out;
}

} // namespace logexcerpt
