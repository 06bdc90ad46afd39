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
    // The receiver's status report carries the remaining minutes in one byte.
    static constexpr std::uint32_t kMaximumMinutes = 255;
    static constexpr std::int64_t kMaximumSeconds = std::int64_t{kMaximumMinutes} * 60;

    PresentationTimer(UsbHid& hid, LocalConfig& config, const Clock& clock);

    // Action 1 starts a timer of the given minutes (at most kMaximumMinutes);
    // anything else stops it.
    void openTimer(std::uint32_t action, std::uint32_t minutes);
    // The receiver link says the time is up: the settings hold no timer.
    void expired();
    // Tells the receiver what the settings hold.
    void loadAlarm();
    // Tells the receiver of a timer: a start of 0 is now; a timer whose time
    // has passed is switched off in the settings and sent as off; a longer
    // length than kMaximumSeconds is sent as that.
    void setAlarm(bool enable, std::int64_t start, std::int64_t seconds);

private:
    UsbHid& hid_;
    LocalConfig& config_;
    const Clock& clock_;
};
