#include "platform/wayland/gnomescreenshot.h"

#include "platform/wayland/compositorservice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace platform {
namespace {

constexpr int kLargest = 16384;

} // namespace

QImage gnomeScreenshot(const QRect& area, pid_t compositor, int timeoutMs)
{
    const QString service = QStringLiteral("org.gnome.Shell.Screenshot");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (area.isEmpty() || area.width() > kLargest || area.height() > kLargest)
        return {};
    const QString owner = compositorService(bus, service, compositor);
    if (owner.isEmpty())
        return {};
    // A folder only we may enter, in the user's runtime folder (memory),
    // gone with the picture.
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    QTemporaryDir folder(base + QStringLiteral("/presenter-shot-XXXXXX"));
    if (!folder.isValid())
        return {};
    const QString file = folder.filePath(QStringLiteral("screen.png"));

    QDeadlineTimer deadline(timeoutMs);
    QDBusMessage call = QDBusMessage::createMethodCall(owner, QStringLiteral("/org/gnome/Shell/Screenshot"), service,
                                                       QStringLiteral("ScreenshotArea"));
    call << area.x() << area.y() << area.width() << area.height() << false << file;
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(std::max<qint64>(1, deadline.remainingTime())));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2
        || !reply.arguments().at(0).toBool())
        return {};
    // Only the file asked for, of the size asked for (at a few device
    // pixels a point at most).
    QFile png(file);
    constexpr qint64 kMostBytes = qint64(kLargest) * kLargest; // well above any PNG of a screen
    if (!png.open(QIODevice::ReadOnly) || png.size() > kMostBytes)
        return {};
    QImageReader reader(&png, "png");
    constexpr int kMostScale = 4;
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > area.width() * kMostScale || size.height() > area.height() * kMostScale)
        return {};
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

} // namespace platform
