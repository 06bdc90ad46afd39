#pragma once

#include "platform/overlaypicture.h"

#include <QImage>
#include <QPointF>

#include <cstdint>
#include <functional>
#include <memory>

class LocalConfig;
class QScreen;
class QWindow;

// Starts and stops the looping end-of-timer alarm.
class AlarmSound {
public:
    virtual ~AlarmSound() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// What the overlays read from the rest of the application. Injected, so that
// the views draw in tests without a receiver, a real screen or a sound card.
struct SceneServices {
    LocalConfig* config = nullptr;
    // Seconds left on the presentation timer; 0 when none runs.
    std::function<std::uint32_t()> remainingSeconds;
    // Asks for a picture of a screen's current content at its native pixel
    // size; the answer (a null image when refused) may come later.
    std::function<void(QScreen*, std::function<void(QImage)>)> captureScreen;
    // The picture that self markup draws over, or a null image for the live screen.
    std::function<QImage()> screenContent;
    // A picture above every window and panel for an overlay window, where
    // the window system has such a layer; unset or null: the window is seen.
    std::function<std::unique_ptr<platform::OverlayPicture>(QWindow*, platform::OverlayPicture::Painter)> overlayPicture;
    AlarmSound* alarm = nullptr;
};
