#include "platform/wayland/mutterpointer.h"

#include "platform/wayland/compositorservice.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace platform {
namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kPath = QStringLiteral("/org/gnome/Mutter/RemoteDesktop");
const QString kSessionInterface = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
constexpr int kCallMs = 2000;

} // namespace

MutterPointer::MutterPointer(QDBusConnection bus, pid_t compositor, int idleMs, QObject* parent)
    : QObject(parent), bus_(std::move(bus))
{
    if (isCompositorService(bus_, kService, compositor))
        state_ = State::Idle;
    idle_.setSingleShot(true);
    idle_.setInterval(idleMs);
    connect(&idle_, &QTimer::timeout, this, &MutterPointer::stop);
}

MutterPointer::~MutterPointer() { stop(); }

void MutterPointer::moveBy(QPointF delta)
{
    if (state_ == State::Unavailable)
        return;
    pending_ += delta;
    if (state_ == State::Idle)
        create();
    else if (state_ == State::Started)
        send();
}

void MutterPointer::create()
{
    state_ = State::Creating;
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("CreateSession"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kCallMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &MutterPointer::created);
}

void MutterPointer::created(QDBusPendingCallWatcher* call)
{
    call->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *call;
    // Mutter's sessions live under its own path; anything else is not one.
    const QString path = reply.isValid() ? reply.value().path() : QString();
    if (state_ != State::Creating)
        return;
    if (!path.startsWith(kPath + QLatin1Char('/'))) {
        refuse();
        return;
    }
    session_ = path;
    state_ = State::Starting;
    bus_.connect(kService, session_, kSessionInterface, QStringLiteral("Closed"), this, SLOT(closed()));
    const QDBusMessage start = QDBusMessage::createMethodCall(kService, session_, kSessionInterface, QStringLiteral("Start"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(start, kCallMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &MutterPointer::started);
}

void MutterPointer::started(QDBusPendingCallWatcher* call)
{
    call->deleteLater();
    if (state_ != State::Starting)
        return;
    if (call->isError()) {
        refuse();
        return;
    }
    state_ = State::Started;
    send();
}

void MutterPointer::send()
{
    idle_.start();
    if (pending_.isNull())
        return;
    QDBusMessage motion = QDBusMessage::createMethodCall(kService, session_, kSessionInterface,
                                                         QStringLiteral("NotifyPointerMotionRelative"));
    motion << pending_.x() << pending_.y();
    // Nothing to wait for: the pointer's own move is the answer.
    bus_.send(motion);
    pending_ = {};
}

void MutterPointer::stop()
{
    idle_.stop();
    if (!session_.isEmpty()) {
        bus_.disconnect(kService, session_, kSessionInterface, QStringLiteral("Closed"), this, SLOT(closed()));
        if (state_ == State::Started || state_ == State::Starting)
            bus_.send(QDBusMessage::createMethodCall(kService, session_, kSessionInterface, QStringLiteral("Stop")));
        session_.clear();
    }
    if (state_ != State::Unavailable)
        state_ = State::Idle;
}

void MutterPointer::closed()
{
    // GNOME ends a session when the user stops it from the top bar; the
    // next move opens another.
    idle_.stop();
    if (!session_.isEmpty())
        bus_.disconnect(kService, session_, kSessionInterface, QStringLiteral("Closed"), this, SLOT(closed()));
    session_.clear();
    pending_ = {};
    if (state_ != State::Unavailable)
        state_ = State::Idle;
}

void MutterPointer::refuse()
{
    stop();
    state_ = State::Unavailable;
    pending_ = {};
}

} // namespace platform
