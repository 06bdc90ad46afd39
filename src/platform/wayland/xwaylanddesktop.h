#pragma once

#include "platform/desktop.h"

#include <memory>

namespace platform {

// The desktop of a program on Xwayland in a Wayland session: the X11 desktop,
// except that the pointer is moved through the compositor's virtual pointer,
// a native program in front is named by the compositor's window list, and the
// screen is copied as the compositor shows it, where it offers these. The X11
// desktop itself when no compositor answers.
std::unique_ptr<Desktop> createXwaylandDesktop(std::unique_ptr<Desktop> x11);

} // namespace platform
