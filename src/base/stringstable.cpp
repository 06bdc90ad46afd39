/*
 * Parses the text of a strings file into a key-to-value table. StringsTable::parse decodes UTF-8,
 * drops a leading byte order mark and runs Parser, a hand-written scanner that tracks a position
 * and a line number. Each entry is "key" = "value"; with spaces, line comments and block comments
 * allowed between the tokens. The first error stops the parse and reports its line and reason, and
 * a later entry with the same key replaces an earlier one.
 */
#include "base/stringstable.h"

namespace {

class Parser {
public:
    // Keeps a reference to the text, so the string must outlive the parser; parse holds it as a
    // local for the whole run.
    explicit Parser(const QString& text) : text_(text) {}

    std::optional<QHash<QString, QString>> run(StringsTable::ParseError* error)
    {
        QHash<QString, QString> entries;
        for (;;) {
            // Skipping first lets the file end in spaces or comments; reaching the end after them
            // returns the entries read so far.
            if (!skipSpaceAndComments())
                return fail(error);
            if (pos_ >= text_.size())
                return entries;
            QString key;
            QString value;
            if (!quoted(&key) || !expect('=') || !quoted(&value) || !expect(';'))
                return fail(error);
            // insert replaces an existing key, so the last duplicate wins.
            entries.insert(key, value);
        }
    }

private:
    // Answers nullopt_t so that run can return fail(error) directly as its optional.
    std::nullopt_t fail(StringsTable::ParseError* error) const
    {
        if (error) {
            error->line = line_;
            error->reason = reason_;
        }
        return std::nullopt;
    }

    // Always answers false, so a check can record why it failed and fail in one return.
    bool setReason(const QString& reason)
    {
        reason_ = reason;
        return false;
    }

    QChar peek(qsizetype ahead = 0) const
    {
        // Past the end it gives a null QChar, which matches nothing the parser looks for, so
        // lookahead never reads out of range.
        return pos_ + ahead < text_.size() ? text_.at(pos_ + ahead) : QChar();
    }

    void advance()
    {
        if (text_.at(pos_) == u'\n')
            ++line_;
        ++pos_;
    }

    bool skipSpaceAndComments()
    {
        while (pos_ < text_.size()) {
            if (peek().isSpace()) {
                advance();
            } else if (peek() == u'/' && peek(1) == u'/') {
                while (pos_ < text_.size() && peek() != u'\n')
                    advance();
            } else if (peek() == u'/' && peek(1) == u'*') {
                pos_ += 2;
                while (pos_ < text_.size() && !(peek() == u'*' && peek(1) == u'/'))
                    advance();
                if (pos_ >= text_.size())
                    return setReason(QStringLiteral("unterminated comment"));
                pos_ += 2;
            } else {
                break;
            }
        }
        return true;
    }

    bool expect(char16_t c)
    {
        if (!skipSpaceAndComments())
            return false;
        if (peek() != c)
            return setReason(QStringLiteral("expected '%1'").arg(QChar(c)));
        advance();
        return true;
    }

    bool quoted(QString* out)
    {
        if (!skipSpaceAndComments())
            return false;
        if (peek() != u'"')
            return setReason(QStringLiteral("expected a quoted string"));
        advance();
        // Stops at an unescaped quote or the end of text; a backslash at the very end breaks out
        // and is then reported as an unterminated string.
        while (pos_ < text_.size() && peek() != u'"') {
            if (peek() != u'\\') {
                out->append(peek());
                advance();
                continue;
            }
            advance();
            if (pos_ >= text_.size())
                break;
            const QChar e = peek();
            advance();
            switch (e.unicode()) {
            case u'n': out->append(u'\n'); break;
            case u't': out->append(u'\t'); break;
            case u'r': out->append(u'\r'); break;
            case u'"': out->append(u'"'); break;
            case u'\\': out->append(u'\\'); break;
            case u'u': {
                bool ok = false;
                const uint code = text_.mid(pos_, 4).toUInt(&ok, 16);
                if (!ok || pos_ + 4 > text_.size())
                    return setReason(QStringLiteral("bad \\u escape"));
                out->append(QChar(char16_t(code)));
                pos_ += 4;
                break;
            }
            default:
                // Any other escaped character, such as \x, is an error rather than being kept as
                // written.
                return setReason(QStringLiteral("unknown escape \\%1").arg(e));
            }
        }
        if (pos_ >= text_.size())
            return setReason(QStringLiteral("unterminated string"));
        advance();
        return true;
    }

    const QString& text_;
    qsizetype pos_ = 0;
    int line_ = 1;
    QString reason_;
};

} // namespace

std::optional<StringsTable> StringsTable::parse(QByteArrayView text, ParseError* error)
{
    QString decoded = QString::fromUtf8(text);
    // The byte order mark decodes to U+FEFF, which the parser would otherwise reject as text
    // before the first quote.
    if (decoded.startsWith(QChar(0xFEFF)))
        decoded.remove(0, 1);
    auto entries = Parser(decoded).run(error);
    if (!entries)
        return std::nullopt;
    StringsTable table;
    table.entries_ = std::move(*entries);
    return table;
}
