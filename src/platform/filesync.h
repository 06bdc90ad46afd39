#pragma once

namespace platform {

// Pushes what was written to the open file descriptor fd through to the disk.
// Answers false when the system refused.
bool syncFile(int fd);

} // namespace platform
