#include "platform/wayland/layerpicture.h"

#include "platform/wayland/waylandconnection.h"
#include "platform/wayland/xpixels.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"


#include <wayland-client.h>

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {
namespace {

LayerPicture* pictureOf(void* data) { return static_cast<LayerPicture*>(data); }

void onConfigure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t, std::uint32_t)
{
    pictureOf(data)->configured(serial);
}
void onClosed(void* data, zwlr_layer_surface_v1*) { pictureOf(data)->closed(); }
const zwlr_layer_surface_v1_listener kLayerSurface{onConfigure, onClosed};

void onRelease(void* data, wl_buffer* buffer) { pictureOf(data)->released(buffer); }
const wl_buffer_listener kBuffer{onRelease};

void onFrame(void* data, wl_callback*, std::uint32_t) { pictureOf(data)->frameDone(); }
const wl_callback_listener kFrame{onFrame};

// One shown, one drawn: drawn at most once a frame, the shown one is given
// back in time; when it is not, the next picture waits for it.
constexpr std::size_t kMostBuffers = 2;
constexpr int kFrameTimeoutMs = 100;
// How long a withdrawn picture keeps its memory for the next showing.
constexpr int kKeepBuffersMs = 120 * 1000;
constexpr int kLargest = 16384;

} // namespace

LayerPicture::LayerPicture(WaylandConnection& connection, QWindow* window, Painter painter)
    : connection_(connection), window_(window), painter_(std::move(painter))
{
    frameTimeout_.setSingleShot(true);
    frameTimeout_.setInterval(kFrameTimeoutMs);
    connect(&frameTimeout_, &QTimer::timeout, this, &LayerPicture::frameDone);
    keepBuffers_.setSingleShot(true);
    keepBuffers_.setInterval(kKeepBuffersMs);
    connect(&keepBuffers_, &QTimer::timeout, this, [this] {
        if (surface_)
            return;
        dropBuffers();
        connection_.flush(); // the compositor lets go of its side now, not at the next event
    });
}

LayerPicture::~LayerPicture()
{
    destroySurface();
    dropBuffers();
    connection_.flush();
}

QRect LayerPicture::desktopRect() const
{
    const QRect geometry = window_->geometry();
    const QPointF topLeft = toXPixels(geometry.topLeft(), window_->screen());
    return {topLeft.toPoint(), (QSizeF(geometry.size()) * window_->devicePixelRatio()).toSize()};
}

bool LayerPicture::update(const QRegion& damage)
{
    if (broken_ || !window_ || !connection_.connected() || !connection_.layerShell() || !connection_.compositor()
        || !connection_.shm())
        return false;
    if (painting_) {
        // Said while a frame is painted (a view that moves the window):
        // taken in after it, into the state that frame leaves.
        QMetaObject::invokeMethod(this, [this, damage] { update(damage); }, Qt::QueuedConnection);
        return true;
    }
    const QRect rect = desktopRect();
    if (rect.isEmpty())
        return false;
    const QSize pixels = rect.size().boundedTo({kLargest, kLargest}).expandedTo({1, 1});
    if (placedAt_ != rect || pixels_ != pixels) {
        // Moved or resized: placed again, on the output it is on now, and
        // drawn whole.
        destroySurface();
        if (pixels_ != pixels)
            dropBuffers();
        pixels_ = pixels;
    }
    const qreal ratio = window_->devicePixelRatio();
    QRegion changed;
    for (const QRect& r : damage)
        changed += QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio).toAlignedRect();
    changed &= QRect(QPoint(), pixels_);
    newDamage_ += changed;
    for (Buffer& buffer : buffers_)
        buffer.stale += changed;
    if (!surface_ && !createSurface())
        return false;
    keepBuffers_.stop();
    drawWanted_ = true;
    if (configured_ && !frame_)
        scheduleDraw();
    return connection_.connected();
}

