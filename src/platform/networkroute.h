#pragma once

#include <QByteArrayView>
#include <QHostAddress>
#include <QString>

// The address by which the machines of the local network reach this one.
namespace networkroute {

// The IPv4 address of the interface that carries the default route, or of
// the named interface; null when there is none (no default route, the
// interface is missing or down, or it has no IPv4 address).
QHostAddress localNetworkAddress(const QString& interfaceName = {});

// The interface of the default route in a table in the form of Linux's
// /proc/net/route: of the routes that are up with destination and mask
// 0.0.0.0, the one of the lowest metric. Empty when there is none.
QString defaultRouteInterface(QByteArrayView table);

} // namespace networkroute
