#pragma once

#include "platform/hidbus.h"
#include "config/receivermodel.h"
#include "receiver/pointerspot.h"

#include <QObject>
#include <QSet>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class Clock;
class LocalConfig;

// The receiver link: finds the receiver on the HID bus, unscrambles and
// checks its input reports, keeps the state of receiver and remote, answers
// with the host's status and key assignment, and tells the application core
// what happened through its signals. Everything runs on the main thread.
class UsbHid : public QObject {
    Q_OBJECT

public:
    // Receiver identification.
    static constexpr std::uint16_t kVendorId = 0x0C45;
    static constexpr std::uint16_t kProductIds[] = {0x8206, 0x8101};
    static constexpr std::uint16_t kUsagePage = 0xFF00;
    static constexpr std::uint16_t kUsage = 1;
    static constexpr std::size_t kInputBufferSize = 20;
    static constexpr std::size_t kReportSize = 9; // bytes of an input report that carry meaning
    static constexpr std::uint32_t kSilentTicks = 40;
    static constexpr int kPollIntervalMs = 100;

    // Why an open scene ended: its key was released (or the black-screen key
    // took over), or another scene was chosen while the key was held.
    enum class SceneEnd { Reselected = 0, Released = 1 };
    Q_ENUM(SceneEnd)
    // What the remote's markup key asked.
    enum class MarkupAction { Off = 0, On = 1, Erase = 2 };
    Q_ENUM(MarkupAction)

    // The receiver link state.
    struct State {
        bool deviceInserted = false;
        bool deviceOpen = false;
        bool blackScreen = false;
        bool sceneOpen = false;
        bool identityWanted = true;        // the receiver has not told its identity yet
        bool keysToSend = false;           // our key assignment waits to go to the receiver
        bool laserKeyDoubleClicks = false; // a double click of it is a click, not a change of effect
        bool remoteKeysWanted = true;      // the remote's own keys are still to be read
        bool selfMarkup = false;
        std::int64_t scene = 1;
        std::uint8_t speed = 0;
        std::uint8_t firmwareVersion = 0;
        std::uint8_t productType = 0;
        std::uint32_t deviceId = 0;
        bool isAlarmOpen = false;
        bool isAlarmOvertime = false;
        std::uint16_t alarmRestTime = 0;
        std::uint32_t alarmInterval = 0;
        std::int64_t alarmStartTime = 0;
        std::uint8_t batteryLevel = 10;
        bool isBatteryLow = false;
        bool isBatteryCharge = false;
        bool isBatteryFull = true;
        std::uint32_t maxInputLength = 0;
        std::uint32_t maxOutputLength = 0;
        std::uint32_t ticksWithoutInput = 0; // poll ticks since the last report
    };

    // The process-wide link over the bus given to useBus() (the system's HID
    // devices when none was given). Created on first use; open() starts it.
    static UsbHid& instance();
    static void useBus(std::unique_ptr<platform::HidBus> bus);

    // A link of its own, for tests and tools; start() begins watching the bus.
    UsbHid(std::unique_ptr<platform::HidBus> bus, LocalConfig& config, const Clock& clock, QObject* parent = nullptr);
    ~UsbHid() override;

    const State& state() const { return state_; }
    static bool matches(const platform::HidDeviceInfo& device);

    // Life of the link and of the receiver. open() starts the link when it
    // has not started, else asks the receiver for its status again.
    bool start();
    void open();
    void close();
    void hidDeviceMatching(const platform::HidDeviceInfo& device);
    void hidDeviceRemoval(const QString& id);
    void hidInputReport(const QString& id, const QByteArray& data);
    void setDeviceRef(const std::optional<platform::HidDeviceInfo>& device);
    const QString& getDeviceRef() const { return deviceRef_; }
    bool isDeviceInsert() const { return state_.deviceInserted; }
    bool isDeviceOpen() const { return state_.deviceOpen; }
    void onTimer();

