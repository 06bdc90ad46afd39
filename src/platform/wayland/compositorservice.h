#pragma once

#include <QString>

#include <sys/types.h>

class QDBusConnection;
class QDBusMessage;

namespace platform {

// The unique bus name of a service on the session bus when it is the
// compositor's own, else empty. Its well-known name must be owned by the
// process at the other end of our Wayland socket (compositor, from
// WaylandConnection::compositorPid) or by a child of it (KDE Plasma starts
// KWin from a wrapper that holds the socket). Elsewhere any program could
// take a well-known name and answer in the compositor's stead; calls go to
// the unique name, so that the name changing hands later does not redirect
// them. Waits a short while on the bus at most.
QString compositorService(const QDBusConnection& bus, const QString& name, pid_t compositor);

// Whether a service's answer refuses us: an error other than no answer in
// time, which is only lateness (asked again next time).
bool refusedBy(const QDBusMessage& reply);

// The parent of a process as /proc says it; 0 when it cannot be read.
pid_t parentProcess(pid_t process);

} // namespace platform
