/*
 * Tells whether a session-bus service belongs to the compositor. askBus puts one question to the
 * bus daemon and gives back its single answer or nothing. compositorService uses it to turn a
 * well-known name into its unique owner and then into that owner's process, and parentProcess
 * reads /proc so that a child of the compositor passes too.
 */
#include "platform/wayland/compositorservice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>

namespace platform {
namespace {

constexpr int kBusMs = 500; // the bus daemon answers at once or not at all

// Gives an invalid QVariant on an error, a timeout or an answer of other than one value, so the
// callers' toString and toUInt read it as empty or failed.
QVariant askBus(const QDBusConnection& bus, const QString& method, const QString& argument)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), method);
    call << argument;
    const QDBusMessage reply = bus.call(call, QDBus::Block, kBusMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return {};
    return reply.arguments().constFirst();
}

} // namespace

bool refusedBy(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    return reply.type() == QDBusMessage::ErrorMessage && name != QLatin1String("org.freedesktop.DBus.Error.NoReply")
           && name != QLatin1String("org.freedesktop.DBus.Error.Timeout");
}

pid_t parentProcess(pid_t process)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
    if (process <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    // "PID (NAME) STATE PPID ...": the name may hold anything, so the
    // fields count from its last parenthesis.
    const QByteArray line = stat.read(1024);
    const qsizetype end = line.lastIndexOf(')');
    if (end < 0)
        return 0;
    // After the last parenthesis, fields[0] is the state and fields[1] the parent: for "42 (a) b)
    // S 7 …", end is the second ')' and the fields are "S", "7".
    const QList<QByteArray> fields = line.mid(end + 1).trimmed().split(' ');
    bool ok = false;
    const pid_t parent = fields.size() > 1 ? pid_t(fields.at(1).toInt(&ok)) : 0;
    return ok ? parent : 0;
}

QString compositorService(const QDBusConnection& bus, const QString& name, pid_t compositor)
{
    if (compositor <= 0 || !bus.isConnected())
        return {};
    const QString owner = askBus(bus, QStringLiteral("GetNameOwner"), name).toString();
    // Unique names begin with a colon; an unowned name gives an empty answer and ends here too.
    if (!owner.startsWith(QLatin1Char(':')))
        return {};
    bool ok = false;
    const pid_t pid = pid_t(askBus(bus, QStringLiteral("GetConnectionUnixProcessID"), owner).toUInt(&ok));
    if (!ok || pid <= 0)
        return {};
    // Only the compositor or its direct child passes; a grandchild does not.
    return pid == compositor || parentProcess(pid) == compositor ? owner : QString();
}

} // namespace platform
