#pragma once

#include <QImage>
#include <QRegion>

#include <functional>

namespace platform {

// What an overlay window shows, put on the window system's topmost layer,
// above every window and panel, where a window of a program cannot go. The
// window stays where it is, drawn clear, and keeps the pointer: the picture
// lets the pointer through to it. Everything runs on the main thread.
class OverlayPicture {
public:
    // Paints the window's content over a region (in the window's logical
    // coordinates) of an image of the window's size in device pixels, with
    // the window's device pixel ratio; the rest of the image holds an
    // earlier frame and is to be left alone.
    using Painter = std::function<void(QImage& target, const QRegion& region)>;

    virtual ~OverlayPicture() = default;

    // Says what changed (logical coordinates). The picture asks its painter
    // for it, and for whatever else its next buffer lacks, once the window
    // system is ready for a frame: at most once a frame, later from the
    // event loop. False when it cannot be shown: the window is then to be
    // drawn itself.
    virtual bool update(const QRegion& damage) = 0;
    // Takes the picture off the screen until the next update(), which
    // starts from a clear picture.
    virtual void withdraw() = 0;
};

} // namespace platform
