#pragma once

#include <cstdint>

class QString;

// The receiver link's events as numbered messages, a code and two numbers,
// the form in which `presenter --watch` prints them ("HID_MSG_SCENE 1 3").
enum HidMessageCode : std::int64_t {
    HID_MSG_SCENE = 1,
    HID_MSG_ALARM = 2,
    HID_MSG_POWER = 3,
    HID_MSG_RECEIVER = 4,
    HID_MSG_BATTERY = 5,
    HID_MSG_ZOOM = 6,
    HID_MSG_BLACK_SCREEN = 7,
    HID_MSG_ID_INFO = 8,
    HID_MSG_CUSTOM_KEYS = 9,
    HID_MSG_SELF_MARKUP = 10,
    HID_MSG_TIMER = 13,
};

// The name of a message code ("HID_MSG_SCENE"); "HID_MSG_<n>" for others.
QString hidMessageName(std::int64_t code);

// Receives the messages from a HidMessageRelay, synchronously, on the main
// thread.
class HidMessageSink {
public:
    virtual ~HidMessageSink() = default;
    virtual void hidMessage(std::int64_t code, std::uint32_t first, std::uint32_t second) = 0;
};
