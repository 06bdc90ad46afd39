#include "platform/wayland/kwinscreenshot.h"

#include "platform/wayland/compositorservice.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QVariantMap>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kLargest = 16384;

struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe()
    {
        if (read >= 0)
            close(read);
        if (write >= 0)
            close(write);
    }
};

} // namespace

QImage kwinScreenshot(const QRect& area, pid_t compositor, int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || area.isEmpty() || area.width() > kLargest || area.height() > kLargest)
        return {};
    const QString owner = compositorService(bus, QStringLiteral("org.kde.KWin"), compositor);
    if (owner.isEmpty())
        return {};
    Pipe pipe;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return {};
    pipe.read = ends[0];
    pipe.write = ends[1];
    // Only our end waits for nothing; KWin's copy of the other is its own business.
    if (fcntl(pipe.read, F_SETFL, fcntl(pipe.read, F_GETFL) | O_NONBLOCK) != 0)
        return {};

    QDeadlineTimer deadline(timeoutMs);
    QDBusMessage reply;
    {
        // The call holds a copy of the pipe's end until it goes.
        QDBusMessage call = QDBusMessage::createMethodCall(
            owner, QStringLiteral("/org/kde/KWin/ScreenShot2"),
            QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureArea"));
        const QVariantMap options{{QStringLiteral("include-cursor"), false},
                                  {QStringLiteral("native-resolution"), true}};
        call << area.x() << area.y() << uint(area.width()) << uint(area.height()) << options
             << QVariant::fromValue(QDBusUnixFileDescriptor(pipe.write));
        reply = bus.call(call, QDBus::Block, int(std::max<qint64>(1, deadline.remainingTime())));
    }
    close(pipe.write); // KWin writes through its own copy
    pipe.write = -1;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QVariantMap results = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    const int width = results.value(QStringLiteral("width")).toInt();
    const int height = results.value(QStringLiteral("height")).toInt();
    const int stride = results.value(QStringLiteral("stride")).toInt();
    const auto format = static_cast<QImage::Format>(results.value(QStringLiteral("format")).toInt());
    // Only the raw picture of a size that can be, in a format of 4 bytes a pixel.
    const bool known = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
                       || format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGBX8888
                       || format == QImage::Format_RGBA8888 || format == QImage::Format_RGBA8888_Premultiplied;
    // The answer says how much follows: no more than the area asked for at
    // a few device pixels a point, in rows of little padding.
    constexpr int kMostScale = 4;
    if (results.value(QStringLiteral("type")).toString() != QLatin1String("raw") || !known || width <= 0
        || height <= 0 || width > area.width() * kMostScale || height > area.height() * kMostScale
        || width > kLargest || height > kLargest || stride < width * 4 || stride > width * 4 + 256)
        return {};

    QByteArray data(qsizetype(stride) * height, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < data.size()) {
        const ssize_t got = read(pipe.read, data.data() + filled, std::size_t(data.size() - filled));
        if (got > 0) {
            filled += got;
            continue;
        }
        if (got == 0 || (errno != EAGAIN && errno != EINTR) || deadline.hasExpired())
            break;
        pollfd wait{pipe.read, POLLIN, 0};
        poll(&wait, 1, int(std::max<qint64>(1, deadline.remainingTime())));
    }
    if (filled < data.size())
        return {};
    // A deep copy first: a conversion to the format it already has would
    // share the bytes that go with this function.
    return QImage(reinterpret_cast<const uchar*>(data.constData()), width, height, stride, format)
        .copy()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace platform
