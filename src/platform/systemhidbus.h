#pragma once

#include "platform/hidbus.h"

#include <memory>

namespace platform {

// The HID devices of this computer.
std::unique_ptr<HidBus> createSystemHidBus();

// What the user can do when a receiver is present but cannot be opened.
QString receiverAccessHint();

} // namespace platform
