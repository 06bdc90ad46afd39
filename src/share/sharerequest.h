#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The rules of the local file share's requests, without a server: which
// request reaches the file, the byte range it asks for, the session cookie,
// the password form's body, and the headers that name the file. Every input
// comes from a client on the network and is taken as hostile.
namespace sharerequest {

// What a request's method and path ask for.
enum class Route {
    File,             // GET or HEAD of the file
    Password,         // POST of the password form, to the file's own path
    NotFound,         // any other path (no listing, nothing else is served)
    MethodNotAllowed, // the file's path with another method
};

// The path is as the client sent it, still percent-encoded and without its
// query. Only "/s/TOKEN/NAME" matches: the token compared in constant time,
// NAME the file's name (UTF-8) in any valid percent-encoding that has no
// encoded slash, NUL or backslash in it, and never "." or "..". Anything
// else is NotFound, whatever the method.
Route route(QByteArrayView method, QByteArrayView path, QByteArrayView token, QByteArrayView name);

// The file's path as it is put in the address: "/s/TOKEN/" and the name with
// everything but letters, digits and "-._~" percent-encoded.
QByteArray filePath(QByteArrayView token, const QString& name);

// Percent-decoding of a path segment; false on a malformed escape.
bool percentDecode(QByteArrayView text, QByteArray* decoded);

// The "Range" header against a file of `size` bytes (at least one).
struct Range {
    enum Kind {
        Whole,         // no header, one the server need not honour (another unit, several ranges), or one it cannot read
        Partial,       // first..last, both inside the file
        Unsatisfiable, // a well-formed single range that lies outside the file
    };
    Kind kind = Whole;
    qint64 first = 0;
    qint64 last = 0; // inclusive
    qint64 length() const { return last - first + 1; }
};
Range range(QByteArrayView header, qint64 size);
// Whether a Range goes on to count with the "If-Range" header sent beside it
// (call it only when that header came): only the file's own entity tag,
// strong and exact, keeps the range; another tag, a weak one or a date (the
// share sends no Last-Modified, so no date is the file's) asks for the whole
// file.
bool ifRangeHolds(QByteArrayView ifRange, QByteArrayView entityTag);
// "bytes FIRST-LAST/SIZE" for a partial answer, "bytes */SIZE" for an unsatisfiable one.
QByteArray contentRange(const Range& range, qint64 size);

// The value of one cookie in a "Cookie" header; empty when it is not there.
QByteArray cookie(QByteArrayView header, QByteArrayView name);

// The value of one field of an "application/x-www-form-urlencoded" body ("+"
// is a space); false when the field is missing or malformed.
bool formField(QByteArrayView body, QByteArrayView name, QByteArray* value);

// Equality that takes the same time wherever the first difference lies.
bool sameBytes(QByteArrayView a, QByteArrayView b);

// "attachment; filename="ASCII"; filename*=UTF-8''ENCODED": an ASCII name
// for old clients (other characters, quotes, backslashes and controls as
// "_"), and the exact name encoded for the others.
QByteArray contentDisposition(const QString& name);

// The type of a file by its name alone; "application/octet-stream" when the
// name says nothing.
QByteArray contentType(const QString& name);

// The password page: a form that posts the password to the file's path,
// with a short notice when the last password was wrong. UTF-8, no scripts;
// the name is escaped.
QByteArray passwordPage(const QString& name, bool wrongPassword, bool tooManyAttempts);

} // namespace sharerequest
