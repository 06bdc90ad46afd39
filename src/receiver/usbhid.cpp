/*
 * Drives one HID receiver and the remote behind it. The code watches the bus for a matching device
 * and opens it. Each input report is unscrambled and checksummed, then dispatched by its first
 * byte to a reply handler; the handler updates State and emits signals. The link answers with
 * scrambled output reports that carry the host's status and key settings. Bus events reach it
 * through connections made in the constructor, but nothing happens until start(), normally reached
 * through the first open(). A poll timer runs only while the remote is on or an alarm runs; it
 * notices a silent remote and an expired alarm.
 */
#include "receiver/usbhid.h"

#include "base/clock.h"
#include "config/localconfig.h"
#include "diag/logwrite.h"
#include "platform/systemhidbus.h"
#include "receiver/keyassignment.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Holds a bus handed to useBus() until instance() builds the link and takes it.
std::unique_ptr<platform::HidBus>& pendingBus()
{
    // Function-local, so it exists before any static UsbHid is built.
    static std::unique_ptr<platform::HidBus> bus;
    return bus;
}

// Returns bit n of a byte as 0 or 1, for example bit(0x18, 3) == 1.
constexpr std::uint8_t bit(std::uint8_t byte, int n) { return (byte >> n) & 1; }

} // namespace

UsbHid& UsbHid::instance()
{
    // The lambda runs once, on the first call, so a bus given to useBus() only counts when it is
    // given before that call.
    static UsbHid* link = [] {
        // Moving out leaves pendingBus() empty; the link owns the bus from here on.
        std::unique_ptr<platform::HidBus> bus = std::move(pendingBus());
        if (!bus)
            bus = platform::createSystemHidBus();
        // Started by open(), once the application listens: a receiver that is
        // already plugged in is announced like one plugged in later.
        return new UsbHid(std::move(bus), LocalConfig::instance(), Clock::system());
    }();
    return *link;
}

void UsbHid::useBus(std::unique_ptr<platform::HidBus> bus) { pendingBus() = std::move(bus); }

// Only wiring happens here: the timer and the bus stay idle until start().
UsbHid::UsbHid(std::unique_ptr<platform::HidBus> bus, LocalConfig& config, const Clock& clock, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), config_(config), clock_(clock)
{
    const std::int64_t last = config_.lastScene();
    // A stored scene of 0 means none was saved, so scene 1 is used.
    state_.scene = last == 0 ? 1 : last;
    state_.speed = static_cast<std::uint8_t>(config_.speedLevel());
    spot_.spotInit();

    timer_.setInterval(kPollIntervalMs);
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &UsbHid::onTimer);
    // Attach, removal and report events from the bus are handled on this object's thread through
    // these connections.
    connect(bus_.get(), &platform::HidBus::attached, this, &UsbHid::hidDeviceMatching);
    connect(bus_.get(), &platform::HidBus::removed, this, &UsbHid::hidDeviceRemoval);
    connect(bus_.get(), &platform::HidBus::inputReport, this, &UsbHid::hidInputReport);
}

UsbHid::~UsbHid() { close(); }

bool UsbHid::matches(const platform::HidDeviceInfo& device)
{
    return device.vendorId == kVendorId
        && std::find(std::begin(kProductIds), std::end(kProductIds), device.productId) != std::end(kProductIds)
        && device.hasUsage(kUsagePage, kUsage);
}

// Whole seconds from the injected clock; used for the alarm and as the scrambling key of output
// reports.
std::int64_t UsbHid::now() const { return clock_.secondsSinceEpoch(); }

// Device life.

bool UsbHid::start()
{
    // On failure started_ stays false, so the next open() tries start() again.
    if (!bus_->start()) {
        logWrite("创建IO管理器失败!");
        return false;
    }
    started_ = true;
    // Needs started_ already set, or the timer would stay off.
    updatePollTimer();
    spot_.spotInit();
    return true;
}

// The tick only matters while the remote is on (silence) or a timer runs;
// otherwise it would wake the process ten times a second for nothing.
void UsbHid::updatePollTimer()
{
    const bool needed = started_ && (state_.deviceOpen || state_.isAlarmOpen);
    if (needed && !timer_.isActive())
        timer_.start();
    else if (!needed && timer_.isActive())
        timer_.stop();
}

