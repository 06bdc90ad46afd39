#pragma once

#include <QString>

namespace platform {

// The entry that starts the application when the user logs in. It is always
// written, also to switch the start off, and never deleted, so that the
// user's desktop keeps one entry it can show. Answers whether it was written;
// an executable path that the entry cannot hold (a control character other
// than tab, newline or carriage return) is not written at all.
bool writeLoginItem(bool runAtLoad, const QString& executable);

// Where that entry lives.
QString loginItemPath();

} // namespace platform