bool LayerPicture::createSurface()
{
    const QRect rect = desktopRect();
    QRect outputRect;
    wl_output* output = connection_.outputAt(rect, &outputRect);
    if (!output)
        return false;
    surface_ = wl_compositor_create_surface(connection_.compositor());
    // The pointer goes through to the window below, which handles it, but
    // for the moment it is being located.
    setInputRegion(catching_);
    layerSurface_ = zwlr_layer_shell_v1_get_layer_surface(connection_.layerShell(), surface_, output,
                                                          ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "presenter-overlay");
    zwlr_layer_surface_v1_set_anchor(layerSurface_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    zwlr_layer_surface_v1_set_size(layerSurface_, std::uint32_t(pixels_.width()), std::uint32_t(pixels_.height()));
    zwlr_layer_surface_v1_set_margin(layerSurface_, rect.y() - outputRect.y(), 0, 0, rect.x() - outputRect.x());
    // Over the panels too, not beside them.
    zwlr_layer_surface_v1_set_exclusive_zone(layerSurface_, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layerSurface_, 0);
    zwlr_layer_surface_v1_add_listener(layerSurface_, &kLayerSurface, this);
    wl_surface_commit(surface_);
    placedAt_ = rect;
    configured_ = false;
    // A new surface starts empty: it is drawn whole.
    newDamage_ = QRect(QPoint(), pixels_);
    return connection_.flush();
}

void LayerPicture::setInputRegion(bool whole)
{
    wl_region* region = wl_compositor_create_region(connection_.compositor());
    if (whole)
        wl_region_add(region, 0, 0, kLargest, kLargest); // cut to the surface
    wl_surface_set_input_region(surface_, region);
    wl_region_destroy(region);
}

void LayerPicture::catchPointer(bool on)
{
    catching_ = on;
    if (!surface_ || !connection_.connected())
        return;
    setInputRegion(on);
    wl_surface_commit(surface_);
    connection_.flush();
}

bool LayerPicture::settling() const
{
    return window_ && window_->isVisible() && !broken_ && !shown_ && connection_.connected();
}

std::optional<QPointF> LayerPicture::desktopPoint(const wl_surface* surface, QPointF local) const
{
    if (!surface || surface != surface_ || !window_)
        return std::nullopt;
    // The surface counts X pixels from where it was placed; Qt's points are
    // X pixels over the scale, from the screen's own X position.
    const QScreen* screen = window_->screen();
    const QPointF pixels = QPointF(placedAt_.topLeft()) + local;
    if (!screen)
        return pixels;
    const QPointF origin = screen->geometry().topLeft();
    return origin + (pixels - origin) / screen->devicePixelRatio();
}

void LayerPicture::configured(std::uint32_t serial)
{
    if (!layerSurface_)
        return;
    zwlr_layer_surface_v1_ack_configure(layerSurface_, serial);
    const bool first = !configured_;
    configured_ = true;
    if (first && drawWanted_ && !frame_)
        scheduleDraw();
    connection_.flush();
}

LayerPicture::Buffer* LayerPicture::freeBuffer()
{
    for (Buffer& buffer : buffers_)
        if (!buffer.busy)
            return &buffer;
    if (buffers_.size() >= kMostBuffers)
        return nullptr;
    const int stride = pixels_.width() * 4;
    const std::size_t size = std::size_t(stride) * std::size_t(pixels_.height());
    const int fd = memfd_create("presenter-overlay", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    void* pixels = MAP_FAILED;
    // Its pages made at once: one by one, as the first picture is painted,
    // they cost twice as long.
    if (ftruncate(fd, off_t(size)) == 0)
        pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    wl_shm_pool* pool = wl_shm_create_pool(connection_.shm(), fd, int(size));
    // Premultiplied ARGB in the machine's order, as a QImage holds it.
    wl_buffer* handle = wl_shm_pool_create_buffer(pool, 0, pixels_.width(), pixels_.height(), stride,
                                                  WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(handle, &kBuffer, this);
    Buffer buffer;
    buffer.buffer = handle;
    buffer.pixels = static_cast<uchar*>(pixels);
    buffer.size = size;
    // A new memory file reads as zeros: clear, and behind everywhere.
    buffer.image = QImage(buffer.pixels, pixels_.width(), pixels_.height(), stride, QImage::Format_ARGB32_Premultiplied);
    buffer.stale = QRect(QPoint(), pixels_);
    buffers_.push_back(std::move(buffer));
    return &buffers_.back();
}

void LayerPicture::scheduleDraw()
{
    // From the event loop: painting must not run inside a protocol
    // listener, nor inside the window's own painting that says what changed.
    if (drawQueued_)
        return;
    drawQueued_ = true;
    QMetaObject::invokeMethod(this, &LayerPicture::draw, Qt::QueuedConnection);
}

void LayerPicture::draw()
{
    drawQueued_ = false;
    if (!surface_ || !configured_ || !drawWanted_ || frame_ || !window_)
        return;
    const std::size_t count = buffers_.size();
    Buffer* buffer = freeBuffer();
    if (!buffer) {
        // All in the compositor's hands: again when one is released. But
        // none could be made: the next update says so.
        broken_ = buffers_.size() == count && count < kMostBuffers;
        return;
    }
    const qreal ratio = window_->devicePixelRatio();
    QRegion region;
    for (const QRect& r : buffer->stale)
        region += QRectF(QPointF(r.topLeft()) / ratio, QSizeF(r.size()) / ratio).toAlignedRect();
    const QRegion damage = newDamage_;
    buffer->stale = QRegion();
    newDamage_ = QRegion();
    drawWanted_ = false;
    buffer->image.setDevicePixelRatio(ratio);
    painting_ = true;
    painter_(buffer->image, region);
    painting_ = false;
    wl_surface_attach(surface_, buffer->buffer, 0, 0);
    for (const QRect& rect : damage)
        wl_surface_damage(surface_, rect.x(), rect.y(), rect.width(), rect.height()); // scale 1: buffer pixels
    frame_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frame_, &kFrame, this);
    wl_surface_commit(surface_);
    shown_ = true;
    buffer->busy = true;
    frameTimeout_.start();
    connection_.flush();
}

void LayerPicture::frameDone()
{
    frameTimeout_.stop();
    if (frame_)
        wl_callback_destroy(frame_);
    frame_ = nullptr;
    if (drawWanted_)
        scheduleDraw();
}

void LayerPicture::released(wl_buffer* handle)
{
    for (Buffer& buffer : buffers_)
        if (buffer.buffer == handle)
            buffer.busy = false;
    if (drawWanted_ && !frame_)
        scheduleDraw();
}

void LayerPicture::closed()
{
    // The compositor took the surface away (its output went): placed again
    // whole, where the window is now, since a still picture says nothing more.
    destroySurface();
    connection_.flush();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (window_ && window_->isVisible())
                update(QRect(QPoint(), window_->size()));
        },
        Qt::QueuedConnection);
}