void UsbHid::open()
{
    // The first call only starts the bus; a receiver already present arrives through the attached
    // signal instead.
    if (!started_) {
        start();
        return;
    }
    // Later calls resend the status reply with the pending flags, but only while a receiver is
    // open.
    if (!deviceRef_.isEmpty())
        requestStatus(state_.identityWanted, state_.keysToSend, state_.remoteKeysWanted);
}

void UsbHid::close()
{
    // Only the bus handle is released: setDeviceRef() is not called, so no receiverPlugged(false)
    // is emitted and state_ keeps its values.
    if (deviceRef_.isEmpty())
        return;
    bus_->close(deviceRef_);
    deviceRef_.clear();
}

void UsbHid::hidDeviceMatching(const platform::HidDeviceInfo& device)
{
    // One receiver at a time: a second matching device is ignored while one is open.
    if (!matches(device) || !deviceRef_.isEmpty())
        return;
    QString reason;
    if (!bus_->open(device.id, &reason)) {
        // A refused device is logged once until it opens or is removed; receiverUnavailable is
        // still emitted on every attempt.
        if (!refusedDevices_.contains(device.id)) {
            refusedDevices_.insert(device.id);
            logWrite("接收器无法打开: %@ (%@)", device.id, reason);
        }
        emit receiverUnavailable(device, reason);
        return;
    }
    // A later success clears the entry, so a failure after it would be logged again.
    refusedDevices_.remove(device.id);
    setDeviceRef(device);
}

void UsbHid::hidDeviceRemoval(const QString& id)
{
    // Dropped for any removed id, so the same device plugged in again is logged again if refused.
    refusedDevices_.remove(id);
    if (id.isEmpty() || id != deviceRef_)
        return;
    // State is reset and signals emitted before the handle is closed.
    setDeviceRef(std::nullopt);
    bus_->close(id);
}

void UsbHid::setDeviceRef(const std::optional<platform::HidDeviceInfo>& device)
{
    // Plugged: the report sizes and the per-plug flags are reset, and identity is requested again.
    if (device && deviceRef_.isEmpty()) {
        logWrite("接收器插入");
        state_.deviceInserted = true;
        // A negative declared size becomes 0, which later means no output is sent and the full
        // input buffer is used.
        state_.maxInputLength = static_cast<std::uint32_t>(std::max(device->maxInputReportSize, 0));
        state_.maxOutputLength = static_cast<std::uint32_t>(std::max(device->maxOutputReportSize, 0));
        state_.blackScreen = state_.sceneOpen = state_.laserKeyDoubleClicks = state_.selfMarkup = false;
        state_.identityWanted = true;
        emit receiverPlugged(true);
        // Set after the emit, so slots of receiverPlugged(true) still see an empty device ref.
        deviceRef_ = device->id;
    } else if (!device && !deviceRef_.isEmpty()) {
        // A powered remote is reported off before the receiver is reported gone.
        if (state_.deviceOpen) {
            state_.deviceOpen = false;
            logWrite("设备电源关闭");
            emit remotePowered(false);
        }
        state_.deviceInserted = false;
        state_.maxInputLength = state_.maxOutputLength = 0;
        state_.blackScreen = state_.sceneOpen = state_.selfMarkup = false;
        state_.identityWanted = true;
        logWrite("接收器拔出");
        emit receiverPlugged(false);
        deviceRef_.clear();
        // With deviceOpen now false the poll timer stops unless an alarm runs.
        updatePollTimer();
    } else {
        // Covers a device given while one is already open (its id replaces the old one with no
        // reset) and nullopt with no device (nothing changes).
        deviceRef_ = device ? device->id : QString();
    }
}

