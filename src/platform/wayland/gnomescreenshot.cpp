/*
 * Takes one screenshot of an area through GNOME Shell. The constructor checks the request, makes a
 * temporary folder and sends ScreenshotArea without waiting, naming a PNG in that folder. answered
 * checks the reply and reads the file. finish can be reached from the reply, from the deadline or
 * from the early failure; it stops the timer, removes the folder with its file and hands the
 * result to taken.
 */
#include "platform/wayland/gnomescreenshot.h"

#include "platform/wayland/compositorservice.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace platform {
namespace {

// The widest or tallest area asked for, in pixels.
constexpr int kLargest = 16384;
// The file may be larger than the area by the screen's scale: a 1920-wide area allows a PNG up to
// 7680 wide.
constexpr int kMostScale = 4; // device pixels a point

} // namespace

GnomeScreenshot::GnomeScreenshot(const QDBusConnection& bus, const QString& service, const QRect& area, int timeoutMs,
                                 Taken taken, QObject* parent)
    : QObject(parent), area_(area), taken_(std::move(taken))
{
    deadline_.setSingleShot(true);
    // The deadline and a late reply may both arrive; finish empties taken_, so only the first of
    // them is told.
    connect(&deadline_, &QTimer::timeout, this, [this] { finish({}, false); });
    // A folder only we may enter, in the user's runtime folder (memory).
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    folder_ = std::make_unique<QTemporaryDir>(base + QStringLiteral("/presenter-shot-XXXXXX"));
    if (!bus.isConnected() || service.isEmpty() || area.isEmpty() || area.width() > kLargest
        || area.height() > kLargest || !folder_->isValid()) {
        // Told from the event loop, as every other answer is.
        QTimer::singleShot(0, this, [this] { finish({}, false); });
        return;
    }
    file_ = folder_->filePath(QStringLiteral("screen.png"));
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/gnome/Shell/Screenshot"),
                                                       QStringLiteral("org.gnome.Shell.Screenshot"),
                                                       QStringLiteral("ScreenshotArea"));
    // The false asks for no flash; the Shell writes to file_.
    call << area.x() << area.y() << area.width() << area.height() << false << file_;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &GnomeScreenshot::answered);
    deadline_.start(timeoutMs);
}

GnomeScreenshot::~GnomeScreenshot() = default;

void GnomeScreenshot::answered(QDBusPendingCallWatcher* call)
{
    // Deleted later, since it is the one sending this signal.
    call->deleteLater();
    const QDBusMessage reply = call->reply();
    if (reply.type() == QDBusMessage::ErrorMessage) {
        finish({}, refusedBy(reply));
        return;
    }
    // A success has two values: a flag and the file written.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        finish({}, false);
        return;
    }
    if (!reply.arguments().at(0).toBool()) {
        finish({}, true); // the Shell said no
        return;
    }
    // Only the file asked for, of the size asked for.
    QFile png(file_);
    // 16384 × 16384 bytes, 256 MiB.
    constexpr qint64 kMostBytes = qint64(kLargest) * kLargest; // well above any PNG of a screen
    if (!png.open(QIODevice::ReadOnly) || png.size() > kMostBytes) {
        finish({}, false);
        return;
    }
    QImageReader reader(&png, "png");
    const QSize size = reader.size();
    // size() reads only the header, so an oversized picture is refused before it is decoded.
    if (!size.isValid() || size.width() > area_.width() * kMostScale || size.height() > area_.height() * kMostScale) {
        finish({}, false);
        return;
    }
    // A failed decode gives a null image, told as not refused.
    finish(reader.read().convertToFormat(QImage::Format_RGB32), false);
}

void GnomeScreenshot::finish(const QImage& picture, bool refused)
{
    deadline_.stop();
    // Removing the folder deletes the PNG; the image already holds its pixels.
    folder_.reset();
    if (const Taken taken = std::exchange(taken_, nullptr))
        taken(picture, refused);
}

} // namespace platform
