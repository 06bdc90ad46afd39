#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QTimer>

#include <sys/types.h>

class QDBusPendingCallWatcher;

namespace platform {

// Moves GNOME's pointer, which no Wayland protocol of Mutter offers to
// clients, through Mutter's remote desktop service on the session bus. A
// session is opened at the first move and closed after a pause: while one
// is open GNOME shows that the desktop is remote-controlled. Moves are sent
// relative, since absolute ones need a screen-cast stream; the caller knows
// where the pointer is. Never waits on the bus.
class MutterPointer final : public QObject {
    Q_OBJECT

public:
    static constexpr int kIdleMs = 10000;

    // Used only where the service is the compositor's (compositor: its
    // process, see isCompositorService). A session closes after idleMs
    // without a move.
    MutterPointer(QDBusConnection bus, pid_t compositor, int idleMs = kIdleMs, QObject* parent = nullptr);
    ~MutterPointer() override;

    // False where the service is missing, not the compositor's, or has
    // refused a session.
    bool available() const { return state_ != State::Unavailable; }
    // A distance in the compositor's pixels; moves asked while the session
    // starts are sent together once it has.
    void moveBy(QPointF delta);
    // Whether a session is open (tests).
    bool inSession() const { return state_ == State::Started; }

private:
    enum class State { Unavailable, Idle, Creating, Starting, Started };

    void create();
    void created(QDBusPendingCallWatcher* call);
    void started(QDBusPendingCallWatcher* call);
    void stop();
    void send();
    Q_SLOT void closed();
    void refuse();

    QDBusConnection bus_;
    State state_ = State::Unavailable;
    QString session_;
    QPointF pending_;
    QTimer idle_;
};

} // namespace platform
