/*
 * Keeps the presentation timer in LocalConfig and forwards it to UsbHid. openTimer and expired
 * change the settings, and loadAlarm, which openTimer calls, sends them on through setAlarm.
 */
#include "receiver/presentationtimer.h"

#include "base/clock.h"
#include "config/localconfig.h"
#include "receiver/usbhid.h"

#include <algorithm>
#include <cstdint>

PresentationTimer::PresentationTimer(UsbHid& hid, LocalConfig& config, const Clock& clock)
    : hid_(hid), config_(config), clock_(clock)
{
}

void PresentationTimer::openTimer(std::uint32_t action, std::uint32_t minutes)
{
    if (action == 1) {
        config_.setTimerEnable(true);
        // A request for 300 minutes stores 255*60 = 15300 seconds.
        config_.setTimerDuration(std::int64_t{std::min(minutes, kMaximumMinutes)} * 60);
        config_.setTimerStart(clock_.secondsSinceEpoch());
    } else {
        config_.setTimerEnable(false);
    }
    loadAlarm();
}

void PresentationTimer::expired()
{
    config_.setTimerEnable(false);
    config_.setTimerStart(0);
}

void PresentationTimer::loadAlarm() { setAlarm(config_.timerEnable(), config_.timerStart(), config_.timerDuration()); }

void PresentationTimer::setAlarm(bool enable, std::int64_t start, std::int64_t seconds)
{
    const std::int64_t now = clock_.secondsSinceEpoch();
    if (start == 0) {
        start = now;
    } else if (start + seconds <= now) {
        config_.setTimerStart(0);
        config_.setTimerEnable(false);
        enable = false;
    }
    hid_.setAlarm(enable, start, static_cast<std::uint32_t>(std::clamp<std::int64_t>(seconds, 0, kMaximumSeconds)));
}
