/*
 * Parses and builds the share's HTTP pieces as stateless functions over byte views. `route`
 * matches a client's raw path against the token and the file name, and it decodes the name with
 * `percentDecode`. `range` and `ifRangeHolds` decide which bytes a GET answers with, and
 * `contentRange` then describes those bytes. `cookie` and `formField` each pull one value out of a
 * header or a form body. The remaining functions build the address, the file headers and the
 * password page. The only state is the hex table and a MIME database that is created once.
 */
#include "share/sharerequest.h"

#include <QFileInfo>
#include <QMimeDatabase>

#include <limits>

namespace sharerequest {

namespace {

// Doubles as the saturation value of parsed numbers and as the end of an open range such as
// "bytes=100-".
constexpr qint64 kHuge = std::numeric_limits<qint64>::max();

bool unreserved(char c)
{
    // The RFC 3986 unreserved set; every other byte, including each byte of a multi-byte UTF-8
    // character, is escaped.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

QByteArray percentEncode(QByteArrayView bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (unreserved(c)) {
            out.append(c);
        } else {
            // Without the cast, bytes above 0x7F would be negative and index the table wrongly;
            // "é" (UTF-8 C3 A9) becomes "%C3%A9".
            const auto u = static_cast<unsigned char>(c);
            out.append('%');
            out.append(kHex[u >> 4]);
            out.append(kHex[u & 0xF]);
        }
    }
    return out;
}

int hexValue(char c)
{
    // Accepts both cases, so "%2f" and "%2F" decode alike; -1 marks a non-hex digit.
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArrayView trimmed(QByteArrayView text)
{
    // Only spaces and tabs count as padding here.
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

// Digits only, at least one; a number too large for qint64 is kHuge.
bool number(QByteArrayView text, qint64* value)
{
    if (text.isEmpty())
        return false;
    qint64 n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        const int digit = c - '0';
        // If n*10+digit would pass the maximum, n sticks at kHuge and stays there for later
        // digits, so "99999999999999999999" yields kHuge rather than wrapping.
        n = (n > (kHuge - digit) / 10) ? kHuge : n * 10 + digit;
    }
    *value = n;
    return true;
}

QByteArray htmlEscaped(const QString& text)
{
    // toHtmlEscaped leaves the apostrophe alone, so it is escaped here as well.
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;")).toUtf8();
}

} // namespace

bool percentDecode(QByteArrayView text, QByteArray* decoded)
{
    decoded->clear();
    decoded->reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded->append(text[i]);
            continue;
        }
        // A '%' needs two characters after it: "a%4" (size 3, i=1) fails because 3 >= 3.
        if (i + 2 >= text.size())
            return false;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        // The decoded byte may be anything, NUL or '/' included; callers must check for these
        // themselves.
        decoded->append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

Route route(QByteArrayView method, QByteArrayView path, QByteArrayView token, QByteArrayView name)
{
    static constexpr QByteArrayView kPrefix("/s/");
    // An empty token or name matches no path at all.
    if (!path.startsWith(kPrefix) || token.isEmpty() || name.isEmpty())
        return Route::NotFound;
    const QByteArrayView rest = path.sliced(kPrefix.size());
    const qsizetype slash = rest.indexOf('/');
    if (slash < 0)
        return Route::NotFound;
    const QByteArrayView givenToken = rest.first(slash);
    const QByteArrayView givenName = rest.sliced(slash + 1);
    // The token first, always compared whole: how far a guess got does not
    // show in the time of the answer.
    const bool tokenMatches = sameBytes(givenToken, token);
    // A raw '/' in the name means an extra path segment; an encoded one ("%2F") is caught after
    // decoding.
    if (!tokenMatches || givenName.isEmpty() || givenName.contains('/'))
        return Route::NotFound;
    QByteArray decoded;
    if (!percentDecode(givenName, &decoded))
        return Route::NotFound;
    // A backslash is a name's own character here, as on every Linux file system.
    if (decoded.contains('/') || decoded.contains('\0') || decoded == "." ||
        decoded == ".." || decoded != name)
        return Route::NotFound;
    if (method == "GET" || method == "HEAD")
        return Route::File;
    if (method == "POST")
        return Route::Password;
    return Route::MethodNotAllowed;
}

QByteArray filePath(QByteArrayView token, const QString& name)
{
    return QByteArray("/s/") + token.toByteArray() + '/' + percentEncode(name.toUtf8());
}

Range range(QByteArrayView header, qint64 size)
{
    Range whole;
    QByteArrayView text = trimmed(header);
    static constexpr QByteArrayView kUnit("bytes");
    // A non-positive size, or a unit other than "bytes" (compared case-insensitively), falls back
    // to the whole file.
    if (size <= 0 || text.size() < kUnit.size() || text.first(kUnit.size()).compare(kUnit, Qt::CaseInsensitive) != 0)
        return whole;
    text = trimmed(text.sliced(kUnit.size()));
    if (!text.startsWith('='))
        return whole;
    text = trimmed(text.sliced(1));
    if (text.contains(','))
        return whole; // several ranges: the whole file answers them all
    const qsizetype dash = text.indexOf('-');
    if (dash < 0)
        return whole;
    const QByteArrayView from = trimmed(text.first(dash));
    const QByteArrayView to = trimmed(text.sliced(dash + 1));
    Range answer;
    // Suffix form: on 1000 bytes, "bytes=-500" gives 500..999, "bytes=-2000" gives 0..999, and
    // "bytes=-0" selects nothing.
    if (from.isEmpty()) {
        qint64 suffix = 0;
        if (!number(to, &suffix))
            return whole;
        if (suffix == 0) {
            answer.kind = Range::Unsatisfiable;
            return answer;
        }
        answer.kind = Range::Partial;
        answer.first = suffix >= size ? 0 : size - suffix;
        answer.last = size - 1;
        return answer;
    }
    qint64 first = 0;
    if (!number(from, &first))
        return whole;
    // An absent end means up to the last byte: on 1000 bytes, "bytes=100-" gives 100..999, while
    // "bytes=1000-" is Unsatisfiable.
    qint64 last = kHuge;
    if (!to.isEmpty() && !number(to, &last))
        return whole;
    if (last < first)
        return whole; // not a valid range: ignored
    if (first >= size) {
        answer.kind = Range::Unsatisfiable;
        return answer;
    }
    answer.kind = Range::Partial;
    answer.first = first;
    answer.last = last >= size ? size - 1 : last;
    return answer;
}

bool ifRangeHolds(QByteArrayView ifRange, QByteArrayView entityTag)
{
    const QByteArrayView given = trimmed(ifRange);
    // Exact byte equality after trimming; a weak tag ("W/...") or a date never equals the quoted
    // strong tag.
    return entityTag.size() >= 2 && entityTag.front() == '"' && given == entityTag;
}

QByteArray contentRange(const Range& range, qint64 size)
{
    if (range.kind == Range::Partial)
        return "bytes " + QByteArray::number(range.first) + '-' + QByteArray::number(range.last) + '/' +
               QByteArray::number(size);
    // Any kind that is not Partial is written in the unsatisfiable form.
    return "bytes */" + QByteArray::number(size);
}

QByteArray cookie(QByteArrayView header, QByteArrayView name)
{
    if (name.isEmpty())
        return {};
    qsizetype from = 0;
    // Using <= lets the last segment, after the final ';', be examined; from then moves past the
    // size and ends the loop.
    while (from <= header.size()) {
        qsizetype end = header.indexOf(';', from);
        if (end < 0)
            end = header.size();
        const QByteArrayView pair = trimmed(header.sliced(from, end - from));
        const qsizetype equals = pair.indexOf('=');
        // The first cookie with that name wins; a pair without a name or without '=' is skipped,
        // and a quoted value loses its quotes.
        if (equals > 0 && trimmed(pair.first(equals)) == name) {
            QByteArrayView value = trimmed(pair.sliced(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.sliced(1, value.size() - 2);
            return value.toByteArray();
        }
        from = end + 1;
    }
    return {};
}

bool formField(QByteArrayView body, QByteArrayView name, QByteArray* value)
{
    value->clear();
    qsizetype from = 0;
    while (from <= body.size()) {
        qsizetype end = body.indexOf('&', from);
        if (end < 0)
            end = body.size();
        const QByteArrayView pair = body.sliced(from, end - from);
        const qsizetype equals = pair.indexOf('=');
        // '+' becomes a space before decoding, so an encoded "%2B" still decodes to a literal
        // plus; the first field with the name is used.
        if (equals >= 0 && pair.first(equals) == name) {
            QByteArray plus = pair.sliced(equals + 1).toByteArray();
            plus.replace('+', ' ');
            return percentDecode(plus, value);
        }
        from = end + 1;
    }
    return false;
}

bool sameBytes(QByteArrayView a, QByteArrayView b)
{
    // The length of a token or a session value is no secret; the bytes are.
    if (a.size() != b.size())
        return false;
    // XOR differences are ORed over every byte with no early exit, so the time depends only on the
    // length.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

QByteArray contentDisposition(const QString& name)
{
    QByteArray ascii;
    const QByteArray utf8 = name.toUtf8();
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Works per UTF-16 unit: "résumé.pdf" becomes "r_sum_.pdf", and a character outside the
        // BMP becomes two underscores.
        ascii.append((u >= 0x20 && u < 0x7F && u != '"' && u != '\\' && u != '%') ? static_cast<char>(u) : '_');
    }
    return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + percentEncode(utf8);
}

QByteArray contentType(const QString& name)
{
    static const QMimeDatabase database;
    // Only the extension is matched; the file's content is never read.
    const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return "application/octet-stream";
    QByteArray text = type.name().toLatin1();
    if (type.inherits(QStringLiteral("text/plain")))
        text += "; charset=utf-8";
    return text;
}

QByteArray passwordPage(const QString& name, bool wrongPassword, bool tooManyAttempts)
{
    QByteArray page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                      "<title>";
    page += htmlEscaped(name);
    page += "</title></head><body><h1>";
    page += htmlEscaped(name);
    page += "</h1>";
    // When both flags are set, only the too-many notice is shown.
    if (tooManyAttempts)
        page += "<p>Too many attempts. Wait a minute. / 尝试次数过多，请稍后再试。</p>";
    else if (wrongPassword)
        page += "<p>Wrong password. / 密码错误。</p>";
    // With no action attribute, the form posts back to the page's own URL, which is the file's
    // path.
    page += "<form method=\"post\"><label>Password / 密码 "
            "<input type=\"password\" name=\"password\" autofocus></label> "
            "<button type=\"submit\">Download / 下载</button></form></body></html>\n";
    return page;
}

} // namespace sharerequest
