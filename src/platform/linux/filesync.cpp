#include "platform/filesync.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

bool syncFile(int fd)
{
    int rc = 0;
    do {
        rc = ::fdatasync(fd);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

} // namespace platform
