#include "app/headlesscore.h"

#include "base/clock.h"
#include "config/localconfig.h"
#include "receiver/usbhid.h"

#include <QString>

HeadlessCore::HeadlessCore(UsbHid& hid, LocalConfig& config, const Clock& clock, std::FILE* out)
    : hid_(hid), config_(config), clock_(clock), out_(out)
{
}

void HeadlessCore::hidMessage(std::int64_t code, std::uint32_t wParam, std::uint32_t lParam)
{
    const QByteArray line = QStringLiteral("%1 %2 %3\n").arg(hidMessageName(code)).arg(wParam).arg(lParam).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), out_);
    std::fflush(out_);

    switch (code) {
    case HID_MSG_SCENE:
        if (wParam == 1)
            config_.setLastScene(lParam);
        break;
    case HID_MSG_ALARM:
        config_.setTimerEnable(false);
        config_.setTimerStart(0);
        break;
    case HID_MSG_POWER:
        if (wParam != 1) {
            hid_.quitBlackScreen();
            hid_.quitSelfMarkup();
        }
        break;
    case HID_MSG_TIMER:
        openTimer(wParam, lParam);
        break;
    default:
        break;
    }
}

// The remote's timer key, as the general settings apply it.
void HeadlessCore::openTimer(std::uint32_t action, std::uint32_t minutes)
{
    if (action == 1) {
        config_.setTimerEnable(true);
        config_.setTimerDuration(std::int64_t{minutes} * 60);
        config_.setTimerStart(clock_.secondsSinceEpoch());
    } else {
        config_.setTimerEnable(false);
    }
    loadAlarm();
}

void HeadlessCore::loadAlarm()
{
    bool enable = config_.timerEnable();
    const std::int64_t start = config_.timerStart();
    const std::int64_t seconds = config_.timerDuration();
    // A timer whose time has passed is switched off.
    if (start != 0 && start + seconds <= clock_.secondsSinceEpoch()) {
        config_.setTimerStart(0);
        config_.setTimerEnable(false);
        enable = false;
    }
    hid_.setAlarm(enable, start, static_cast<std::uint32_t>(std::max<std::int64_t>(seconds, 0)));
}
