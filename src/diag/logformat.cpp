/*
 * Turns a format already checked at compile time, together with its arguments, into the text of a
 * log line. format walks the format string and copies literal runs as they stand. Each conversion
 * goes to convert, which rebuilds the spec with a length modifier it chooses itself, narrows the
 * value the way the written modifier would, and calls snprintf through printfOne. The output is
 * collected as UTF-8 bytes and decoded only once, at the end.
 */
#include "diag/logformat.h"

#include <QStringBuilder>

#include <cinttypes>
#include <cstdio>
#include <string_view>

namespace logfmt {
namespace {

// Runs snprintf with a spec whose length modifier we chose, so that the
// argument is passed with exactly the type the conversion names. It is built
// at run time from a format that the compiler has already checked.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <class V>
QByteArray printfOne(const std::string& spec, V value)
{
    char buffer[128];
    // When the text needs 128 bytes or more, n is its full length without the terminator. The
    // second pass writes into n + 1 bytes, and chop then drops the terminator: for 200 characters,
    // big holds 201 bytes and 200 remain.
    const int n = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
    if (n < 0)
        return {};
    if (static_cast<std::size_t>(n) < sizeof buffer)
        return QByteArray(buffer, n);
    QByteArray big(n + 1, Qt::Uninitialized);
    std::snprintf(big.data(), big.size(), spec.c_str(), value);
    big.chop(1);
    return big;
}
#pragma GCC diagnostic pop

qint64 signedValue(const Arg& a)
{
    switch (a.kind) {
    case Arg::Kind::Unsigned: return static_cast<qint64>(a.u);
    // A floating argument under an integer conversion loses its fraction: 3.7 becomes 3.
    case Arg::Kind::Floating: return static_cast<qint64>(a.d);
    default: return a.i;
    }
}

// The value as C would see it through the conversion's length modifier.
qint64 narrowSigned(qint64 v, std::string_view length)
{
    // For example, 300 under "hh" becomes 44. "l", "ll", "q", "z", "j" and "t" keep all 64 bits.
    if (length == "hh") return static_cast<signed char>(v);
    if (length == "h") return static_cast<short>(v);
    if (length.empty()) return static_cast<int>(v);
    return v;
}

quint64 narrowUnsigned(quint64 v, std::string_view length)
{
    if (length == "hh") return static_cast<unsigned char>(v);
    if (length == "h") return static_cast<unsigned short>(v);
    // For example, -1 under a plain %x becomes 4294967295 and prints as "ffffffff".
    if (length.empty()) return static_cast<unsigned int>(v);
    return v;
}

QString objectText(const Arg& a)
{
    switch (a.kind) {
    case Arg::Kind::Signed: return QString::number(a.i);
    case Arg::Kind::Unsigned: return QString::number(a.u);
    case Arg::Kind::Floating: return QString::number(a.d, 'g', 15);
    case Arg::Kind::Pointer: return a.isNull ? QStringLiteral("(null)") : QString::asprintf("%p", a.p);
    case Arg::Kind::Text: return a.isNull ? QStringLiteral("(null)") : a.text;
    }
    return {};
}

QByteArray convert(const char* format, const Spec& spec, const Arg& a)
{
    const std::string_view flags(format + spec.flagsAt, spec.lengthAt - spec.flagsAt);
    // The length view stops before the conversion character, at end - 1.
    const std::string_view length(format + spec.lengthAt, spec.end - 1 - spec.lengthAt);
    std::string out = "%";
    out += flags;
    switch (spec.conversion) {
    case 'd': case 'i':
        return printfOne(out + "lld", static_cast<long long>(narrowSigned(signedValue(a), length)));
    case 'u': case 'x': case 'X': case 'o':
        // The spec always says "ll" here, so the argument is exactly unsigned long long, whatever
        // modifier the format had.
        return printfOne(out + "ll" + spec.conversion,
                         static_cast<unsigned long long>(narrowUnsigned(static_cast<quint64>(signedValue(a)), length)));
    case 'c':
        // %c prints only the low byte of the value.
        return printfOne(out + 'c', static_cast<int>(static_cast<unsigned char>(signedValue(a))));
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
        return printfOne(out + spec.conversion, a.d);
    case 'p':
        return printfOne(out + 'p', a.p);
    case 's':
        if (a.isNull)
            return printfOne(out + 's', "(null)");
        // The temporary from toUtf8 lives until the end of this full expression, so the pointer
        // stays valid during the call.
        return printfOne(out + 's', a.text.toUtf8().constData());
    default:
        return objectText(a).toUtf8();
    }
}

} // namespace

QString format(const char* format, std::span<const Arg> args)
{
    QByteArray out;
    std::size_t next = 0;
    std::size_t literalFrom = 0;
    std::size_t i = 0;
    while (format[i]) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        out.append(format + literalFrom, static_cast<qsizetype>(i - literalFrom));
        const Spec spec = parseSpec(format, i);
        if (spec.conversion == 0) {
            // Cannot happen for a checked format; keep the rest as it stands.
            literalFrom = i;
            break;
        }
        // "%%" uses no argument.
        if (spec.conversion == '%')
            out.append('%');
        else if (next < args.size())
            out.append(convert(format, spec, args[next++]));
        i = literalFrom = spec.end;
    }
    // Appends the text after the last conversion, or, for a malformed one, everything from its
    // '%'.
    out.append(format + literalFrom);
    return QString::fromUtf8(out);
}

} // namespace logfmt
