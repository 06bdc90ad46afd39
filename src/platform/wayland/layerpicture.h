#pragma once

#include "platform/overlaypicture.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWindow>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct wl_buffer;
struct wl_callback;
struct wl_surface;
struct zwlr_layer_surface_v1;

namespace platform {

class WaylandConnection;

// An overlay window's picture on the layer shell's overlay layer, above
// panels: one surface on the output under the window, anchored where the
// window lies, clear to the pointer. Painted straight into shared-memory
// buffers, each only where it is behind, at most once a frame.
class LayerPicture final : public QObject, public OverlayPicture {
    Q_OBJECT

public:
    LayerPicture(WaylandConnection& connection, QWindow* window, Painter painter);
    ~LayerPicture() override;

    bool update(const QRegion& damage) override;
    void withdraw() override;

    // For a moment the pointer stops here instead of going through, so
    // that the compositor says where it is (see PointerCatch).
    void catchPointer(bool on);
    // Whether its window shows but the picture is not yet on the screen.
    bool settling() const;
    // Where a point of this picture's surface lies on Qt's desktop; none
    // for another surface.
    std::optional<QPointF> desktopPoint(const wl_surface* surface, QPointF local) const;

    // Called by the protocol listeners.
    void configured(std::uint32_t serial);
    void closed();
    void released(wl_buffer* buffer);
    void frameDone();

private:
    struct Buffer {
        wl_buffer* buffer = nullptr;
        uchar* pixels = nullptr;
        std::size_t size = 0;
        QImage image;  // over pixels
        QRegion stale; // device pixels that changed since this buffer was drawn
        bool busy = false;
    };
    bool createSurface();
    void setInputRegion(bool whole);
    void destroySurface();
    void scheduleDraw();
    void draw();
    Buffer* freeBuffer();
    void dropBuffers();
    QRect desktopRect() const;

    WaylandConnection& connection_;
    QPointer<QWindow> window_;
    Painter painter_;
    QSize pixels_; // the buffers' size
    std::vector<Buffer> buffers_;
    QRegion newDamage_; // device pixels changed since the last commit
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layerSurface_ = nullptr;
    wl_callback* frame_ = nullptr;
    QRect placedAt_;
    bool configured_ = false;
    bool drawWanted_ = false;
    bool drawQueued_ = false;
    bool painting_ = false;
    bool broken_ = false; // no memory for a buffer: the window is to draw itself
    bool catching_ = false; // the pointer stops here for the moment
    bool shown_ = false;    // a picture was given to the compositor for this surface
    // A hidden output sends no frames: the next picture goes anyway.
    QTimer frameTimeout_;
    QTimer keepBuffers_; // while withdrawn
};

} // namespace platform
