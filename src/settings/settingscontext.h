#pragma once

class Clock;
class LocalConfig;
class LocalShare;
class SettingsHost;
class UsbHid;
namespace platform {
class EventMonitors;
}

// What every settings page reads and writes: the receiver link, the settings
// store, the application core, the clock, the input monitors and the share
// from this computer (owned by the core: it outlives the windows).
struct SettingsContext {
    UsbHid* hid = nullptr;
    LocalConfig* config = nullptr;
    SettingsHost* host = nullptr;
    const Clock* clock = nullptr;
    platform::EventMonitors* monitors = nullptr; // for the key capture
    LocalShare* hostShare = nullptr;             // sharing a file from this computer
};
