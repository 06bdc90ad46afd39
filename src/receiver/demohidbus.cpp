#include "receiver/demohidbus.h"

#include "receiver/usbhid.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kHeartbeatMs = 400;
constexpr int kFrameMs = 16; // a remote sends its motion at about 60 reports a second

// Bits of the host's status report.
constexpr std::uint8_t kKeyDirty = 0x10;
constexpr std::uint8_t kIdentityWanted = 0x20;
constexpr std::uint8_t kKeysWanted = 0x40;

} // namespace

DemoHidBus::DemoHidBus(double speed, QObject* parent) : HidBus(parent), speed_(std::clamp(speed, 1.0, 1000.0))
{
    heartbeat_.setInterval(kHeartbeatMs);
    connect(&heartbeat_, &QTimer::timeout, this, &DemoHidBus::heartbeat);
    script_.setSingleShot(true);
    connect(&script_, &QTimer::timeout, this, &DemoHidBus::nextStep);
    buildScript();
}

bool DemoHidBus::start()
{
    emit attached({QLatin1String(kDeviceId), UsbHid::kVendorId, UsbHid::kProductIds[0], UsbHid::kUsagePage,
                   UsbHid::kUsage, 20, 8, {}});
    return true;
}

bool DemoHidBus::open(const QString& id, QString* reason)
{
    if (id != QLatin1String(kDeviceId)) {
        *reason = QStringLiteral("no such device");
        return false;
    }
    open_ = true;
    heartbeat_.start();
    next_ = 0;
    if (!held_)
        startStep();
    return true;
}

void DemoHidBus::beginOpening()
{
    if (!held_)
        return;
    held_ = false;
    if (open_ && next_ == 0 && !script_.isActive())
        startStep();
}

void DemoHidBus::close(const QString&)
{
    open_ = false;
    heartbeat_.stop();
    script_.stop();
}

QByteArray DemoHidBus::scramble(std::array<std::uint8_t, 8> plain, std::uint8_t key)
{
    std::array<std::uint8_t, 9> b{};
    std::copy(plain.begin(), plain.end(), b.begin());
    b[3] = key;
    std::uint8_t sum = 0;
    for (int i = 0; i < 8; ++i)
        sum = static_cast<std::uint8_t>(sum + b[i]);
    b[8] = sum;
    QByteArray wire(20, '\0');
    for (int i = 0; i < 9; ++i)
        wire[i] = static_cast<char>(b[i] ^ key);
    // The receiver sends the key as the complement of its nibble swap.
    wire[3] = static_cast<char>(~static_cast<std::uint8_t>((key << 4) | (key >> 4)));
    return wire;
}

void DemoHidBus::report(std::array<std::uint8_t, 8> plain)
{
    if (!open_)
        return;
    key_ = static_cast<std::uint8_t>(key_ * 5 + 17); // a receiver varies its key
    emit inputReport(QLatin1String(kDeviceId), scramble(plain, key_));
}

void DemoHidBus::heartbeat() { report({0xA5, 0, 8, 0, 0, 0, 0, 0}); }

// Answers the host as a receiver does: identity first, then the remote's
// keys, then a request for the host's key assignment.
bool DemoHidBus::sendOutputReport(const QString& id, const QByteArray& data)
{
    if (!open_ || id != QLatin1String(kDeviceId) || data.size() < 8)
        return false;
    const auto key = static_cast<std::uint8_t>(~static_cast<std::uint8_t>(data[6]));
    const auto byte = [&](int i) { return static_cast<std::uint8_t>(static_cast<std::uint8_t>(data[i]) ^ key); };
    if (byte(0) != 0x5A)
        return true;
    const std::uint8_t flags = byte(1);
    // Deliver the answers after the host's call returns, as a device would.
    QTimer::singleShot(0, this, [this, flags] {
        if (flags & kIdentityWanted)
            report({0xA3, 0x60, 5, 0, kIdentity & 0xFF, (kIdentity >> 8) & 0xFF, (kIdentity >> 16) & 0xFF,
                    (kIdentity >> 24) & 0xFF}); // firmware 0x60, product type 5
        else if (flags & kKeysWanted)
            report({0xA8, 0x01 | (0x02 << 2), 0, 0, 8, 6, 233, 0});
        else if (flags & kKeyDirty)
            report({0xA7, 0, 0, 0, 0, 0, 0, 0});
    });
    return true;
}

