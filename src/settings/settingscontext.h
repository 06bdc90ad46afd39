#pragma once

class Clock;
class LocalConfig;
class SettingsHost;
class UsbHid;
namespace platform {
class EventMonitors;
}

// What every settings page reads and writes: the receiver link, the settings
// store, the application core, the clock and the input monitors.
struct SettingsContext {
    UsbHid* hid = nullptr;
    LocalConfig* config = nullptr;
    SettingsHost* host = nullptr;
    const Clock* clock = nullptr;
    platform::EventMonitors* monitors = nullptr; // for the key capture
};