void UsbHid::hidInputReport(const QString& id, const QByteArray& data)
{
    // Reports from other devices, or arriving with no receiver open, are dropped.
    if (id != deviceRef_ || deviceRef_.isEmpty())
        return;
    // The buffer registered with the receiver is never longer than our own,
    // whatever size the receiver declares.
    std::size_t registered = state_.maxInputLength;
    // For example, a declared size of 0 or 64 gives 20, the buffer size, and a declared size of 9
    // gives 9.
    if (registered == 0 || registered > InputReport.size())
        registered = InputReport.size();
    // A shorter report copies only its own bytes; reportInput() then rejects anything under
    // kReportSize.
    const std::size_t length = std::min(static_cast<std::size_t>(data.size()), registered);
    std::memcpy(InputReport.data(), data.constData(), length);
    reportInput(InputReport.data(), length);
}

void UsbHid::onTimer()
{
    // Saturates instead of wrapping back to 0, which would look like fresh input.
    if (state_.ticksWithoutInput < UINT32_MAX)
        ++state_.ticksWithoutInput;
    // 40 ticks of 100 ms, about 4 s without any report, count as the remote switched off.
    if (state_.ticksWithoutInput >= kSilentTicks && state_.deviceOpen) {
        state_.deviceOpen = state_.blackScreen = state_.sceneOpen = state_.laserKeyDoubleClicks = false;
        // The signal is skipped when the receiver is already unplugged, since setDeviceRef()
        // reported the power off then.
        if (state_.deviceInserted) {
            logWrite("设备电源关闭");
            emit remotePowered(false);
        }
    }

    if (state_.isAlarmOpen) {
        // For example, a start of 1000 with an interval of 300 fires on the first tick at or after
        // 1300.
        if (state_.alarmInterval != 0 && now() >= state_.alarmStartTime + state_.alarmInterval) {
            // Emitted before the alarm fields are cleared.
            emit timerExpired();
            state_.isAlarmOpen = false;
            state_.isAlarmOvertime = true;
            state_.alarmRestTime = 0;
            state_.alarmInterval = 0;
            state_.alarmStartTime = 0;
        }
    } else {
        state_.alarmRestTime = 0;
    }
    // May stop the timer now that the remote or the alarm has ended.
    updatePollTimer();
}

// Input reports.

bool UsbHid::inputReportParse(std::uint8_t* report, std::size_t length)
{
    // Works in place: on return report[3] holds the key and the other bytes are unscrambled, even
    // when the checksum fails.
    if (length < kReportSize)
        return false;
    const std::uint8_t inverted = static_cast<std::uint8_t>(~report[3]);
    // The key is the inverted byte 3 with its nibbles swapped; for example 0x12 becomes 0xED, then
    // 0xDE.
    const std::uint8_t key = static_cast<std::uint8_t>((inverted << 4) | (inverted >> 4));
    report[3] = key;
    // Byte 3 is left as the key, so it counts in the checksum below.
    for (std::size_t i : {0, 1, 2, 4, 5, 6, 7, 8})
        report[i] ^= key;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 8; ++i)
        sum = static_cast<std::uint8_t>(sum + report[i]);
    // Valid when the low byte of the sum of bytes 0 to 7 equals byte 8.
    return sum == report[8];
}

void UsbHid::reportInput(const std::uint8_t* report, std::size_t length)
{
    if (deviceRef_.isEmpty() || length < kReportSize)
        return;
    // A local copy, because parsing overwrites the bytes it is given.
    std::array<std::uint8_t, kReportSize> r;
    std::memcpy(r.data(), report, kReportSize);
    if (!inputReportParse(r.data(), r.size()))
        return;

    // The first byte, once unscrambled, picks the handler; unknown values are only logged.
    switch (r[0]) {
    case 0xA1:
        replyScene(r.data());
        break;
    case 0xA3:
        logWrite("USB设备ID接收成功");
        replyIdInfo(r.data());
        break;
    case 0xA5:
        replyStatus(r.data());
        break;
    case 0xA6:
        logWrite("黑屏命令");
        replyBlack(r.data());
        break;
    case 0xA7:
        logWrite("USB查询键值信息");
        replyKeyValue(r.data());
        break;
    case 0xA8:
        logWrite("USB自定义按键接收成功");
        replyRemoteKeys(r.data());
        break;
    case 0xAA:
        logWrite("全时标注命令");
        replySelfMarkup(r.data());
        break;
    case 0xAC:
        logWrite("开关定时器");
        replyOpenTimer(r.data());
        break;
    default:
        logWrite("无法识别到命令：0x%02X", r[0]);
        break;
    }
}

