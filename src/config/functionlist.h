#pragma once

#include "config/hotkey.h"

#include <QList>

#include <cstdint>

// The functions a receiver offers for its custom keys, in the order of the key
// tab's menus. The version word is the firmware version in the high byte and
// the product type in the low byte.
QList<HotKey> functionList(std::uint32_t version);
