// GNOME's pointer moved through Mutter's remote desktop service, played here
// by a service of the test's own on a private session bus.
#include "platform/wayland/mutterpointer.h"
#include "support/privatebus.h"
#include "support/wait.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>
#include <vector>

using platform::MutterPointer;

namespace {

// Owned by this test's process once SetUp registers it, which is why getpid() counts as the
// compositor by default.
const QString kService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");

// Counts shared by the fake service and its sessions, which the tests read to see what the client
// asked for.
struct Record {
    int sessions = 0;
    int starts = 0;
    int stops = 0;
    std::vector<QPointF> motions;
};

class FakeSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.RemoteDesktop.Session")

public:
    explicit FakeSession(Record& record) : record_(record) {}

public slots:
    void Start() { ++record_.starts; }
    void Stop() { ++record_.stops; }
    // Each call is one entry, so moves the client sends together show as a single summed point.
    void NotifyPointerMotionRelative(double dx, double dy) { record_.motions.emplace_back(dx, dy); }

signals:
    // Emitted by the test to act as GNOME ending the session; it reaches the bus because sessions
    // are registered with their signals exported.
    void Closed();

private:
    Record& record_;
};

class FakeRemoteDesktop : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.RemoteDesktop")

public:
    FakeRemoteDesktop(QDBusConnection bus, Record& record) : bus_(std::move(bus)), record_(record) {}
    // refuse answers CreateSession with AccessDenied; a non-empty answer returns that path with no
    // object behind it.
    bool refuse = false;
    QString answer; // a path to answer instead of a session's
    std::vector<std::unique_ptr<FakeSession>> sessions;

public slots:
    QDBusObjectPath CreateSession()
    {
        if (refuse) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("no"));
            return {};
        }
        if (!answer.isEmpty())
            return QDBusObjectPath(answer);
        // Paths end u1, u2 and so on, numbered by the sessions made so far.
        const QString path = QStringLiteral("/org/gnome/Mutter/RemoteDesktop/Session/u%1").arg(++record_.sessions);
        sessions.push_back(std::make_unique<FakeSession>(record_));
        bus_.registerObject(path, sessions.back().get(), QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection bus_;
    Record& record_;
};

class MutterPointerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus_.start())
            GTEST_SKIP() << "no dbus-daemon of the test's own";
        desktop_ = std::make_unique<FakeRemoteDesktop>(bus_.service(), record_);
        ASSERT_TRUE(bus_.service().registerObject(QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), desktop_.get(),
                                                  QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus_.service().registerService(kService));
    }

    void TearDown() override { desktop_.reset(); }

    // Defaults: the pointer's own idle and retry times, and this process as the compositor because
    // it owns the service name.
    std::unique_ptr<MutterPointer> pointer(int idleMs = MutterPointer::kIdleMs, pid_t compositor = getpid(),
                                           int retryMs = MutterPointer::kRetryMs)
    {
        return std::make_unique<MutterPointer>(bus_.client(), compositor, idleMs, retryMs);
    }

    PrivateBus bus_;
    Record record_;
    std::unique_ptr<FakeRemoteDesktop> desktop_;
};

TEST_F(MutterPointerTest, MovesAskedWhileTheSessionStartsAreSentTogetherThenEachAsItComes)
{
    auto mutter = pointer();
    ASSERT_TRUE(mutter->available());
    // Both moves are asked before the session has started, so they arrive as one motion of (3+1,
    // 4+1) = (4, 5); the move after it goes alone.
    mutter->moveBy({3, 4}, {});
    mutter->moveBy({1, 1}, {});
    ASSERT_TRUE(waitUntil([&] { return !record_.motions.empty(); }));
    EXPECT_EQ(record_.motions, std::vector<QPointF>({{4, 5}}));
    mutter->moveBy({2, 0}, {});
    ASSERT_TRUE(waitUntil([&] { return record_.motions.size() == 2; }));
    EXPECT_EQ(record_.motions.back(), QPointF(2, 0));
    EXPECT_EQ(record_.sessions, 1);
    EXPECT_EQ(record_.starts, 1);
}

TEST_F(MutterPointerTest, ASessionClosesAfterAPauseAndWhenGnomeEndsItAndTheNextMoveOpensAnother)
{
    // A 100 ms idle time, so the session stops soon after the first move.
    auto mutter = pointer(100);
    mutter->moveBy({1, 0}, {});
    ASSERT_TRUE(waitUntil([&] { return record_.stops == 1; })) << "closed after the pause";
    EXPECT_FALSE(mutter->inSession());
    mutter->moveBy({0, 1}, {});
    ASSERT_TRUE(waitUntil([&] { return record_.motions.size() == 2; }));
    EXPECT_EQ(record_.sessions, 2);

    // The user ends it from the top bar.
    mutter = pointer();
    // This new pointer opens session 3, whose Closed is emitted below, and the move after that
    // opens session 4 and sends the fourth motion.
    mutter->moveBy({1, 0}, {});
    ASSERT_TRUE(waitUntil([&] { return mutter->inSession(); }));
    emit desktop_->sessions.back()->Closed();
    ASSERT_TRUE(waitUntil([&] { return !mutter->inSession(); }));
    mutter->moveBy({5, 5}, {});
    ASSERT_TRUE(waitUntil([&] { return record_.motions.size() == 4; }));
    EXPECT_EQ(record_.sessions, 4);
    EXPECT_EQ(record_.motions.back(), QPointF(5, 5));
}

