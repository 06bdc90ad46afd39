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
    // Tells the receiver what the settings hold, after switching off a timer
    // whose time has passed.
    void loadAlarm();

private:
    UsbHid& hid_;
    LocalConfig& config_;
    const Clock& clock_;
};
