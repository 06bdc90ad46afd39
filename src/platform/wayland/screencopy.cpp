/*
 * Captures one picture of an output with wlr-screencopy into shared memory. The constructor
 * requests a capture of the whole output or a region of it; the frame's buffer event makes a
 * memfd-backed wl_shm buffer and asks for the copy, and the ready or failed event calls
 * `answered`, which queues a check on the event loop that passes screenImage() of the mapping, or
 * a null image, to finish(). A deadline timer also ends in finish(), which releases the protocol
 * objects and calls `taken` at most once. screenFormatBytes() and screenImage() map wl_shm formats
 * to QImage ones.
 */
#include "platform/wayland/screencopy.h"

#include "platform/wayland/waylandconnection.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

#include <QMetaObject>

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

// The state the protocol listener writes into; ScreenCopy owns it, and it owns the buffer and the
// mapping.
struct ScreenCopy::Frame {
    wl_shm* shm = nullptr;
    wl_buffer* buffer = nullptr;
    // Starts as MAP_FAILED, so the destructor unmaps only a mapping that was made.
    void* pixels = MAP_FAILED;
    std::size_t size = 0;
    std::uint32_t format = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
    bool yInverted = false;
    bool ready = false;
    bool failed = false;
    std::function<void()> answered; // ready or failed

    ~Frame()
    {
        if (buffer)
            wl_buffer_destroy(buffer);
        if (pixels != MAP_FAILED)
            munmap(pixels, size);
    }
};

namespace {

using Frame = ScreenCopy::Frame;

Frame* frameOf(void* data) { return static_cast<Frame*>(data); }

void onBuffer(void* data, zwlr_screencopy_frame_v1* handle, std::uint32_t format, std::uint32_t width,
              std::uint32_t height, std::uint32_t stride)
{
    // The compositor may offer several buffer types; once a buffer exists, later offers are
    // ignored, and the first unusable one fails the capture.
    Frame& frame = *frameOf(data);
    // Only formats that a QImage reads as they are (a GPU renderer often
    // offers the red-first order, or 10 bits a channel); bounded sizes.
    constexpr std::uint32_t kLargest = 16384;
    const auto bytes = std::uint32_t(screenFormatBytes(format));
    // For 1920-wide XRGB8888, bytes is 4, so the stride must be at least 7680 and a multiple of 4,
    // and at most 65536.
    if (frame.buffer || bytes == 0 || width == 0 || height == 0 || width > kLargest || height > kLargest ||
        stride < width * bytes || stride > kLargest * 4 || (bytes == 4 && stride % 4 != 0)) {
        if (!frame.buffer) {
            frame.failed = true;
            frame.answered();
        }
        return;
    }
    frame.format = format;
    frame.width = int(width);
    frame.height = int(height);
    frame.stride = int(stride);
    // At most 65536 × 16384 bytes, which still fits the int the pool takes below.
    frame.size = std::size_t(stride) * height;
    const int fd = memfd_create("screen-copy", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(frame.size)) != 0) {
        if (fd >= 0)
            close(fd);
        frame.failed = true;
        frame.answered();
        return;
    }
    // Mapped read-only: the compositor writes the pixels and this side only reads them.
    frame.pixels = mmap(nullptr, frame.size, PROT_READ, MAP_SHARED, fd, 0);
    if (frame.pixels == MAP_FAILED) {
        close(fd);
        frame.failed = true;
        frame.answered();
        return;
    }
    wl_shm_pool* pool = wl_shm_create_pool(frame.shm, fd, int(frame.size));
    frame.buffer = wl_shm_pool_create_buffer(pool, 0, int(width), int(height), int(stride), format);
    // The buffer keeps the pool's memory alive, so the pool and this process's fd can go once the
    // buffer has been created.
    wl_shm_pool_destroy(pool);
    close(fd);
    zwlr_screencopy_frame_v1_copy(handle, frame.buffer);
}
// Arrives before ready, so the flag is set when the queued check reads it.
void onFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags)
{
    frameOf(data)->yInverted = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}
void onReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t)
{
    frameOf(data)->ready = true;
    frameOf(data)->answered();
}
void onFailed(void* data, zwlr_screencopy_frame_v1*)
{
    frameOf(data)->failed = true;
    frameOf(data)->answered();
}
void onDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void onDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}
// Dmabuf offers are ignored, so the capture only ever uses the shm buffer made in onBuffer().
void onBufferDone(void*, zwlr_screencopy_frame_v1*) {}
const zwlr_screencopy_frame_v1_listener kFrame{onBuffer, onFlags, onReady, onFailed, onDamage, onDmabuf, onBufferDone};

} // namespace

