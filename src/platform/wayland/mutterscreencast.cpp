/*
 * Takes one picture of a desktop area through Mutter's screen cast service. The constructor starts
 * the deadline and asks for a session. created() then asks RecordArea, subscribes to the stream's
 * PipeWireStreamAdded signal and asks Start. streamAdded() hands the PipeWire node to a
 * PipeWireFrame, whose first frame ends the job. finish() is the one exit: it stops the deadline,
 * ends session and stream, and calls taken_ once, after which taken_ is empty and later answers
 * are ignored.
 */
#include "platform/wayland/mutterscreencast.h"

#include "platform/wayland/compositorservice.h"
#include "platform/wayland/pipewireframe.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QPointer>
#include <QVariantMap>

namespace platform {
namespace {

constexpr int kLargest = 16384;
const QString kScreenCast = QStringLiteral("org.gnome.Mutter.ScreenCast");
const QString kSession = QStringLiteral("org.gnome.Mutter.ScreenCast.Session");
const QString kStream = QStringLiteral("org.gnome.Mutter.ScreenCast.Stream");

// The object path in an answer when it is one of Mutter's of that kind.
QString pathIn(const QDBusMessage& reply, const QString& prefix)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return {};
    const QString path = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    return path.startsWith(prefix) ? path : QString();
}

} // namespace

MutterScreenCast::MutterScreenCast(const QDBusConnection& bus, const QString& service, const QRect& area,
                                   int timeoutMs, Taken taken, QObject* parent)
    : QObject(parent), bus_(bus), service_(service), area_(area), taken_(std::move(taken))
{
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { finish({}, false); });
    // Started before anything is asked, so the whole exchange, PipeWire included, must fit in
    // timeoutMs.
    deadline_.start(timeoutMs);
    if (!bus_.isConnected() || service_.isEmpty() || area.isEmpty() || area.width() > kLargest
        || area.height() > kLargest) {
        // Deferred so that taken never runs inside the constructor; bad input is not reported as
        // refused.
        QTimer::singleShot(0, this, [this] { finish({}, false); });
        return;
    }
    // The session's answer is heard even once this object is gone: a
    // session made for nobody is stopped at once, or GNOME would go on
    // showing the screen as shared.
    QDBusMessage create = QDBusMessage::createMethodCall(service_, QStringLiteral("/org/gnome/Mutter/ScreenCast"),
                                                         kScreenCast, QStringLiteral("CreateSession"));
    create << QVariantMap();
    auto* creating = new QDBusPendingCallWatcher(bus_.asyncCall(create));
    // The watcher has no parent, is its own context and has bus and service copied, so the answer
    // arrives after this object is gone. It is passed on only while a picture is still awaited;
    // otherwise any session it made is stopped.
    connect(creating, &QDBusPendingCallWatcher::finished, creating,
            [self = QPointer<MutterScreenCast>(this), bus = bus_, service = service_](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusMessage reply = done->reply();
                const QString session = pathIn(reply, QStringLiteral("/org/gnome/Mutter/ScreenCast/Session/"));
                if (self && self->taken_) {
                    self->created(session, reply);
                } else if (!session.isEmpty()) {
                    QDBusConnection(bus).asyncCall(
                        QDBusMessage::createMethodCall(service, session, kSession, QStringLiteral("Stop")));
                }
            });
}

void MutterScreenCast::created(const QString& session, const QDBusMessage& reply)
{
    session_ = session;
    // The path is empty for an error or for an answer that is not a session path; refusedBy judges
    // which counts as refused.
    if (session_.isEmpty()) {
        finish({}, refusedBy(reply));
        return;
    }
    // Without the pointer: the lens draws its own.
    const QVariantMap properties{{QStringLiteral("cursor-mode"), QVariant::fromValue(uint(0))}};
    ask(session_, kSession, QStringLiteral("RecordArea"),
        {area_.x(), area_.y(), area_.width(), area_.height(), properties}, [this](const QDBusMessage& answer) {
            // The deadline may have ended the job while RecordArea was pending.
            if (!taken_)
                return;
            stream_ = pathIn(answer, QStringLiteral("/org/gnome/Mutter/ScreenCast/Stream/"));
            if (stream_.isEmpty()) {
                finish({}, refusedBy(answer));
                return;
            }
            // Subscribed before Start so that the stream's announcement cannot be missed.
            bus_.connect(service_, stream_, kStream, QStringLiteral("PipeWireStreamAdded"), this,
                         SLOT(streamAdded(uint)));
            ask(session_, kSession, QStringLiteral("Start"), {}, [this](const QDBusMessage& started) {
                // A successful Start needs nothing more: the picture comes through streamAdded.
                if (taken_ && started.type() != QDBusMessage::ReplyMessage)
                    finish({}, refusedBy(started));
            });
        });
}

// Destroyed before finishing, the session is still ended and taken is never called.
MutterScreenCast::~MutterScreenCast() { stop(); }

void MutterScreenCast::ask(const QString& path, const QString& interface, const QString& method,
                           const QVariantList& arguments, std::function<void(const QDBusMessage&)> answered)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service_, path, interface, method);
    call.setArguments(arguments);
    // Parented to this and with this as context, so answers for a destroyed object go with the
    // watcher.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [answered = std::move(answered)](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                answered(done->reply());
            });
}

void MutterScreenCast::streamAdded(uint node)
{
    // A second announcement, or one after finish, is ignored.
    if (frame_ || !taken_)
        return;
    // The frame gets what is left of the deadline, at least 1 ms, while the deadline keeps
    // running, so whichever ends first finishes.
    frame_ = new PipeWireFrame(node, std::max(1, deadline_.remainingTime()),
                               [this](const QImage& frame) { finish(frame, false); }, this);
}

void MutterScreenCast::finish(const QImage& picture, bool refused)
{
    deadline_.stop();
    // The session ends before taken runs, whatever taken then does with this object.
    stop();
    // taken_ is emptied before the call, so a second finish, or one reached from within taken,
    // calls nothing.
    if (const Taken taken = std::exchange(taken_, nullptr))
        taken(picture, refused);
}

void MutterScreenCast::stop()
{
    if (!stream_.isEmpty())
        bus_.disconnect(service_, stream_, kStream, QStringLiteral("PipeWireStreamAdded"), this,
                        SLOT(streamAdded(uint)));
    // Ended, so that GNOME stops showing the screen as shared; a session
    // asked for and not yet made ends when its answer comes.
    if (!session_.isEmpty()) {
        bus_.asyncCall(QDBusMessage::createMethodCall(service_, session_, kSession, QStringLiteral("Stop")));
        session_.clear();
    }
    stream_.clear();
    if (frame_) {
        // Deleted later, not now: finish, and so stop, can be reached from within the frame's own
        // callback.
        frame_->deleteLater();
        frame_ = nullptr;
    }
}

} // namespace platform
