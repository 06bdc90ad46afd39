#pragma once

class Clock;
class LocalConfig;
class SettingsHost;
class UsbHid;

// What every settings page reads and writes: the receiver link, the settings
// store, the application core and the clock.
struct SettingsContext {
    UsbHid* hid = nullptr;
    LocalConfig* config = nullptr;
    SettingsHost* host = nullptr;
    const Clock* clock = nullptr;
};
