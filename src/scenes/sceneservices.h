#pragma once

#include <QImage>
#include <QPointF>

#include <cstdint>
#include <functional>

class LocalConfig;
class QScreen;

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
    // The remote's pointer position in global logical coordinates (top-left origin).
    std::function<QPointF()> spotPosition;
    // Seconds left on the presentation timer; 0 when none runs.
    std::function<std::uint32_t()> remainingSeconds;
    // A picture of a screen's current content at its native pixel size.
    std::function<QImage(QScreen*)> captureScreen;
    // The picture that self markup draws over, or a null image for the live screen.
    std::function<QImage()> screenContent;
    AlarmSound* alarm = nullptr;
};