void DemoHidBus::circle(int frames, double radius)
{
    for (int i = 0; i < frames; ++i) {
        steps_.append({kFrameMs, [this, radius, frames] {
                           // The derivative of a circle: a step along its tangent.
                           const double angle = 2 * std::numbers::pi * frame_ / frames;
                           const double step = 2 * std::numbers::pi * radius / frames;
                           const auto dx = static_cast<std::int8_t>(std::lround(-std::sin(angle) * step));
                           const auto dy = static_cast<std::int8_t>(std::lround(std::cos(angle) * step));
                           ++frame_;
                           report({0xA1, 1, 0, 0, static_cast<std::uint8_t>(dx), static_cast<std::uint8_t>(dy), 0, 0});
                       }});
    }
}

void DemoHidBus::buildScript()
{
    const auto press = [this](std::array<std::uint8_t, 8> plain, int afterMs) {
        steps_.append({afterMs, [this, plain] { report(plain); }});
    };
    const auto cueAfter = [this](Cue what, int afterMs) { steps_.append({afterMs, [this, what] { emit cue(what); }}); };
    const auto resetCircle = [this] { steps_.append({0, [this] { frame_ = 0; }}); };
    const std::array<std::uint8_t, 8> release{0xA1, 0, 0, 0, 0, 0, 0, 0};
    const std::array<std::uint8_t, 8> modeKey{0xA1, 3, 0, 0, 0, 0, 0, 0};

    // Time to see the settings window before the effects take the screen.
    steps_.append({kOpeningMs, [] {}});
    // Spotlight: hold the scene key and circle; zoom in on the way and out
    // again, so that every round leaves the spotlight's size as it found it.
    resetCircle();
    circle(120, 300);
    press({0xA1, 1 | 0x08, 0, 0, 0, 0, 0, 0}, kFrameMs);
    circle(120, 300);
    press({0xA1, 1 | 0x10, 0, 0, 0, 0, 0, 0}, kFrameMs);
    circle(120, 300);
    press(release, kFrameMs);
    // Magnifier, then the laser: the mode key moves on to the next scene.
    press(modeKey, 1500);
    resetCircle();
    circle(180, 200);
    press(release, kFrameMs);
    press(modeKey, 1500);
    resetCircle();
    circle(180, 250);
    press(release, kFrameMs);
    press(modeKey, 200); // back to the spotlight for the next round
    // A five-minute presentation timer counting down on the black screen,
    // then the remote's black-screen key: the QR code of the shared address.
    // The script ends each black screen only if the presenter has not.
    press({0xAC, 1, 5, 0, 0, 0, 0, 0}, 1500);
    cueAfter(Cue::ScreenTimer, 500);
    cueAfter(Cue::EndBlackScreen, 5000);
    press({0xA6, 1, 0, 0, 0, 0, 0, 0}, 1500);
    cueAfter(Cue::EndBlackScreen, 5000);
    press({0xAC, 0, 0, 0, 0, 0, 0, 0}, 500);
    cueAfter(Cue::RoundDone, 1500);
}

void DemoHidBus::startStep() { script_.start(static_cast<int>(steps_[next_].afterMs / speed_)); }

void DemoHidBus::nextStep()
{
    if (!open_ || steps_.isEmpty())
        return;
    const qsizetype current = next_;
    next_ = (next_ + 1) % steps_.size();
    steps_[current].action();
    // A cue's receiver may have closed the bus.
    if (open_)
        startStep();
}