ScreenCopy::ScreenCopy(WaylandConnection& connection, const QRect& desktopGeometry, int timeoutMs, Taken taken,
                       QObject* parent, const QRect& part)
    : QObject(parent), connection_(connection), taken_(std::move(taken)), frame_(std::make_unique<Frame>())
{
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { finish({}); });
    wl_output* output = connection.outputAt(desktopGeometry);
    if (!output || !connection.screencopyManager() || !connection.shm()) {
        // Told from the event loop, as every other answer is.
        QTimer::singleShot(0, this, [this] { finish({}); });
        return;
    }
    frame_->shm = connection.shm();
    // Called from the connection's reading, which may not end this object.
    frame_->answered = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // frame_ is null once release() has run, and neither flag is set if the call was
                // queued before an answer existed.
                if (!frame_ || (!frame_->ready && !frame_->failed))
                    return;
                if (frame_->failed) {
                    finish({});
                    return;
                }
                finish(screenImage(static_cast<const uchar*>(frame_->pixels), frame_->width, frame_->height,
                                   frame_->stride, frame_->format, frame_->yInverted));
            },
            Qt::QueuedConnection);
    };
    // An empty part captures the whole output; otherwise the region is passed as given, and the 0
    // keeps the cursor out of the picture.
    handle_ = part.isEmpty() ? zwlr_screencopy_manager_v1_capture_output(connection.screencopyManager(), 0, output)
                             : zwlr_screencopy_manager_v1_capture_output_region(
                                   connection.screencopyManager(), 0, output, part.x(), part.y(), part.width(),
                                   part.height());
    // The listener gets the Frame, not this object, so the protocol callbacks touch only its
    // fields.
    zwlr_screencopy_frame_v1_add_listener(handle_, &kFrame, frame_.get());
    connection.flush();
    deadline_.start(timeoutMs);
}

ScreenCopy::~ScreenCopy() { release(); }

void ScreenCopy::finish(const QImage& picture)
{
    // Stopped first, so the deadline cannot fire a second finish() once this one has begun.
    deadline_.stop();
    release();
    // The exchange empties `taken_` before calling it, so the deadline, a failure and a ready
    // frame together still produce one call.
    if (const Taken taken = std::exchange(taken_, nullptr))
        taken(picture);
}

void ScreenCopy::release()
{
    if (handle_) {
        zwlr_screencopy_frame_v1_destroy(handle_);
        handle_ = nullptr;
        // Flushed so the destroy request reaches the compositor even though nothing else may be
        // sent soon.
        connection_.flush();
    }
    frame_.reset(); // the buffer after the frame that writes into it
}

namespace {

// Wayland's formats name the bits of a little-endian word; QImage's name
// bytes in memory (the 8-bit ones) or bits of a word (the others).
QImage::Format imageFormat(std::uint32_t format)
{
    switch (format) {
    case WL_SHM_FORMAT_ARGB8888:
    case WL_SHM_FORMAT_XRGB8888:
        return QImage::Format_RGB32;
    case WL_SHM_FORMAT_ABGR8888:
    case WL_SHM_FORMAT_XBGR8888:
        return QImage::Format_RGBX8888;
    case WL_SHM_FORMAT_ARGB2101010:
    case WL_SHM_FORMAT_XRGB2101010:
        return QImage::Format_RGB30;
    case WL_SHM_FORMAT_ABGR2101010:
    case WL_SHM_FORMAT_XBGR2101010:
        return QImage::Format_BGR30;
    case WL_SHM_FORMAT_RGB888:
        return QImage::Format_BGR888;
    case WL_SHM_FORMAT_BGR888:
        return QImage::Format_RGB888;
    default:
        return QImage::Format_Invalid;
    }
}

} // namespace

// 0 marks an unsupported format, which onBuffer() refuses; the two 24-bit formats take 3 bytes a
// pixel and all others 4.
int screenFormatBytes(std::uint32_t format)
{
    const QImage::Format image = imageFormat(format);
    if (image == QImage::Format_Invalid)
        return 0;
    return image == QImage::Format_BGR888 || image == QImage::Format_RGB888 ? 3 : 4;
}

QImage screenImage(const uchar* pixels, int width, int height, int stride, std::uint32_t format, bool yInverted)
{
    const QImage::Format source = imageFormat(format);
    const int bytes = screenFormatBytes(format);
    // Applies the same checks as onBuffer(); the multiple-of-4 rule is only for 4-byte formats,
    // since a 3-byte row may have any stride.
    if (!pixels || source == QImage::Format_Invalid || width <= 0 || height <= 0
        || qint64(stride) < qint64(width) * bytes || (bytes == 4 && stride % 4 != 0))
        return {};
    // A deep copy: the pixels go with the frame (a conversion to the format
    // they already have would only share them).
    QImage image = QImage(pixels, width, height, stride, source).copy().convertToFormat(QImage::Format_RGB32);
    // The unused byte may hold anything (often 0), where this format wants
    // 0xff: drawn as it is, the picture would be clear.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] |= 0xff000000u;
    }
    // The compositor reports some frames bottom-up; flipping vertically restores top-down order.
    if (yInverted)
        image = image.mirrored(false, true);
    return image;
}

} // namespace platform
