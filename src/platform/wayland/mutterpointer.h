#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QTimer>

#include <functional>

#include <sys/types.h>

namespace platform {

class MutterScales;

// Moves GNOME's pointer, which no Wayland protocol of Mutter offers to
// clients, through Mutter's remote desktop service on the session bus. A
// session is opened at the first move and closed after a pause: while one
// is open GNOME shows that the desktop is remote-controlled. Moves are sent
// relative, since absolute ones need a screen-cast stream; the caller knows
// where the pointer is. Never waits on the service.
class MutterPointer final : public QObject {
    Q_OBJECT

public:
    static constexpr int kIdleMs = 10000;
    static constexpr int kRetryMs = 15000;

    // Used only where the service is the compositor's (compositor: its
    // process, see compositorService). A session closes after idleMs
    // without a move; after a failure the service is asked again no sooner
    // than retryMs later.
    MutterPointer(QDBusConnection bus, pid_t compositor, int idleMs = kIdleMs, int retryMs = kRetryMs,
                  QObject* parent = nullptr);
    ~MutterPointer() override;

    // False where the service is missing, not the compositor's or answers
    // nonsense, and for a while after it failed.
    bool available() const { return state_ != State::Unavailable && !retry_.isActive(); }
    // A distance in the compositor's pixels from a place (where Mutter's
    // scale for the monitor there is taken out); moves asked while the
    // session starts are sent together once it has.
    void moveBy(QPointF delta, QPointF from);
    // A motion of nothing, which makes Mutter tell the window under the
    // pointer where it is; `sent` is called once it has gone out (at once
    // when a session is open), or once it cannot go (the service failed or
    // is missing). A nudge asked before that replaces the earlier one.
    void nudge(std::function<void()> sent);
    // Whether a session is open (tests).
    bool inSession() const { return state_ == State::Started; }

private:
    enum class State { Unavailable, Idle, Creating, Starting, Started };

    void create();
    void created(const QString& session, bool refused);
    void started(bool ok);
    void stop();
    void send();
    Q_SLOT void closed();
    void fail(bool forGood);
    void nudgeDone();

    QDBusConnection bus_;
    pid_t compositor_;
    MutterScales* scales_ = nullptr;
    State state_ = State::Unavailable;
    QString owner_;   // the service's unique name while a session is asked for or open
    QString session_;
    QPointF pending_;
    std::function<void()> nudged_; // told once the motion of nothing has gone out
    QTimer idle_;
    QTimer retry_;
};

} // namespace platform
