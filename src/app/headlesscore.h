#pragma once

#include "receiver/hidmessage.h"
#include "receiver/presentationtimer.h"

#include <cstdio>

class LocalConfig;
class UsbHid;
class Clock;

// The application core without windows, for `--watch`: prints every receiver
// message as one line ("HID_MSG_SCENE 1 3") and does what the application
// does for the receiver's sake (timer key and expiry, ending the black screen
// and self markup when the remote goes off). Nothing is drawn.
class HeadlessCore final : public HidMessageSink {
public:
    HeadlessCore(UsbHid& hid, LocalConfig& config, const Clock& clock, std::FILE* out);

    void hidMessage(std::int64_t code, std::uint32_t wParam, std::uint32_t lParam) override;

private:
    UsbHid& hid_;
    LocalConfig& config_;
    PresentationTimer timer_;
    std::FILE* out_;
};
