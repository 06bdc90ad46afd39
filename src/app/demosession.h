#pragma once

#include <QTemporaryDir>

#include <functional>
#include <memory>

class AppDelegate;
class DemoHidBus;
class LocalConfig;
class UsbHid;

// What "presenter --demo" runs on: the built-in receiver over settings of
// its own, in a temporary folder that goes with the process, so that the
// user's settings and login item stay as they were. It also plays the
// presenter's part at the computer that the receiver's script cues.
class DemoSession final {
public:
    // speed > 1 plays the receiver's script faster (tests).
    explicit DemoSession(double speed = 1.0);
    ~DemoSession();
    DemoSession(const DemoSession&) = delete;
    DemoSession& operator=(const DemoSession&) = delete;

    LocalConfig& config() { return *config_; }
    UsbHid& hid() { return *hid_; }
    DemoHidBus& bus() { return *bus_; }

    // Before the application starts: the demonstration never writes the
    // login item, and it plays the script's cues on app.
    void attach(AppDelegate& app, std::function<bool()> statusArea);

    // The settings a demonstration starts from: the receiver's first start
    // already done, and a sample address to show as a QR code.
    static void prepare(LocalConfig& config);
    // Plays the cues of bus on app. statusArea tells whether the panel has a
    // status area now.
    static void direct(DemoHidBus& bus, AppDelegate& app, std::function<bool()> statusArea);

private:
    QTemporaryDir folder_;
    std::unique_ptr<LocalConfig> config_;
    DemoHidBus* bus_ = nullptr; // owned by hid_
    std::unique_ptr<UsbHid> hid_;
};