void UsbHid::replyScene(const std::uint8_t* r)
{
    // The low three bits of byte 1 give the key state that the branches below test against 3 and
    // 1.
    const std::uint8_t keys = r[1] & 0x07;
    // Any scene report counts as input for the silence check in onTimer().
    state_.ticksWithoutInput = 0;

    // Key value 3 moves to the next scene, unless the laser key is in click mode or the model has
    // only the laser.
    if (keys == 3 && !state_.laserKeyDoubleClicks && !isOnlyDotVersion()) {
        const std::int64_t e = config_.enabledScenes();
        std::int64_t& scene = state_.scene;
        // Bits 0, 1 and 2 of e enable scenes 1, 2 and 3; the order is 1, 2, 3, 1 and disabled
        // scenes are skipped. For example, with e = 5 scene 1 goes to 3 and scene 3 goes to 1.
        // With no other scene enabled the scene stays.
        if (scene == 1)
            scene = (e & 2) ? 2 : (e & 4) ? 3 : scene;
        else if (scene == 2)
            scene = (e & 4) ? 3 : (e & 1) ? 1 : scene;
        else
            scene = (e & 1) ? 1 : (e & 2) ? 2 : scene;
        logWrite("场景切换到%d", scene);
    }

    if (keys == 1) {
        const std::uint8_t selected = r[2] & 0x07;
        // Choosing the current scene again, or 0, changes nothing.
        if (selected != 0 && selected != state_.scene) {
            state_.scene = selected;
            state_.sceneOpen = false;
            emit sceneClosed(SceneEnd::Reselected);
        }
    }

    // Zoom in wins when both bits are set.
    const bool zoomIn = bit(r[1], 3);
    const bool zoomOut = bit(r[1], 4);
    // A zoom bit or key value 1 keeps the scene held and goes on below; any other report releases
    // it.
    if (zoomIn || zoomOut) {
        if (zoomIn)
            logWrite("光圈放大");
        else
            logWrite("光圈缩小");
        emit zoomStepped(zoomIn ? 1 : -1);
    } else if (keys != 1) {
        if (state_.sceneOpen) {
            state_.sceneOpen = false;
            logWrite("关闭场景%d", state_.scene);
            emit sceneClosed(SceneEnd::Released);
        }
        return;
    }

    // Holding a scene ends black screen and markup mode first.
    if (state_.blackScreen) {
        state_.blackScreen = false;
        logWrite("关闭黑屏模式");
        emit blackScreenKey(false);
    }
    if (state_.selfMarkup) {
        state_.selfMarkup = false;
        logWrite("关闭全时标注模式");
        emit markupKey(MarkupAction::Off);
    }

    if (state_.sceneOpen) {
        // Bytes 4 and 5 are signed deltas, so 0xFF moves by -1.
        spotUpdate(static_cast<std::int8_t>(r[4]), static_cast<std::int8_t>(r[5]));
        emit spotMoved();
    } else {
        // The first held report opens the scene; later ones move the spot.
        state_.sceneOpen = true;
        refreshScene();
        logWrite("打开场景%d", state_.scene);
        emit sceneOpened(static_cast<int>(state_.scene));
    }
}

// Moves the scene off a disabled one. With no scene enabled it falls to 3, or to 2 from scene 3;
// for example, with e = 2 scene 3 becomes 2.
void UsbHid::refreshScene()
{
    const std::int64_t e = config_.enabledScenes();
    std::int64_t& scene = state_.scene;
    if (scene == 1 && !(e & 1))
        scene = (e & 2) ? 2 : 3;
    else if (scene == 2 && !(e & 2))
        scene = (e & 1) ? 1 : 3;
    else if (scene == 3 && !(e & 4))
        scene = (e & 1) ? 1 : 2;
}

