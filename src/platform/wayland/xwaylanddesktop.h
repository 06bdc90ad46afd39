#pragma once

#include "platform/desktop.h"

#include <memory>

namespace platform {

// The desktop of a program on Xwayland in a Wayland session: the X11 desktop,
// except that the pointer is moved through the compositor's virtual pointer
// and a native program in front is named by the compositor's window list,
// where it offers them. Answers the X11 desktop itself otherwise.
std::unique_ptr<Desktop> createXwaylandDesktop(std::unique_ptr<Desktop> x11);

} // namespace platform