TEST_F(MutterPointerTest, OnlyTheCompositorsServiceIsUsed)
{
    EXPECT_TRUE(pointer()->available()) << "the service is ours, as the compositor is in this test";
    // KDE Plasma's KWin runs under a wrapper that holds the socket.
    EXPECT_TRUE(pointer(MutterPointer::kIdleMs, getppid())->available()) << "the service's parent holds the socket";
    // A pid far above this one stands for another process owning the name, and 0 for an unknown
    // compositor.
    EXPECT_FALSE(pointer(MutterPointer::kIdleMs, getpid() + 100000)->available()) << "another process owns the name";
    EXPECT_FALSE(pointer(MutterPointer::kIdleMs, 0)->available()) << "the compositor is unknown";
}

TEST_F(MutterPointerTest, ARefusedSessionIsAskedForAgainLaterAndNonsenseNever)
{
    desktop_->refuse = true;
    // Retries after 200 ms, so the second wait sees the session asked for again once refuse is
    // cleared.
    auto mutter = pointer(MutterPointer::kIdleMs, getpid(), 200);
    mutter->moveBy({1, 0}, {});
    ASSERT_TRUE(waitUntil([&] { return !mutter->available(); })) << "refused: the caller warps through X meanwhile";
    desktop_->refuse = false;
    ASSERT_TRUE(waitUntil([&] { return mutter->available(); })) << "asked again after a while";
    mutter->moveBy({0, 7}, {});
    ASSERT_TRUE(waitUntil([&] { return !record_.motions.empty(); }));
    EXPECT_EQ(record_.motions, std::vector<QPointF>({{0, 7}})) << "moves asked while refused are not kept";

    desktop_->answer = QStringLiteral("/org/freedesktop/Elsewhere");
    // The answered path has no session object; with retries every 50 ms, the 400 ms of waiting
    // spans several retries, yet the pointer must stay unavailable.
    auto elsewhere = pointer(MutterPointer::kIdleMs, getpid(), 50);
    elsewhere->moveBy({1, 0}, {});
    ASSERT_TRUE(waitUntil([&] { return !elsewhere->available(); })) << "a path not Mutter's";
    QThread::msleep(100);
    EXPECT_FALSE(waitUntil([&] { return elsewhere->available(); }, 300)) << "for good";
}

TEST_F(MutterPointerTest, ASessionMadeAsThePointerGoesIsStopped)
{
    // The temporary is destroyed right after asking, so the session made in answer must be stopped
    // without ever being started.
    pointer()->moveBy({1, 0}, {}); // gone before the service answers
    ASSERT_TRUE(waitUntil([&] { return record_.sessions == 1 && record_.stops == 1; }))
        << record_.sessions << " sessions, " << record_.stops << " stopped";
    EXPECT_EQ(record_.starts, 0);

    auto mutter = pointer();
    mutter->moveBy({1, 0}, {});
    ASSERT_TRUE(waitUntil([&] { return mutter->inSession(); }));
    // Destroying a pointer that is in a session stops that session.
    mutter.reset();
    ASSERT_TRUE(waitUntil([&] { return record_.stops == 2; })) << "an open session ends with it";
}

} // namespace

#include "mutterpointer_test.moc"

TEST_F(MutterPointerTest, ANudgeIsAMotionOfNothingAndItsSenderIsToldEvenWhenItCannotGo)
{
    // Sent once the session has started, and again at once in one.
    auto mutter = pointer();
    int told = 0;
    mutter->nudge([&] { ++told; });
    // Not told at once: the session has not started yet.
    EXPECT_EQ(told, 0);
    ASSERT_TRUE(waitUntil([&] { return told == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !record_.motions.empty(); }));
    EXPECT_EQ(record_.motions, std::vector<QPointF>({{0, 0}}));
    mutter->nudge([&] { ++told; });
    // Already in a session, the second nudge is told before it returns.
    EXPECT_EQ(told, 2);
    ASSERT_TRUE(waitUntil([&] { return record_.motions.size() == 2; }));

    // Refused: told all the same, so that no one waits for it.
    desktop_->refuse = true;
    // A 10 s retry keeps it refused for the rest of the test.
    auto refused = pointer(MutterPointer::kIdleMs, getpid(), 10000);
    int toldRefused = 0;
    refused->nudge([&] { ++toldRefused; });
    ASSERT_TRUE(waitUntil([&] { return toldRefused == 1; }));
    refused->nudge([&] { ++toldRefused; }); // unavailable now
    ASSERT_TRUE(waitUntil([&] { return toldRefused == 2; }));

    // Gone before the session started: not told, its owner is gone too.
    desktop_->refuse = false;
    bool toldGone = false;
    // Destroyed before the session starts; the sleep and the event processing give any reply time
    // to arrive before the check.
    pointer()->nudge([&] { toldGone = true; });
    QThread::msleep(100);
    QCoreApplication::processEvents();
    EXPECT_FALSE(toldGone);
}