void UsbHid::replyIdInfo(const std::uint8_t* r)
{
    state_.firmwareVersion = r[1];
    state_.productType = r[2];
    // Bytes 4 to 7 form the id with the lowest byte first; byte 3 is skipped because it held the
    // key.
    state_.deviceId = std::uint32_t{r[4]} | std::uint32_t{r[5]} << 8 | std::uint32_t{r[6]} << 16 | std::uint32_t{r[7]} << 24;
    // Clearing this lets the next status report switch the remote on.
    state_.identityWanted = false;
    config_.setDeviceId(getDeviceId());
    // A model with only the laser can use scene 3 alone.
    if (isOnlyDotVersion() && state_.scene != 3)
        state_.scene = 3;
    // Resumes a timer saved in the settings, now that the model is known.
    initAlarm();
    emit identityReceived(getVersion());
}

void UsbHid::replyStatus(const std::uint8_t* r)
{
    // In byte 1, bit 0 is low battery, bit 1 charging, bit 2 full and bit 3 clears the overtime
    // flag.
    state_.isBatteryCharge = bit(r[1], 1);
    state_.isBatteryFull = bit(r[1], 2);
    // Clamped to 1 to 10, so getBatteryStatus() returns 1 to 5.
    state_.batteryLevel = std::clamp<std::uint8_t>(r[2], 1, 10);

    const bool low = bit(r[1], 0);
    // Only a change is acted on; batteryLow() fires on becoming low, and only while not charging.
    if (!low && state_.isBatteryLow) {
        state_.isBatteryLow = false;
        logWrite("电池电量恢复正常");
    } else if (low && !state_.isBatteryLow) {
        state_.isBatteryLow = true;
        if (!state_.isBatteryCharge) {
            logWrite("电池电量不足");
            emit batteryLow();
        }
    }
    if (bit(r[1], 3)) {
        state_.isAlarmOvertime = false;
        logWrite("清除闹铃事件");
    }
    // This byte pair in bytes 4 and 5 asks for our key assignment again and for the remote's own
    // keys.
    if (r[4] == 0xA5 && r[5] == 0x5A) {
        state_.keysToSend = true;
        state_.remoteKeysWanted = true;
    }
    // Every status report is answered, carrying any pending identity or key requests as flags.
    requestStatus(state_.identityWanted, state_.keysToSend, state_.remoteKeysWanted);
    state_.ticksWithoutInput = 0;

    // The remote counts as on only after the receiver has sent its identity.
    if (!state_.deviceOpen && !state_.identityWanted) {
        state_.deviceOpen = true;
        state_.blackScreen = state_.sceneOpen = state_.laserKeyDoubleClicks = state_.selfMarkup = false;
        logWrite("设备电源开启");
        emit remotePowered(true);
    }
    updatePollTimer();
}

void UsbHid::replyBlack(const std::uint8_t* r)
{
    // The open scene is reported closed because the black-screen key takes over.
    if (state_.sceneOpen) {
        // Cleared by the next scene report without a key down.
        logWrite("关闭场景%d", state_.scene);
        emit sceneClosed(SceneEnd::Released);
    }
    if (bit(r[1], 0)) {
        if (state_.blackScreen)
            logWrite("退出黑屏模式");
        else
            logWrite("开启黑屏模式");
        // Toggles the link's own flag; the emitted value is the flag after the press.
        state_.blackScreen = !state_.blackScreen;
        emit blackScreenKey(state_.blackScreen);
    }
}

void UsbHid::replyKeyValue(const std::uint8_t*)
{
    // Read once so the state flag and the bit sent below agree.
    const bool doubleClick = config_.digiLaserKeyDClickFunc();
    state_.laserKeyDoubleClicks = doubleClick;
    // Like the status report, the key report needs 8 bytes on the wire.
    if (state_.maxOutputLength >= 8) {
        QByteArray buffer(static_cast<qsizetype>(state_.maxOutputLength), '\0');
        auto* b = reinterpret_cast<std::uint8_t*>(buffer.data());
        b[0] = 0x7A;
        // Fills bytes 1 to 5; bits 4 to 7 of byte 1 are then set here, so they are expected clear
        // after encode.
        KeyAssignment::encode(config_, 2, getVersion(), std::span<std::uint8_t>(b + 1, 5));
        if (config_.digiLaserKeyFunc())
            b[1] |= 0x10;
        if (doubleClick)
            b[1] |= 0x20;
        // The up/down key setting goes in the top two bits of byte 1.
        b[1] = static_cast<std::uint8_t>(b[1] | (config_.getUpDownKeyConfiguration() << 6));
        // outputReport() overwrites bytes 6 and 7, so only bytes 0 to 5 carry content.
        outputReport(buffer);
    }
    // Cleared even when the buffer was too small to send.
    state_.keysToSend = false;
}

