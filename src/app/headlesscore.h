#pragma once

#include "receiver/hidmessagerelay.h"
#include "receiver/presentationtimer.h"

#include <QObject>

#include <cstdio>

class LocalConfig;
class UsbHid;
class Clock;

// The application core without windows, for `--watch`: prints every event of
// the receiver link as one line ("HID_MSG_SCENE 1 3") and does what the
// application does for the receiver's sake (timer key and expiry, ending the
// black screen and self markup when the remote goes off). Nothing is drawn.
class HeadlessCore final : public QObject, private HidMessageSink {
    Q_OBJECT

public:
    HeadlessCore(UsbHid& hid, LocalConfig& config, const Clock& clock, std::FILE* out);

private:
    void hidMessage(std::int64_t code, std::uint32_t first, std::uint32_t second) override;

    UsbHid& hid_;
    LocalConfig& config_;
    PresentationTimer timer_;
    std::FILE* out_;
    HidMessageRelay relay_; // first to hear the link: a line is printed before it is acted on
};
