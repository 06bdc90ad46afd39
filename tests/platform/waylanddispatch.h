#pragma once

#include <wayland-client.h>

#include <poll.h>

// Reads and handles what a test's own Wayland client receives within the
// time; false once the connection has failed.
inline bool dispatchWithin(wl_display* display, int timeoutMs)
{
    if (!display)
        return false;
    while (wl_display_prepare_read(display) != 0)
        if (wl_display_dispatch_pending(display) < 0)
            return false;
    wl_display_flush(display);
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) > 0) {
        if (wl_display_read_events(display) < 0)
            return false;
    } else {
        wl_display_cancel_read(display);
    }
    return wl_display_dispatch_pending(display) >= 0;
}