    // Input reports.
    void reportInput(const std::uint8_t* report, std::size_t length);
    static bool inputReportParse(std::uint8_t* report, std::size_t length);
    void replyScene(const std::uint8_t* report);
    void replyIdInfo(const std::uint8_t* report);
    void replyStatus(const std::uint8_t* report);
    void replyBlack(const std::uint8_t* report);
    void replyKeyValue(const std::uint8_t* report);
    void replyRemoteKeys(const std::uint8_t* report);
    void replySelfMarkup(const std::uint8_t* report);
    void replyOpenTimer(const std::uint8_t* report);
    void refreshScene();
    void quitBlackScreen() { state_.blackScreen = false; }
    void quitSelfMarkup() { state_.selfMarkup = false; }

    // Output reports.
    void outputReport(QByteArray& buffer);
    void requestStatus(bool status, bool dirty, bool keyCustomer);
    static std::uint16_t reportRestTime(std::uint32_t seconds);

    // Settings pushed in by the settings window.
    void setSpeed(std::uint8_t speed);
    void setSelfDefinedKey();
    bool setAlarm(bool enable, std::int64_t start, std::uint32_t seconds);
    void initAlarm();
    bool isAlarmEnable() const { return true; }

    // Queries.
    std::uint32_t alarmSecondsLeft() const;
    int getBatteryStatus(int* status, bool* low) const;
    QString getDeviceId() const;
    ReceiverModel model() const { return {state_.firmwareVersion, state_.productType}; }
    QString getProductModel() const { return model().name(); }
    std::uint32_t getVersion() const { return model().version(); }
    bool isOnlyDotVersion() const { return model().hasOnlyTheLaser(); }

    // Pointer motion.
    void spotInit() { spot_.spotInit(); }
    void spotReset(const SpotRect& bounds, std::vector<SpotRect> screens, SpotPoint point, double factor,
                   double wholeYToward)
    {
        spot_.spotReset(bounds, std::move(screens), point, factor, wholeYToward);
    }
    void spotUpdate(std::int32_t dx, std::int32_t dy) { spot_.spotUpdate(dx, dy); }
    SpotPoint spotPosition(double* factor = nullptr) const { return spot_.spotPosition(factor); }
    static double pointRestrain(SpotPoint& p, const SpotRect& r, double max) { return PointerSpot::pointRestrain(p, r, max); }

    // Whether the poll timer is running (it sleeps while it has nothing to watch).
    bool isPolling() const { return timer_.isActive(); }

signals:
    // A matching receiver is present but cannot be used (permissions, ...).
    void receiverUnavailable(const platform::HidDeviceInfo& device, const QString& reason);

    // What the receiver and the remote did, in the order it happened. Slots
    // run inside the report's handling (everything is on the main thread)
    // and may call back into the link; the link may still be updating its
    // own state around an emit (the receiver's id is set after
    // receiverPlugged(true), the alarm cleared after timerExpired()).
    void receiverPlugged(bool present);
    void remotePowered(bool on);           // on, or off (switched off, silent or gone)
    void identityReceived(quint32 version); // getVersion()
    void remoteKeysStored();               // the remote's own key assignment is in the settings
    void batteryLow();                     // became low while not charging
    void sceneOpened(int scene);
    void sceneClosed(UsbHid::SceneEnd end);
    void spotMoved();                      // spotPosition() tells where to
    void zoomStepped(int step);            // +1 larger, -1 smaller
    void blackScreenKey(bool on);          // on: the link's own flag after the press
    void markupKey(UsbHid::MarkupAction action);
    void timerKey(int action, int minutes); // action 1 starts a timer of the minutes, others stop it
    void timerExpired();

private:
    std::int64_t now() const;
    void updatePollTimer();

    std::unique_ptr<platform::HidBus> bus_;
    LocalConfig& config_;
    const Clock& clock_;
    State state_;
    PointerSpot spot_;
    QString deviceRef_;
    QTimer timer_;
    bool started_ = false;
    std::array<std::uint8_t, kInputBufferSize> InputReport{};
    QSet<QString> refusedDevices_; // logged once each
};
