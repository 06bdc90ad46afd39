/*
 * Maps each known message code to its enumerator's name for printing, and any other code to
 * HID_MSG_ followed by its decimal value, so code 11 prints as HID_MSG_11.
 */
#include "receiver/hidmessage.h"

#include <QString>

QString hidMessageName(std::int64_t code)
{
    switch (code) {
    case HID_MSG_SCENE: return QStringLiteral("HID_MSG_SCENE");
    case HID_MSG_ALARM: return QStringLiteral("HID_MSG_ALARM");
    case HID_MSG_POWER: return QStringLiteral("HID_MSG_POWER");
    case HID_MSG_RECEIVER: return QStringLiteral("HID_MSG_RECEIVER");
    case HID_MSG_BATTERY: return QStringLiteral("HID_MSG_BATTERY");
    case HID_MSG_ZOOM: return QStringLiteral("HID_MSG_ZOOM");
    case HID_MSG_BLACK_SCREEN: return QStringLiteral("HID_MSG_BLACK_SCREEN");
    case HID_MSG_ID_INFO: return QStringLiteral("HID_MSG_ID_INFO");
    case HID_MSG_CUSTOM_KEYS: return QStringLiteral("HID_MSG_CUSTOM_KEYS");
    case HID_MSG_SELF_MARKUP: return QStringLiteral("HID_MSG_SELF_MARKUP");
    case HID_MSG_TIMER: return QStringLiteral("HID_MSG_TIMER");
    // Codes 11, 12 and anything beyond the enum's values come here.
    default: return QStringLiteral("HID_MSG_%1").arg(code);
    }
}
