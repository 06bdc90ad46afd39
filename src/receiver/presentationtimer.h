#pragma once

#include <cstdint>

class Clock;
class LocalConfig;
class UsbHid;

// The presentation timer as the settings hold it, and what the receiver is
// told of it: started or stopped by the remote's timer key or the general
// settings, switched off once its time has passed.
class PresentationTimer {
public:
    PresentationTimer(UsbHid& hid, LocalConfig& config, const Clock& clock);

    // Action 1 starts a timer of the given minutes; anything else stops it.
    void openTimer(std::uint32_t action, std::uint32_t minutes);
    // Tells the receiver what the settings hold.
    void loadAlarm();
    // Tells the receiver of a timer: a start of 0 is now; a timer whose time
    // has passed is switched off in the settings and sent as off.
    void setAlarm(bool enable, std::int64_t start, std::int64_t seconds);

private:
    UsbHid& hid_;
    LocalConfig& config_;
    const Clock& clock_;
};
