/*
 * Connects the receiver link's signals to the actions a windowless run still needs, and prints
 * each relayed message as a line of text. The relay calls hidMessage for every link event. The
 * connections store the last scene, drive the presentation timer, and end the black screen and
 * self markup when the remote powers off.
 */
#include "app/headlesscore.h"

#include "config/localconfig.h"
#include "receiver/usbhid.h"

#include <QString>

HeadlessCore::HeadlessCore(UsbHid& hid, LocalConfig& config, const Clock& clock, std::FILE* out)
    : hid_(hid), config_(config), timer_(hid, config, clock), out_(out), relay_(hid, *this)
{
    connect(&hid, &UsbHid::sceneOpened, this, [this](int scene) { config_.setLastScene(scene); });
    connect(&hid, &UsbHid::timerExpired, this, [this] { timer_.expired(); });
    connect(&hid, &UsbHid::remotePowered, this, [this](bool on) {
        if (!on) {
            hid_.quitBlackScreen();
            hid_.quitSelfMarkup();
        }
    });
    connect(&hid, &UsbHid::timerKey, this, [this](int action, int minutes) {
        timer_.openTimer(static_cast<std::uint32_t>(action), static_cast<std::uint32_t>(minutes));
    });
}

void HeadlessCore::hidMessage(std::int64_t code, std::uint32_t first, std::uint32_t second)
{
    // For example, a scene message with 1 and 3 becomes "HID_MSG_SCENE 1 3" plus a newline,
    // encoded in UTF-8.
    const QByteArray line = QStringLiteral("%1 %2 %3\n").arg(hidMessageName(code)).arg(first).arg(second).toUtf8();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), out_);
    // Flushed after each line so that a reader on a pipe sees every event at once, not when the
    // buffer fills.
    std::fflush(out_);
}
