/*
 * Checks that logexcerpt::excerpt turns text into one log line: control and line-separator
 * characters become visible escapes, a lone surrogate becomes U+FFFD, and text longer than the
 * limit is cut and followed by a note of its full length. The byte overload decodes only the start
 * of a large body and gives that length in bytes.
 */
#include "diag/logexcerpt.h"

#include "support/qtprinters.h"

#include <gtest/gtest.h>

namespace {

struct ExcerptCase {
    const char* name;
    QString input;
    qsizetype maxChars;
    QString expected;
};

TEST(LogExcerpt, EscapesControlsAndCutsLongText)
{
    // The limit counts characters, so the emoji's surrogate pair is kept whole, while the total in
    // the note counts UTF-16 units: 😀x is 3. Text exactly at the limit is not cut.
    const ExcerptCase cases[] = {
        {"plain text is kept", QStringLiteral("版本 1.2.3"), 120, QStringLiteral("版本 1.2.3")},
        {"a newline cannot start a forged line", QStringLiteral("bad\n2026-12-13 09:00:00 升级成功"), 120,
            QStringLiteral("bad\\n2026-12-13 09:00:00 升级成功")},
        {"carriage return, tab, NUL, ESC, DEL", QStringLiteral("a\rb\tc") + QChar(0) + QChar(0x1B) + QChar(0x7F), 120,
            QStringLiteral("a\\rb\\tc\\x00\\x1b\\x7f")},
        {"C1 controls and line separators", QString(QChar(0x85)) + QChar(0x2028), 120, QStringLiteral("\\x85\\u2028")},
        {"a pair outside the BMP is one character", QStringLiteral("😀x"), 1, QStringLiteral("😀…(3 characters in all)")},
        {"a lone surrogate is replaced", QString(QChar(0xD800)), 120, QString(QChar(0xFFFD))},
        {"long text is cut with its length", QString(200, QLatin1Char('a')), 4, QStringLiteral("aaaa…(200 characters in all)")},
        {"text of exactly the limit is whole", QStringLiteral("abcd"), 4, QStringLiteral("abcd")},
    };
    for (const ExcerptCase& c : cases)
        EXPECT_EQ(logexcerpt::excerpt(c.input, c.maxChars), c.expected) << c.name;
}

TEST(LogExcerpt, BytesOfAHugeAnswerAreNotAllDecoded)
{
    QByteArray body(1 << 20, 'x');
    body.prepend("line one\nline two ");
    const QString out = logexcerpt::excerpt(body, 20);
    // The 20 kept characters are "line one", the newline, "line two " and two x; the total is 18
    // prefix bytes plus 1048576.
    EXPECT_EQ(out, QStringLiteral("line one\\nline two xx…(1048594 bytes in all)"));
    // An invalid UTF-8 byte is decoded as U+FFFD, and the default limit is used.
    EXPECT_EQ(logexcerpt::excerpt(QByteArray("\xff ok")), QStringLiteral("\uFFFD ok"));
    EXPECT_EQ(logexcerpt::excerpt(QByteArray()), QString());
}

} // namespace