void UsbHid::replyRemoteKeys(const std::uint8_t* r)
{
    // Only the low two bits of byte 2 are stored.
    config_.setUpDownKeyConfiguration(r[2] & 0x03);
    // Two groups of three: a two-bit field from byte 1 (bits 0-1, then bits 2-3) followed by two
    // whole bytes.
    const std::array<std::uint8_t, 6> keys = {static_cast<std::uint8_t>(r[1] & 0x03), r[4], r[5],
                                              static_cast<std::uint8_t>((r[1] >> 2) & 0x03), r[6], r[7]};
    KeyAssignment::store(config_, keys, getVersion());
    const bool laser = bit(r[1], 4);
    const bool doubleClick = bit(r[1], 5);
    // Settings are written only when they differ from the stored value.
    if (laser != config_.digiLaserKeyFunc())
        config_.setDigiLaserKeyFunc(laser);
    if (doubleClick != config_.digiLaserKeyDClickFunc())
        config_.setDigiLaserKeyDClickFunc(doubleClick);
    emit remoteKeysStored();
    state_.remoteKeysWanted = false;
}

void UsbHid::replySelfMarkup(const std::uint8_t* r)
{
    // Value 3 is ignored; erase acts only while markup mode is on.
    switch (r[1] & 0x03) {
    case 0:
        logWrite("退出全时标注模式");
        state_.selfMarkup = false;
        emit markupKey(MarkupAction::Off);
        break;
    case 1:
        logWrite("开启全时标注模式");
        state_.selfMarkup = true;
        emit markupKey(MarkupAction::On);
        break;
    case 2:
        if (state_.selfMarkup) {
            logWrite("擦除全时标注");
            emit markupKey(MarkupAction::Erase);
        }
        break;
    default:
        break;
    }
}

// The action is the low two bits of byte 1 and the minutes are byte 2.
void UsbHid::replyOpenTimer(const std::uint8_t* r) { emit timerKey(r[1] & 0x03, r[2]); }

// Output reports.

void UsbHid::outputReport(QByteArray& buffer)
{
    // Needs at least 8 bytes, because bytes 6 and 7 carry the key and the checksum.
    if (deviceRef_.isEmpty() || buffer.size() < 8)
        return;
    auto* b = reinterpret_cast<std::uint8_t*>(buffer.data());
    // Zeroed so the key byte from an earlier call cannot leak into the sum.
    b[6] = 0;
    std::uint8_t sum = 0;
    for (int i = 0; i < 6; ++i)
        sum = static_cast<std::uint8_t>(sum + b[i]);
    // The sum covers bytes 0 to 5 before scrambling.
    b[7] = sum;
    // The key is the low byte of the current second; for example, 0x34 sends 0xCB in byte 6 and
    // XORs the other seven bytes with 0x34.
    const auto key = static_cast<std::uint8_t>(now() & 0xFF);
    b[6] = static_cast<std::uint8_t>(~key);
    for (int i : {0, 1, 2, 3, 4, 5, 7})
        b[i] ^= key;
    if (!bus_->sendOutputReport(deviceRef_, buffer))
        logWrite("发送数据失败!");
}

