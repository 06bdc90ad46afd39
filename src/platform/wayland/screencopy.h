#pragma once

#include <QImage>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

struct zwlr_screencopy_frame_v1;

namespace platform {

class WaylandConnection;

// One picture of what an output shows, every program's windows included, as
// the compositor composes it (zwlr_screencopy_manager_v1). Asked at once;
// the compositor's answer arrives with the connection's other events, so
// nothing waits. `taken` is called once: with the picture, or with a null
// image when the compositor refuses or is later than timeoutMs; never once
// the object is gone.
class ScreenCopy final : public QObject {
    Q_OBJECT

public:
    using Taken = std::function<void(const QImage& picture)>;

    // Of the output that shows most of desktopGeometry; of only a part of
    // it when `part` (in the output's own coordinates) is not empty.
    ScreenCopy(WaylandConnection& connection, const QRect& desktopGeometry, int timeoutMs, Taken taken,
               QObject* parent = nullptr, const QRect& part = {});
    ~ScreenCopy() override;

    struct Frame; // the compositor's frame and our buffer for it

private:
    void finish(const QImage& picture);
    void release();

    WaylandConnection& connection_;
    Taken taken_;
    std::unique_ptr<Frame> frame_;
    zwlr_screencopy_frame_v1* handle_ = nullptr;
    QTimer deadline_;
};

// Bytes a pixel of a shared-memory format that screenImage reads (8 and 10
// bits a channel, of either order, and packed 24-bit); 0 for any other.
int screenFormatBytes(std::uint32_t format);
// A copied screen as an opaque picture (Format_RGB32): whatever the unused
// or alpha bits hold, a screen hides what is drawn under it. A null image
// for a format screenFormatBytes does not know.
QImage screenImage(const uchar* pixels, int width, int height, int stride, std::uint32_t format, bool yInverted);

} // namespace platform
