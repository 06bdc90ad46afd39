/*
 * Finds the IPv4 address of a network interface, by default the one that carries the default
 * route. defaultRouteInterface parses the text of /proc/net/route: after the header line, it keeps
 * the up routes whose destination and mask are both 0 and picks the one with the lowest metric.
 * localNetworkAddress reads that table only when no name is given. It then answers the first up
 * IPv4 address of the interface found through getifaddrs. Both functions answer empty (an empty
 * name or a null address) when nothing fits.
 */
#include "platform/networkroute.h"

#include <QFile>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <limits>

namespace networkroute {

namespace {

// Only the first 256 KiB of the table are read, so routes beyond that are not seen.
constexpr qint64 kMaxTableBytes = 256 * 1024;
constexpr unsigned kRouteUp = 0x1; // RTF_UP

bool hexNumber(QByteArrayView text, quint32* value)
{
    // At most 8 hex digits, so the value fits in 32 bits; there is no sign and no 0x prefix. For
    // example, "00000000" gives 0.
    if (text.isEmpty() || text.size() > 8)
        return false;
    quint32 n = 0;
    for (const char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        n = n * 16 + static_cast<quint32>(digit);
    }
    *value = n;
    return true;
}

bool decimalNumber(QByteArrayView text, quint32* value)
{
    // Up to 10 digits are summed in 64 bits and then rejected above the 32-bit limit, so
    // "4294967296" fails.
    if (text.isEmpty() || text.size() > 10)
        return false;
    quint64 n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + static_cast<quint64>(c - '0');
    }
    if (n > std::numeric_limits<quint32>::max())
        return false;
    *value = static_cast<quint32>(n);
    return true;
}

} // namespace

QString defaultRouteInterface(QByteArrayView table)
{
    QString best;
    quint32 bestMetric = std::numeric_limits<quint32>::max();
    bool found = false;
    bool header = true;
    for (const QByteArray& line : table.toByteArray().split('\n')) {
        if (header) { // "Iface Destination Gateway Flags RefCnt Use Metric Mask ..."
            header = false;
            continue;
        }
        // simplified() turns tabs and runs of spaces into single spaces, so that the columns are 0
        // Iface, 1 Destination, 3 Flags, 6 Metric and 7 Mask. The empty line after the last
        // newline has too few fields and is skipped.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 8)
            continue;
        const QByteArray& name = fields[0];
        quint32 destination = 0, flags = 0, metric = 0, mask = 0;
        // Lines with a name too long for IFNAMSIZ, a name containing '/', or any malformed number
        // are skipped.
        if (name.isEmpty() || name.size() >= IFNAMSIZ || name.contains('/') || !hexNumber(fields[1], &destination) ||
            !hexNumber(fields[3], &flags) || !decimalNumber(fields[6], &metric) || !hexNumber(fields[7], &mask))
            continue;
        if (destination != 0 || mask != 0 || !(flags & kRouteUp))
            continue;
        // With equal metrics the earlier line is kept; metrics 600 and then 100 pick the second
        // line.
        if (!found || metric < bestMetric) {
            found = true;
            bestMetric = metric;
            best = QString::fromLatin1(name);
        }
    }
    return best;
}

QHostAddress localNetworkAddress(const QString& interfaceName)
{
    QString name = interfaceName;
    if (name.isEmpty()) {
        QFile file(QStringLiteral("/proc/net/route"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        name = defaultRouteInterface(file.read(kMaxTableBytes));
        if (name.isEmpty())
            return {};
    }
    const QByteArray wanted = name.toLocal8Bit();
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    QHostAddress answer;
    // The first entry that matches is taken. A loopback interface counts only when the caller
    // named it.
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // The loopback only when named: the user's choice (or a test's).
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name ||
            wanted != entry->ifa_name || !(entry->ifa_flags & IFF_UP)
            || ((entry->ifa_flags & IFF_LOOPBACK) && interfaceName.isEmpty()))
            continue;
        answer = QHostAddress(entry->ifa_addr);
        break;
    }
    ::freeifaddrs(list);
    return answer;
}

} // namespace networkroute
