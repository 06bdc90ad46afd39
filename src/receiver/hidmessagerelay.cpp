/*
 * Connects one lambda per UsbHid signal in the constructor. Each lambda turns the signal's
 * arguments into a code and two unsigned numbers and passes them through relay straight to the
 * sink. The relay keeps only a reference to the sink, so the sink must outlive it; the connections
 * end when either the relay or the link is destroyed.
 */
#include "receiver/hidmessagerelay.h"

#include "receiver/usbhid.h"

HidMessageRelay::HidMessageRelay(UsbHid& hid, HidMessageSink& sink, QObject* parent) : QObject(parent), sink_(sink)
{
    connect(&hid, &UsbHid::receiverPlugged, this, [this](bool present) { relay(HID_MSG_RECEIVER, present ? 1 : 0); });
    connect(&hid, &UsbHid::remotePowered, this, [this](bool on) { relay(HID_MSG_POWER, on ? 1 : 0); });
    connect(&hid, &UsbHid::identityReceived, this, [this](quint32 version) { relay(HID_MSG_ID_INFO, 0, version); });
    connect(&hid, &UsbHid::remoteKeysStored, this, [this] { relay(HID_MSG_CUSTOM_KEYS); });
    // 2: the presenter's own notice (a mouse's or a keyboard's are 0 and 1).
    connect(&hid, &UsbHid::batteryLow, this, [this] { relay(HID_MSG_BATTERY, 1, 2); });
    // The first number tells the scene event apart: 1 for opened with the scene number, 2 for
    // closed with the end's underlying value, 0 for a spot move.
    connect(&hid, &UsbHid::sceneOpened, this,
            [this](int scene) { relay(HID_MSG_SCENE, 1, static_cast<std::uint32_t>(scene)); });
    connect(&hid, &UsbHid::sceneClosed, this,
            [this](UsbHid::SceneEnd end) { relay(HID_MSG_SCENE, 2, static_cast<std::uint32_t>(end)); });
    connect(&hid, &UsbHid::spotMoved, this, [this] { relay(HID_MSG_SCENE, 0, 0); });
    // A positive step sends 0, and zero or a negative step sends 1; the step's size is not sent.
    connect(&hid, &UsbHid::zoomStepped, this, [this](int step) { relay(HID_MSG_ZOOM, step > 0 ? 0 : 1); });
    connect(&hid, &UsbHid::blackScreenKey, this, [this](bool on) { relay(HID_MSG_BLACK_SCREEN, on ? 1 : 0); });
    connect(&hid, &UsbHid::markupKey, this,
            [this](UsbHid::MarkupAction action) { relay(HID_MSG_SELF_MARKUP, static_cast<std::uint32_t>(action)); });
    connect(&hid, &UsbHid::timerKey, this, [this](int action, int minutes) {
        relay(HID_MSG_TIMER, static_cast<std::uint32_t>(action), static_cast<std::uint32_t>(minutes));
    });
    // The alarm message carries no numbers, so both default to 0.
    connect(&hid, &UsbHid::timerExpired, this, [this] { relay(HID_MSG_ALARM); });
}

void HidMessageRelay::relay(std::int64_t code, std::uint32_t first, std::uint32_t second)
{
    sink_.hidMessage(code, first, second);
}
