#pragma once

#include <QByteArray>
#include <QString>

// Text that comes from outside (a server's answer, a manifest field, a file
// name) is logged through this: at most a short excerpt, with every control
// character written as an escape, so that it can neither fill the log nor
// forge a line of its own.
namespace logexcerpt {

inline constexpr qsizetype kMaxChars = 120;

// "\n" becomes the two characters \n, other controls \xNN (or \uNNNN), and
// text past kMaxChars is cut and marked with "…(N more)".
QString excerpt(const QString& text, qsizetype maxChars = kMaxChars);

// Bytes are read as UTF-8; invalid sequences become U+FFFD.
QString excerpt(const QByteArray& bytes, qsizetype maxChars = kMaxChars);

} // namespace logexcerpt
