#pragma once

#include <QString>

#include <sys/types.h>

class QDBusConnection;

namespace platform {

// Whether a service on the session bus is the compositor's own: its name is
// owned by the process at the other end of our Wayland socket (compositor,
// from WaylandConnection::compositorPid). Elsewhere any program could take
// a well-known name and answer in the compositor's stead.
bool isCompositorService(const QDBusConnection& bus, const QString& name, pid_t compositor);

} // namespace platform
