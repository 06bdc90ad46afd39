#include "app/headlesscore.h"

#include "config/localconfig.h"
#include "receiver/usbhid.h"

#include <QString>

HeadlessCore::HeadlessCore(UsbHid& hid, LocalConfig& config, const Clock& clock, std::FILE* out)
    : hid_(hid), config_(config), timer_(hid, config, clock), out_(out)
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
        timer_.openTimer(wParam, lParam);
        break;
    default:
        break;
    }
}
