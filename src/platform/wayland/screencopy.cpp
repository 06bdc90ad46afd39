#include "platform/wayland/screencopy.h"

#include "platform/wayland/waylandconnection.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

#include <QDeadlineTimer>

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {
namespace {

struct Frame {
    wl_shm* shm = nullptr;
    wl_buffer* buffer = nullptr;
    void* pixels = MAP_FAILED;
    std::size_t size = 0;
    std::uint32_t format = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
    bool yInverted = false;
    bool ready = false;
    bool failed = false;

    ~Frame()
    {
        if (buffer)
            wl_buffer_destroy(buffer);
        if (pixels != MAP_FAILED)
            munmap(pixels, size);
    }
};

Frame* frameOf(void* data) { return static_cast<Frame*>(data); }

void onBuffer(void* data, zwlr_screencopy_frame_v1* handle, std::uint32_t format, std::uint32_t width,
              std::uint32_t height, std::uint32_t stride)
{
    Frame& frame = *frameOf(data);
    // Only formats of four bytes a pixel that a QImage reads as they are
    // (a GPU renderer often offers the red-first order); bounded sizes.
    constexpr std::uint32_t kLargest = 16384;
    const bool known = format == WL_SHM_FORMAT_ARGB8888 || format == WL_SHM_FORMAT_XRGB8888 ||
                       format == WL_SHM_FORMAT_ABGR8888 || format == WL_SHM_FORMAT_XBGR8888;
    if (frame.buffer || !known || width == 0 || height == 0 || width > kLargest || height > kLargest ||
        stride < width * 4 || stride > kLargest * 4 || stride % 4 != 0) {
        if (!frame.buffer)
            frame.failed = true;
        return;
    }
    frame.format = format;
    frame.width = int(width);
    frame.height = int(height);
    frame.stride = int(stride);
    frame.size = std::size_t(stride) * height;
    const int fd = memfd_create("screen-copy", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(frame.size)) != 0) {
        if (fd >= 0)
            close(fd);
        frame.failed = true;
        return;
    }
    frame.pixels = mmap(nullptr, frame.size, PROT_READ, MAP_SHARED, fd, 0);
    if (frame.pixels == MAP_FAILED) {
        close(fd);
        frame.failed = true;
        return;
    }
    wl_shm_pool* pool = wl_shm_create_pool(frame.shm, fd, int(frame.size));
    frame.buffer = wl_shm_pool_create_buffer(pool, 0, int(width), int(height), int(stride), format);
    wl_shm_pool_destroy(pool);
    close(fd);
    zwlr_screencopy_frame_v1_copy(handle, frame.buffer);
}
void onFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags)
{
    frameOf(data)->yInverted = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}
void onReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t)
{
    frameOf(data)->ready = true;
}
void onFailed(void* data, zwlr_screencopy_frame_v1*) { frameOf(data)->failed = true; }
void onDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void onDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}
void onBufferDone(void*, zwlr_screencopy_frame_v1*) {}
const zwlr_screencopy_frame_v1_listener kFrame{onBuffer, onFlags, onReady, onFailed, onDamage, onDmabuf, onBufferDone};

} // namespace

QImage copyScreen(WaylandConnection& connection, const QRect& desktopGeometry, int timeoutMs)
{
    wl_output* output = connection.outputAt(desktopGeometry);
    if (!output || !connection.screencopyManager() || !connection.shm())
        return {};
    Frame frame;
    frame.shm = connection.shm();
    zwlr_screencopy_frame_v1* handle =
        zwlr_screencopy_manager_v1_capture_output(connection.screencopyManager(), 0, output);
    zwlr_screencopy_frame_v1_add_listener(handle, &kFrame, &frame);
    QDeadlineTimer deadline(timeoutMs);
    while (!frame.ready && !frame.failed && !deadline.hasExpired())
        if (!connection.dispatchFor(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
    zwlr_screencopy_frame_v1_destroy(handle);
    connection.flush();
    if (!frame.ready || frame.failed)
        return {};
    QImage::Format format = QImage::Format_RGB32;
    switch (frame.format) {
    case WL_SHM_FORMAT_ARGB8888:
        format = QImage::Format_ARGB32_Premultiplied;
        break;
    case WL_SHM_FORMAT_ABGR8888:
        format = QImage::Format_RGBA8888_Premultiplied;
        break;
    case WL_SHM_FORMAT_XBGR8888:
        format = QImage::Format_RGBX8888;
        break;
    default:
        break;
    }
    // A deep copy: the shared memory goes with the frame (a conversion to the
    // format it already has would only share it).
    QImage image = QImage(static_cast<const uchar*>(frame.pixels), frame.width, frame.height, frame.stride, format)
                       .copy()
                       .convertToFormat(QImage::Format_RGB32);
    if (frame.format == WL_SHM_FORMAT_XRGB8888 || frame.format == WL_SHM_FORMAT_XBGR8888) {
        // The unused byte may hold anything (often 0), where a QImage of
        // this format wants 0xff: drawn as it is, the picture would be clear.
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] |= 0xff000000u;
        }
    }
    if (frame.yInverted)
        image = image.mirrored(false, true);
    return image;
}

} // namespace platform
