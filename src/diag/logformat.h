#pragma once

#include <QByteArray>
#include <QStringList>
#include <QString>

#include <concepts>
#include <cstddef>
#include <span>
#include <string>
#include <type_traits>

// printf-style formats of log lines, with "%@" for any value that has a text
// form. A format is checked against its arguments while compiling; a wrong
// conversion or a wrong number of arguments names one of the functions
// below in the compiler's error.
namespace logfmt {

// What an argument can be printed as; a conversion needs one of these.
enum Accepts : unsigned {
    kInteger = 1u << 0,  // d i u x X o c
    kFloating = 1u << 1, // f F e E g G a A
    kCString = 1u << 2,  // s
    kObject = 1u << 3,   // @
    kPointer = 1u << 4,  // p
};

// A value with a text form of its own (QUrl, QVariant, QDateTime, ...).
template <class T>
concept HasToString = requires(const T& v) {
    { v.toString() } -> std::convertible_to<QString>;
};

template <class T>
concept TextLike = std::same_as<T, QString> || std::same_as<T, QByteArray> || std::same_as<T, std::string>
    || std::same_as<T, const char*> || std::same_as<T, char*>;

template <class Raw>
consteval unsigned acceptsOf()
{
    using T = std::decay_t<Raw>;
    if constexpr (std::is_same_v<T, std::nullptr_t>)
        return kObject | kPointer | kCString;
    else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
        return kInteger | kObject;
    else if constexpr (std::is_floating_point_v<T>)
        return kFloating | kObject;
    else if constexpr (TextLike<T>)
        return kCString | kObject | (std::is_pointer_v<T> ? kPointer : 0u);
    else if constexpr (std::is_pointer_v<T>)
        return kPointer;
    else if constexpr (HasToString<T> || std::same_as<T, QStringList>)
        return kObject;
    else
        return 0u;
}

// One conversion of a format, as parsed from its '%' up to its conversion
// character.
struct Spec {
    std::size_t end = 0;       // index just past the conversion character
    std::size_t flagsAt = 0;   // flags, width and precision: [flagsAt, lengthAt)
    std::size_t lengthAt = 0;  // length modifier: [lengthAt, end - 1)
    char conversion = 0;       // 0: malformed
};

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr bool contains(const char* set, char c)
{
    for (; *set; ++set)
        if (*set == c)
            return true;
    return false;
}

// Parses the conversion that starts at format[at] == '%'.
constexpr Spec parseSpec(const char* format, std::size_t at)
{
    Spec spec;
    std::size_t i = at + 1;
    spec.flagsAt = i;
    while (format[i] && contains("-+ #0'", format[i]))
        ++i;
    while (isDigit(format[i]))
        ++i;
    if (format[i] == '.') {
        ++i;
        while (isDigit(format[i]))
            ++i;
    }
    spec.lengthAt = i;
    if (format[i] == 'h' || format[i] == 'l') {
        const char c = format[i++];
        if (format[i] == c)
            ++i;
    } else if (format[i] && contains("qzjtL", format[i])) {
        ++i;
    }
    if (format[i] && contains("diuxXocfFeEgGaAsp@%", format[i])) {
        spec.conversion = format[i];
        spec.end = i + 1;
    }
    return spec;
}

constexpr unsigned needs(char conversion)
{
    switch (conversion) {
    case 's': return kCString;
    case '@': return kObject;
    case 'p': return kPointer;
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': return kFloating;
    default: return kInteger;
    }
}

// Called only while compiling a bad format; not being constexpr, the call
// itself is the error the compiler reports.
void malformed_conversion_in_log_format();
void log_format_needs_more_arguments();
void log_format_has_unused_arguments();
void log_argument_does_not_fit_its_conversion();

template <std::size_t N>
consteval void check(const char* format, const unsigned (&accepts)[N], std::size_t count)
{
    std::size_t used = 0;
    for (std::size_t i = 0; format[i];) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        const Spec spec = parseSpec(format, i);
        if (spec.conversion == 0)
            malformed_conversion_in_log_format();
        i = spec.end;
        if (spec.conversion == '%')
            continue;
        if (used >= count)
            log_format_needs_more_arguments();
        if ((accepts[used] & needs(spec.conversion)) == 0)
            log_argument_does_not_fit_its_conversion();
        ++used;
    }
    if (used != count)
        log_format_has_unused_arguments();
}

// A log format checked against the argument types Args.
template <class... Args>
struct Format {
    consteval Format(const char* format) : text(format)
    {
        if (!format)
            return;
        const unsigned accepts[sizeof...(Args) + 1] = {acceptsOf<Args>()..., 0u};
        check(format, accepts, sizeof...(Args));
    }
    const char* text;
};

// One argument, held as what the formatter needs.
struct Arg {
    enum class Kind { Signed, Unsigned, Floating, Text, Pointer } kind = Kind::Signed;
    qint64 i = 0;
    quint64 u = 0;
    double d = 0;
    const void* p = nullptr;
    QString text;
    bool isNull = false; // a null C string or pointer: "(null)"
};

inline Arg toArg(std::nullptr_t)
{
    Arg a;
    a.kind = Arg::Kind::Pointer;
    a.isNull = true;
    return a;
}
inline Arg toArg(const QString& v)
{
    Arg a;
    a.kind = Arg::Kind::Text;
    a.text = v;
    return a;
}
inline Arg toArg(const QByteArray& v) { return toArg(QString::fromUtf8(v)); }
inline Arg toArg(const std::string& v) { return toArg(QString::fromStdString(v)); }
inline Arg toArg(const char* v)
{
    Arg a = toArg(QString::fromUtf8(v));
    a.p = v;
    a.isNull = v == nullptr;
    return a;
}
inline Arg toArg(const QStringList& v) { return toArg(u'(' + v.join(QStringLiteral(", ")) + u')'); }

template <class T>
    requires(std::is_integral_v<T> || std::is_enum_v<T> || std::is_floating_point_v<T>)
Arg toArg(T v)
{
    Arg a;
    if constexpr (std::is_enum_v<T>) {
        return toArg(static_cast<std::underlying_type_t<T>>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
        a.kind = Arg::Kind::Floating;
        a.d = static_cast<double>(v);
    } else if constexpr (std::is_signed_v<T>) {
        a.kind = Arg::Kind::Signed;
        a.i = static_cast<qint64>(v);
    } else {
        a.kind = Arg::Kind::Unsigned;
        a.u = static_cast<quint64>(v);
    }
    return a;
}

template <class T>
    requires(std::is_pointer_v<T> && !TextLike<std::decay_t<T>>)
Arg toArg(T v)
{
    Arg a;
    a.kind = Arg::Kind::Pointer;
    a.p = static_cast<const void*>(v);
    a.isNull = v == nullptr;
    return a;
}

template <HasToString T>
    requires(!std::same_as<T, QString> && !std::same_as<T, QByteArray>)
Arg toArg(const T& v)
{
    return toArg(QString(v.toString()));
}

// Builds the message from a format that the compiler has checked.
QString format(const char* format, std::span<const Arg> args);

} // namespace logfmt
