#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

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

// A buffer of one colour (a pixel value in the format given), for a test's
// own surfaces; null when the memory cannot be had.
inline wl_buffer* solidBuffer(wl_shm* shm, int width, int height, std::uint32_t pixel, std::uint32_t format)
{
    const int stride = width * 4;
    const std::size_t size = std::size_t(stride) * std::size_t(height);
    const int fd = memfd_create("test-surface", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(size)) != 0) {
        if (fd >= 0)
            close(fd);
        return nullptr;
    }
    // A new memory file reads as zeros: only another colour is written.
    if (pixel != 0) {
        void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (pixels != MAP_FAILED) {
            auto* word = static_cast<std::uint32_t*>(pixels);
            for (std::size_t i = 0; i < size / 4; ++i)
                word[i] = pixel;
            munmap(pixels, size);
        }
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int(size));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}