void LayerPicture::withdraw()
{
    // The next picture is whole. Its memory stays a while: first written,
    // a screen's worth of new memory costs tens of milliseconds, which the
    // remote's next key, often soon, would wait for. One the compositor
    // still reads is used again once it gives it back.
    destroySurface();
    for (Buffer& buffer : buffers_)
        buffer.stale = QRect(QPoint(), pixels_);
    if (!buffers_.empty())
        keepBuffers_.start();
    connection_.flush();
}

void LayerPicture::destroySurface()
{
    frameTimeout_.stop();
    if (frame_)
        wl_callback_destroy(frame_);
    if (layerSurface_)
        zwlr_layer_surface_v1_destroy(layerSurface_);
    if (surface_)
        wl_surface_destroy(surface_);
    frame_ = nullptr;
    layerSurface_ = nullptr;
    surface_ = nullptr;
    configured_ = false;
    drawWanted_ = false;
    shown_ = false;
    placedAt_ = QRect();
}

void LayerPicture::dropBuffers()
{
    // A buffer the compositor still reads keeps its memory mapped on its
    // side; ours goes.
    for (Buffer& buffer : buffers_) {
        wl_buffer_destroy(buffer.buffer);
        munmap(buffer.pixels, buffer.size);
    }
    buffers_.clear();
}

} // namespace platform
