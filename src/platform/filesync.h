#pragma once

#include <QString>

namespace platform {

// Pushes what was written to the open file descriptor fd through to the disk.
// Answers false when the system refused.
bool syncFile(int fd);

// Pushes everything written on the file system that holds path (a folder)
// through to the disk. Answers false when the system refused.
bool syncFileSystem(const QString& path);

// Pushes folder's own entries (names added, removed or renamed in it)
// through to the disk. Answers false when the system refused.
bool syncFolder(const QString& folder);

} // namespace platform
