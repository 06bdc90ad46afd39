/*
 * Builds, from Mutter's display configuration, a list of desktop rectangles and the factor Mutter
 * applies to relative pointer moves in each. The constructor subscribes to MonitorsChanged and
 * asks GetCurrentState. Each answer is parsed by areasFrom, which reads the monitors' current mode
 * sizes through currentSizes and then the logical monitors' positions, scales and transforms. at()
 * looks a point up in the latest list, falling back to 1.
 */
#include "platform/wayland/mutterscales.h"

#include "platform/wayland/compositorservice.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMap>
#include <QVariantMap>

#include <cmath>
#include <tuple>

namespace platform {
namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.DisplayConfig");
const QString kPath = QStringLiteral("/org/gnome/Mutter/DisplayConfig");
constexpr int kCallMs = 2000;
constexpr int kMostMonitors = 64;
constexpr uint kPhysicalLayout = 2;

struct Connector {
    QString name;
    QString vendor;
    QString product;
    QString serial;
    // Compares the fields in order so that connectors can key a QMap.
    bool operator<(const Connector& other) const
    {
        return std::tie(name, vendor, product, serial)
               < std::tie(other.name, other.vendor, other.product, other.serial);
    }
};

Connector readConnector(const QDBusArgument& in)
{
    Connector connector;
    in.beginStructure();
    in >> connector.name >> connector.vendor >> connector.product >> connector.serial;
    in.endStructure();
    return connector;
}

// Each monitor's size in its current mode.
QMap<Connector, QSize> currentSizes(const QDBusArgument& in)
{
    QMap<Connector, QSize> sizes;
    in.beginArray();
    // Stops once kMostMonitors connectors have a size.
    while (!in.atEnd() && sizes.size() < kMostMonitors) {
        in.beginStructure();
        const Connector connector = readConnector(in);
        in.beginArray();
        while (!in.atEnd()) {
            QString id;
            int width = 0;
            int height = 0;
            double refresh = 0;
            double preferredScale = 0;
            QList<double> scales;
            QVariantMap properties;
            in.beginStructure();
            in >> id >> width >> height >> refresh >> preferredScale >> scales >> properties;
            in.endStructure();
            if (properties.value(QStringLiteral("is-current")).toBool() && width > 0 && height > 0)
                sizes.insert(connector, QSize(width, height));
        }
        in.endArray();
        QVariantMap properties;
        in >> properties;
        in.endStructure();
    }
    in.endArray();
    return sizes;
}

} // namespace

MutterScales::MutterScales(QDBusConnection bus, pid_t compositor, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), compositor_(compositor)
{
    const QString owner = compositorService(bus_, kService, compositor_);
    // With no compositor-owned service nothing is subscribed or asked, so at() gives 1 everywhere.
    if (owner.isEmpty())
        return;
    bus_.connect(owner, kPath, kService, QStringLiteral("MonitorsChanged"), this, SLOT(ask()));
    ask();
}

void MutterScales::ask()
{
    const QString owner = compositorService(bus_, kService, compositor_);
    if (owner.isEmpty())
        return;
    // Each question gets a new number, and an answer is kept only if no later question was sent,
    // so a slow old answer cannot overwrite a newer layout. An error answer keeps the previous
    // areas.
    const quint64 question = ++asked_;
    const QDBusMessage call = QDBusMessage::createMethodCall(owner, kPath, kService, QStringLiteral("GetCurrentState"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, question](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        if (question == asked_ && !answer->isError())
            areas_ = areasFrom(answer->reply());
    });
}

double MutterScales::at(QPointF point) const
{
    // The first area holding the rounded point wins.
    for (const Area& area : areas_)
        if (area.rect.contains(point.toPoint()))
            return area.scale;
    return 1;
}

std::vector<MutterScales::Area> MutterScales::areasFrom(const QDBusMessage& reply)
{
    const QList<QVariant> arguments = reply.arguments();
    // Anything but a reply with exactly this signature gives no areas, which keeps the argument
    // indexes and reads below in step with the message.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String(
            "ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}"))
        return {};
    const QVariantMap properties = qdbus_cast<QVariantMap>(arguments.at(3));
    // In any other layout mode Mutter does not scale moves, so no areas: 1 everywhere.
    if (properties.value(QStringLiteral("layout-mode")).toUInt() != kPhysicalLayout)
        return {};
    const QMap<Connector, QSize> sizes = currentSizes(arguments.at(1).value<QDBusArgument>());

    std::vector<Area> areas;
    const QDBusArgument in = arguments.at(2).value<QDBusArgument>();
    in.beginArray();
    while (!in.atEnd() && areas.size() < std::size_t(kMostMonitors)) {
        int x = 0;
        int y = 0;
        double scale = 1;
        uint transform = 0;
        bool primary = false;
        QList<Connector> monitors;
        in.beginStructure();
        in >> x >> y >> scale >> transform >> primary;
        in.beginArray();
        while (!in.atEnd())
            monitors.append(readConnector(in));
        in.endArray();
        QVariantMap logicalProperties;
        in >> logicalProperties;
        in.endStructure();
        // A monitor turned a quarter lies on its side.
        QSize size = monitors.isEmpty() ? QSize() : sizes.value(monitors.constFirst());
        if (transform % 2 == 1)
            size.transpose();
        // Physical layouts have whole scales; anything else is not believed.
        if (size.isEmpty() || !std::isfinite(scale) || scale < 1 || scale > 4 || scale != std::floor(scale))
            continue;
        areas.push_back({QRect(QPoint(x, y), size), scale});
    }
    in.endArray();
    return areas;
}

} // namespace platform
