#include "platform/wayland/compositorservice.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace platform {

bool isCompositorService(const QDBusConnection& bus, const QString& name, pid_t compositor)
{
    if (compositor <= 0 || !bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<uint> owner = bus.interface()->servicePid(name);
    return owner.isValid() && pid_t(owner.value()) == compositor;
}

} // namespace platform
