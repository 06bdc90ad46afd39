// Any bytes as what a client of the local share sends: a method, a path,
// "Range", "Cookie" and the password form's body, each taken as the share's
// server takes it. What the rules answer stays inside the file and the
// share's own path.
#include "share/sharerequest.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>

namespace {

const QByteArray kToken = "0123456789abcdef0123456789abcdef";

void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Fields split at NUL bytes: method, path, range, cookie, body, file name.
    const QByteArrayView all(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QByteArrayView fields[6];
    qsizetype from = 0;
    for (QByteArrayView& field : fields) {
        if (from > all.size())
            break;
        qsizetype end = all.indexOf('\0', from);
        if (end < 0)
            end = all.size();
        field = all.sliced(from, end - from);
        from = end + 1;
    }
    const QString name = fields[5].isEmpty() ? QStringLiteral("talk.pdf") : QString::fromUtf8(fields[5]);
    const QByteArray nameUtf8 = name.toUtf8();

    // A path reaches the file only with the token and the name.
    const sharerequest::Route route = sharerequest::route(fields[0], fields[1], kToken, nameUtf8);
    if (route != sharerequest::Route::NotFound) {
        check(fields[1].startsWith("/s/" + kToken + '/'));
        QByteArray decoded;
        check(sharerequest::percentDecode(fields[1].sliced(4 + kToken.size()), &decoded));
        check(decoded == nameUtf8);
    }
    // The share's own address leads to the file, unless the name could
    // never be a file's.
    const QByteArray own = sharerequest::filePath(kToken, name);
    const bool possible = !nameUtf8.isEmpty() && !nameUtf8.contains('/') && !nameUtf8.contains('\0') &&
                          nameUtf8 != "." && nameUtf8 != "..";
    check((sharerequest::route("GET", own, kToken, nameUtf8) == sharerequest::Route::File) == possible);

    // A range lies inside the file, whatever its size.
    const qint64 sizes[] = {1, 2, 1000, qint64(fields[2].size()) + 1, 0x7fffffffffffffffLL};
    for (const qint64 fileSize : sizes) {
        const sharerequest::Range range = sharerequest::range(fields[2], fileSize);
        if (range.kind == sharerequest::Range::Partial)
            check(range.first >= 0 && range.first <= range.last && range.last < fileSize);
        const QByteArray contentRange = sharerequest::contentRange(range, fileSize);
        check(contentRange.startsWith("bytes "));
    }

    // Only the file's own tag, as it was sent, keeps a range.
    const QByteArray tag = "\"" + kToken + "\"";
    if (sharerequest::ifRangeHolds(fields[2], tag))
        check(fields[2].trimmed() == tag);
    check(!sharerequest::ifRangeHolds(fields[2], fields[2].first(std::min<qsizetype>(fields[2].size(), 1))));

    // A cookie's value is a part of the header, never more.
    const QByteArray cookie = sharerequest::cookie(fields[3], "session");
    check(cookie.size() <= fields[3].size() && !cookie.contains(';'));

    QByteArray password;
    if (sharerequest::formField(fields[4], "password", &password))
        check(password.size() <= fields[4].size());

    // The headers that name the file cannot be split or broken by the name.
    const QByteArray disposition = sharerequest::contentDisposition(name);
    for (const char c : disposition)
        check(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f);
    check(disposition.count('"') == 2);
    const QByteArray type = sharerequest::contentType(name);
    check(!type.isEmpty() && !type.contains('\n') && !type.contains('\r'));
    const QByteArray page = sharerequest::passwordPage(name, true, false);
    check(!page.contains("<script"));
    return 0;
}