// Byte 1 holds the flags: bit 0 alarm running, bit 1 overtime, bit 4 our keys are waiting, bit 5
// identity wanted, bit 6 remote keys wanted.
void UsbHid::requestStatus(bool status, bool dirty, bool keyCustomer)
{
    if (state_.maxOutputLength < 8)
        return;
    QByteArray buffer(static_cast<qsizetype>(state_.maxOutputLength), '\0');
    auto* b = reinterpret_cast<std::uint8_t*>(buffer.data());
    b[0] = 0x5A;
    b[1] = static_cast<std::uint8_t>((state_.isAlarmOpen ? 1 : 0) | (state_.isAlarmOvertime ? 2 : 0)
                                     | (keyCustomer ? 0x40 : 0) | (status ? 0x20 : 0) | (dirty ? 0x10 : 0));
    // The scene number goes in the low three bits only while a scene is held; bit 3 is markup
    // mode.
    b[2] = static_cast<std::uint8_t>((state_.sceneOpen ? (state_.scene & 0x07) : 0) | (state_.selfMarkup ? 8 : 0));
    const std::int64_t elapsed = now() - state_.alarmStartTime;
    // Byte 3, the minutes left, stays 0 when no alarm runs or the alarm has passed.
    if (state_.isAlarmOpen && elapsed < std::int64_t{state_.alarmInterval}) {
        const std::int64_t left = std::int64_t{state_.alarmInterval} - elapsed;
        // The capped seconds are also kept in state, in minutes.
        state_.alarmRestTime = reportRestTime(static_cast<std::uint32_t>(std::min<std::int64_t>(left, UINT32_MAX)));
        // One byte: a longer rest is sent as the most it can say, never wrapped.
        b[3] = static_cast<std::uint8_t>(std::min<std::uint16_t>(state_.alarmRestTime, 0xFF));
    } else {
        state_.alarmRestTime = 0;
    }
    b[4] = state_.speed;
    b[5] = 1;
    outputReport(buffer);
}

std::uint16_t UsbHid::reportRestTime(std::uint32_t seconds)
{
    // Rounds up to whole minutes: 61 s gives 2, 120 s gives 2 and 0 gives 0.
    return static_cast<std::uint16_t>(seconds / 60 + (seconds % 60 != 0 ? 1 : 0));
}

// Settings.

void UsbHid::setSpeed(std::uint8_t speed)
{
    // Values above 100 are ignored and the old speed stays.
    if (speed <= 100)
        state_.speed = speed;
}

void UsbHid::setSelfDefinedKey()
{
    // The waiting keys go out as a flag in the next status reply.
    state_.keysToSend = true;
    const bool onlyLaser = config_.digiLaserKeyDClickFunc();
    if (onlyLaser)
        state_.scene = 3;
    state_.laserKeyDoubleClicks = onlyLaser;
}

bool UsbHid::setAlarm(bool enable, std::int64_t start, std::uint32_t seconds)
{
    // A start of 0 means now.
    state_.alarmStartTime = start != 0 ? start : now();
    state_.alarmInterval = seconds;
    // A zero length never opens the alarm, whatever the enable flag says.
    state_.isAlarmOpen = enable && seconds != 0;
    updatePollTimer();
    return true;
}

void UsbHid::initAlarm()
{
    const std::int64_t t = now();
    const std::int64_t start = config_.timerStart();
    const std::int64_t duration = config_.timerDuration();
    // Resumes only inside the saved window: with a start of 1000, a duration of 600 and a current
    // time of 1200, the alarm runs with 400 s left. Otherwise any alarm is turned off.
    if (isAlarmEnable() && config_.timerEnable() && start <= t && t - start < duration)
        setAlarm(true, start, static_cast<std::uint32_t>(std::clamp<std::int64_t>(duration, 0, UINT32_MAX)));
    else
        setAlarm(false, 0, 0);
}

// Queries.

std::uint32_t UsbHid::alarmSecondsLeft() const
{
    if (!state_.isAlarmOpen)
        return 0;
    // 0 once the end has passed as well as when no alarm runs.
    const std::int64_t left = state_.alarmStartTime + state_.alarmInterval - now();
    return left > 0 ? static_cast<std::uint32_t>(std::min<std::int64_t>(left, UINT32_MAX)) : 0;
}

int UsbHid::getBatteryStatus(int* status, bool* low) const
{
    // 0 not charging, 1 charging, 2 charging and full.
    if (status)
        *status = !state_.isBatteryCharge ? 0 : state_.isBatteryFull ? 2 : 1;
    // Low is never reported while charging.
    if (low)
        *low = state_.isBatteryCharge ? false : state_.isBatteryLow;
    return (state_.batteryLevel + 1) / 2;
}

// Read as signed 32-bit, so an id of 0xFFFFFFFF is shown as "-1".
QString UsbHid::getDeviceId() const { return QString::number(static_cast<std::int32_t>(state_.deviceId)); }

