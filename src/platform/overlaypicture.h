#pragma once

#include <QImage>
#include <QRegion>

namespace platform {

// What an overlay window shows, put on the window system's topmost layer,
// above every window and panel, where a window of a program cannot go. The
// window stays where it is, drawn clear, and keeps the pointer: the picture
// lets the pointer through to it. Everything runs on the main thread.
class OverlayPicture {
public:
    virtual ~OverlayPicture() = default;

    // Where the window's content is painted: the window's size in device
    // pixels, premultiplied, with the window's device pixel ratio. Kept
    // between frames, so that only what changed is painted again.
    virtual QImage& canvas() = 0;
    // Shows what the canvas holds now; damage, in the canvas' logical
    // coordinates, says what changed since the last call.
    // False when it cannot be shown: the window is then to be drawn itself.
    virtual bool present(const QRegion& damage) = 0;
    // Takes the picture off the screen until the next present(), which
    // starts from a new, clear canvas.
    virtual void withdraw() = 0;
};

} // namespace platform
