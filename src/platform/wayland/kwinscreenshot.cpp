#include "platform/wayland/kwinscreenshot.h"

#include "platform/wayland/compositorservice.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QSocketNotifier>
#include <QVariantMap>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kLargest = 16384;
// The answer says how much follows: no more than the area asked for at a
// few device pixels a point, in rows of little padding.
constexpr int kMostScale = 4;
constexpr int kMostPadding = 256;

} // namespace

KwinScreenshot::KwinScreenshot(const QDBusConnection& bus, const QString& service, const QRect& area, int timeoutMs,
                               Taken taken, QObject* parent)
    : QObject(parent), area_(area), taken_(std::move(taken))
{
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { finish({}, false); });
    int ends[2];
    if (!bus.isConnected() || service.isEmpty() || area.isEmpty() || area.width() > kLargest
        || area.height() > kLargest || pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Told from the event loop, as every other answer is.
        QTimer::singleShot(0, this, [this] { finish({}, false); });
        return;
    }
    pipe_ = ends[0];
    mostBytes_ = (qsizetype(area.width()) * kMostScale * 4 + kMostPadding) * area.height() * kMostScale;
    {
        // The call holds a copy of the pipe's other end until it goes; KWin
        // writes through its own copy.
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/kde/KWin/ScreenShot2"),
                                                           QStringLiteral("org.kde.KWin.ScreenShot2"),
                                                           QStringLiteral("CaptureArea"));
        const QVariantMap options{{QStringLiteral("include-cursor"), false},
                                  {QStringLiteral("native-resolution"), true}};
        call << area.x() << area.y() << uint(area.width()) << uint(area.height()) << options
             << QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]));
        close(ends[1]);
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, &KwinScreenshot::answered);
    }
    // The pixels may come before the answer: read as they come.
    notifier_ = new QSocketNotifier(pipe_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &KwinScreenshot::readable);
    deadline_.start(timeoutMs);
}

KwinScreenshot::~KwinScreenshot() { closePipe(); }

void KwinScreenshot::answered(QDBusPendingCallWatcher* call)
{
    call->deleteLater();
    const QDBusMessage reply = call->reply();
    if (reply.type() == QDBusMessage::ErrorMessage) {
        finish({}, refusedBy(reply));
        return;
    }
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        finish({}, false);
        return;
    }
    const QVariantMap results = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    Layout layout;
    layout.width = results.value(QStringLiteral("width")).toInt();
    layout.height = results.value(QStringLiteral("height")).toInt();
    layout.stride = results.value(QStringLiteral("stride")).toInt();
    layout.format = static_cast<QImage::Format>(results.value(QStringLiteral("format")).toInt());
    // Only the raw picture of a size that can be, in a format of 4 bytes a pixel.
    const QImage::Format format = layout.format;
    const bool known = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
                       || format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGBX8888
                       || format == QImage::Format_RGBA8888 || format == QImage::Format_RGBA8888_Premultiplied;
    if (results.value(QStringLiteral("type")).toString() != QLatin1String("raw") || !known || layout.width <= 0
        || layout.height <= 0 || layout.width > area_.width() * kMostScale
        || layout.height > area_.height() * kMostScale || layout.width > kLargest || layout.height > kLargest
        || layout.stride < layout.width * 4 || layout.stride > layout.width * 4 + kMostPadding) {
        finish({}, false);
        return;
    }
    layout_ = layout;
    pixels_.reserve(qsizetype(layout.stride) * layout.height);
    complete();
}

void KwinScreenshot::readable()
{
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(pipe_, chunk, sizeof chunk);
        if (got > 0) {
            pixels_.append(chunk, got);
            const qsizetype expected = layout_ ? qsizetype(layout_->stride) * layout_->height : mostBytes_;
            if (pixels_.size() > expected) {
                finish({}, false); // more than the picture: nonsense
                return;
            }
            continue;
        }
        if (got == 0) {
            ended_ = true;
            notifier_->setEnabled(false);
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN) {
            ended_ = true;
            notifier_->setEnabled(false);
        }
        break;
    }
    complete();
}

void KwinScreenshot::complete()
{
    if (!layout_)
        return; // the answer says what to expect
    const Layout& layout = *layout_;
    const qsizetype expected = qsizetype(layout.stride) * layout.height;
    if (pixels_.size() < expected) {
        if (ended_)
            finish({}, false); // cut short
        return;
    }
    // A deep copy first: a conversion to the format it already has would
    // share the bytes that go with this object.
    finish(QImage(reinterpret_cast<const uchar*>(pixels_.constData()), layout.width, layout.height, layout.stride,
                  layout.format)
               .copy()
               .convertToFormat(QImage::Format_RGB32),
           false);
}

void KwinScreenshot::finish(const QImage& picture, bool refused)
{
    deadline_.stop();
    closePipe();
    pixels_ = QByteArray();
    if (const Taken taken = std::exchange(taken_, nullptr))
        taken(picture, refused);
}

void KwinScreenshot::closePipe()
{
    if (notifier_) {
        notifier_->setEnabled(false);
        delete notifier_;
        notifier_ = nullptr;
    }
    if (pipe_ >= 0) {
        close(pipe_);
        pipe_ = -1;
    }
}

} // namespace platform
