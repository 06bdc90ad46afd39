/*
 * Moves GNOME's pointer by sending relative motions to a Mutter remote desktop session that is
 * opened on demand. A move or nudge on an idle object asks for a session (create), starts it
 * (created), then sends the motion (started, send). Moves asked for in the meantime add up in
 * pending_ and go out together. Each reply is checked against state_ and the owner or session it
 * was meant for, so late answers are dropped and orphan sessions stopped. The idle timer, Mutter's
 * Closed signal and failures all lead back to Idle.
 */
#include "platform/wayland/mutterpointer.h"

#include "platform/wayland/compositorservice.h"
#include "platform/wayland/mutterscales.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace platform {
namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kPath = QStringLiteral("/org/gnome/Mutter/RemoteDesktop");
const QString kSessionInterface = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
constexpr int kCallMs = 2000;

// Mutter's sessions live under its own path; anything else is not one.
bool isSession(const QString& path) { return path.startsWith(kPath + QLatin1Char('/')); }

void sendStop(const QDBusConnection& bus, const QString& owner, const QString& session)
{
    QDBusConnection(bus).send(QDBusMessage::createMethodCall(owner, session, kSessionInterface, QStringLiteral("Stop")));
}

} // namespace

MutterPointer::MutterPointer(QDBusConnection bus, pid_t compositor, int idleMs, int retryMs, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), compositor_(compositor)
{
    // Without a compositor-owned service, state_ stays Unavailable and scales_ stays null;
    // available() is then false, so moveBy never reaches scales_.
    if (!compositorService(bus_, kService, compositor_).isEmpty()) {
        state_ = State::Idle;
        scales_ = new MutterScales(bus_, compositor_, this);
    }
    idle_.setSingleShot(true);
    idle_.setInterval(idleMs);
    connect(&idle_, &QTimer::timeout, this, &MutterPointer::stop);
    retry_.setSingleShot(true);
    retry_.setInterval(retryMs);
}

MutterPointer::~MutterPointer()
{
    nudged_ = nullptr; // its owner goes too
    stop();
}

void MutterPointer::moveBy(QPointF delta, QPointF from)
{
    if (!available())
        return;
    // Mutter multiplies relative moves by the monitor's scale, so that scale is divided out first:
    // a 10-pixel move from a point on a scale-2 monitor adds 5, which Mutter turns back into 10.
    pending_ += delta / scales_->at(from);
    if (state_ == State::Idle)
        create();
    else if (state_ == State::Started)
        send();
}

void MutterPointer::nudge(std::function<void()> sent)
{
    nudged_ = std::move(sent);
    if (!available()) {
        // Deferred to the event loop so that `sent` never runs inside nudge() itself.
        QTimer::singleShot(0, this, &MutterPointer::nudgeDone);
        return;
    }
    // While Creating or Starting the nudge waits; send() later sends a zero motion because nudged_
    // is set.
    if (state_ == State::Idle)
        create();
    else if (state_ == State::Started)
        send();
}

void MutterPointer::nudgeDone()
{
    if (const auto sent = std::exchange(nudged_, nullptr))
        sent();
}

void MutterPointer::create()
{
    // Asked again each time: the name may have changed hands.
    owner_ = compositorService(bus_, kService, compositor_);
    if (owner_.isEmpty()) {
        fail(false);
        return;
    }
    state_ = State::Creating;
    const QDBusMessage request =
        QDBusMessage::createMethodCall(owner_, kPath, kService, QStringLiteral("CreateSession"));
    // Not this object's: a session made after it has gone is stopped all the same.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(request, kCallMs));
    // The watcher has no parent and the lambda copies bus and owner, so the answer is handled even
    // after this object is gone. Only a reply still awaited from the same owner goes on; any other
    // valid session is stopped.
    connect(watcher, &QDBusPendingCallWatcher::finished,
            [self = QPointer<MutterPointer>(this), bus = bus_, owner = owner_](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *call;
                const QString path = reply.isValid() ? reply.value().path() : QString();
                if (self && self->state_ == State::Creating && self->owner_ == owner)
                    self->created(path, reply.isError());
                else if (isSession(path))
                    sendStop(bus, owner, path);
            });
}

void MutterPointer::created(const QString& session, bool refused)
{
    // An error reply, a timeout after kCallMs included, means `refused`.
    if (refused) {
        fail(false); // refused, late or gone: perhaps not for long
        return;
    }
    // A success whose path is not under Mutter's path is nonsense, so the service is given up for
    // good.
    if (!isSession(session)) {
        fail(true);
        return;
    }
    session_ = session;
    state_ = State::Starting;
    // Listening for Closed before Start means a session ended during start is still noticed.
    bus_.connect(owner_, session_, kSessionInterface, QStringLiteral("Closed"), this, SLOT(closed()));
    const QDBusMessage start =
        QDBusMessage::createMethodCall(owner_, session_, kSessionInterface, QStringLiteral("Start"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(start, kCallMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, session](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (state_ == State::Starting && session_ == session)
            started(!call->isError());
    });
}

void MutterPointer::started(bool ok)
{
    if (!ok) {
        fail(false);
        return;
    }
    state_ = State::Started;
    send();
}

void MutterPointer::send()
{
    // The idle timer restarts on each send, moves or not, so with the defaults a session closes 10
    // seconds after the last one.
    idle_.start();
    if (pending_.isNull() && !nudged_)
        return;
    QDBusMessage motion = QDBusMessage::createMethodCall(owner_, session_, kSessionInterface,
                                                         QStringLiteral("NotifyPointerMotionRelative"));
    motion << pending_.x() << pending_.y();
    // Nothing to wait for: the pointer's own move is the answer.
    bus_.send(motion);
    pending_ = {};
    nudgeDone();
}

void MutterPointer::stop()
{
    idle_.stop();
    if (!session_.isEmpty()) {
        bus_.disconnect(owner_, session_, kSessionInterface, QStringLiteral("Closed"), this, SLOT(closed()));
        sendStop(bus_, owner_, session_);
        session_.clear();
    }
    // A session still being made is stopped when it comes (see create).
    owner_.clear();
    // Leaving Creating makes create's watcher treat a pending answer as an orphan and stop it;
    // Unavailable stays Unavailable.
    if (state_ != State::Unavailable)
        state_ = State::Idle;
}

void MutterPointer::closed()
{
    // GNOME ends a session when the user stops it from the top bar; the
    // next move opens another.
    idle_.stop();
    // Mutter has already ended the session, so no Stop is sent; moves asked for it are dropped and
    // a waiting nudge is released.
    bus_.disconnect(owner_, session_, kSessionInterface, QStringLiteral("Closed"), this, SLOT(closed()));
    session_.clear();
    owner_.clear();
    pending_ = {};
    if (state_ != State::Unavailable)
        state_ = State::Idle;
    nudgeDone();
}

void MutterPointer::fail(bool forGood)
{
    stop();
    pending_ = {};
    // stop() left state_ Idle; otherwise the running retry_ keeps available() false for retryMs,
    // after which the next move asks again.
    if (forGood)
        state_ = State::Unavailable;
    else
        retry_.start();
    nudgeDone(); // nothing better is to be had
}

} // namespace platform
