// Mutter's screen cast service, played here by a service of the test's own on
// a private session bus, with no PipeWire daemon to take its stream: what
// matters is that each session the picture opens is stopped again, since
// GNOME shows the screen as shared while one is open.
#include "platform/wayland/mutterscreencast.h"
#include "support/privatebus.h"
#include "support/wait.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using platform::MutterScreenCast;

namespace {

// Counts shared by reference with every fake, so the fixture's record must outlive them. sessions
// counts sessions created and numbers their paths (u1, u2, …). stopped lists, in order, the paths
// whose Stop came. areas holds each rectangle RecordArea received.
struct Record {
    int sessions = 0;
    int starts = 0;
    QStringList stopped;
    std::vector<QRect> areas;
};

// Exported only for its signal; the node number it sends has no PipeWire behind it.
class FakeStream : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.ScreenCast.Stream")

signals:
    void PipeWireStreamAdded(uint node);
};

class FakeSession : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.ScreenCast.Session")

public:
    FakeSession(QDBusConnection bus, Record& record, QString path) : bus_(std::move(bus)), record_(record), path_(path) {}

public slots:
    // The stream path is numbered with the count of sessions made so far. Replacing stream_
    // destroys any earlier stream object of this session.
    QDBusObjectPath RecordArea(int x, int y, int width, int height, const QVariantMap&)
    {
        record_.areas.emplace_back(x, y, width, height);
        stream_ = std::make_unique<FakeStream>();
        const QString path = QStringLiteral("/org/gnome/Mutter/ScreenCast/Stream/u%1").arg(record_.sessions);
        bus_.registerObject(path, stream_.get(), QDBusConnection::ExportAllSignals);
        return QDBusObjectPath(path);
    }
    void Start()
    {
        // Counts the call, then sends the stream's node 20 ms later so the Start reply leaves
        // first. The timer belongs to the stream, so the signal is dropped if the stream is gone
        // by then.
        ++record_.starts;
        // The stream is there once the session has started.
        QTimer::singleShot(20, stream_.get(), [stream = stream_.get()] { emit stream->PipeWireStreamAdded(4242); });
    }
    // Records this session's own path, so the test can tell which session was stopped.
    void Stop() { record_.stopped << path_; }

private:
    QDBusConnection bus_;
    Record& record_;
    QString path_;
    std::unique_ptr<FakeStream> stream_;
};

class FakeScreenCast : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.ScreenCast")

public:
    FakeScreenCast(QDBusConnection bus, Record& record) : bus_(std::move(bus)), record_(record) {}
    // When set, CreateSession answers with AccessDenied and makes no session, so record_.sessions
    // stays 0.
    bool refuse = false;
    // When above 0, the session already exists and is registered, but its path reaches the caller
    // only this many milliseconds later.
    int answerAfterMs = 0;
    // Owns every fake session until the fixture resets cast_.
    std::vector<std::unique_ptr<FakeSession>> sessions;

public slots:
    QDBusObjectPath CreateSession(const QVariantMap&)
    {
        if (refuse) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("no"));
            return {};
        }
        // Pre-increment makes the first session u1; the first test expects its second session to
        // be u2.
        const QString path = QStringLiteral("/org/gnome/Mutter/ScreenCast/Session/u%1").arg(++record_.sessions);
        sessions.push_back(std::make_unique<FakeSession>(bus_, record_, path));
        bus_.registerObject(path, sessions.back().get(), QDBusConnection::ExportAllSlots);
        if (answerAfterMs > 0) {
            // The reply is built now, because message() is only valid during this call. It is sent
            // later through the copied connection, and the value returned below is then not sent.
            // With answerAfterMs 200, the path arrives 200 ms after the request.
            setDelayedReply(true);
            QTimer::singleShot(answerAfterMs, this, [bus = bus_, reply = message().createReply(
                                                                  QVariant::fromValue(QDBusObjectPath(path)))]() mutable {
                bus.send(reply);
            });
        }
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection bus_;
    Record& record_;
};

class MutterScreenCastTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No PipeWire daemon answers here.
        qputenv("PIPEWIRE_RUNTIME_DIR", runtime_.path().toUtf8());
        // The temporary directory is a member made before SetUp, so the variable points at an
        // empty directory that stays until the fixture goes.
        if (!bus_.start())
            GTEST_SKIP() << "no dbus-daemon of the test's own";
        // The code under test is given the service connection's unique name as the destination,
        // and the fake is registered at Mutter's object path on that connection.
        cast_ = std::make_unique<FakeScreenCast>(bus_.service(), record_);
        ASSERT_TRUE(bus_.service().registerObject(QStringLiteral("/org/gnome/Mutter/ScreenCast"), cast_.get(),
                                                  QDBusConnection::ExportAllSlots));
    }

    void TearDown() override
    {
        // Unsets the variable so later tests in the same process do not inherit the empty runtime
        // directory.
        cast_.reset();
        qunsetenv("PIPEWIRE_RUNTIME_DIR");
    }

    struct Taken {
        QImage picture;
        bool refused = false;
    };

    // Builds the object under test for a 1440x900 screen. The callback captures taken by
    // reference, so the caller's optional must outlive the returned object.
    std::unique_ptr<MutterScreenCast> cast(std::optional<Taken>& taken, int timeoutMs = 3000)
    {
        return std::make_unique<MutterScreenCast>(bus_.client(), bus_.service().baseService(), QRect(0, 0, 1440, 900),
                                                  timeoutMs,
                                                  [&](const QImage& picture, bool refused) {
                                                      taken = Taken{picture, refused};
                                                  });
    }

    QTemporaryDir runtime_;
    PrivateBus bus_;
    Record record_;
    std::unique_ptr<FakeScreenCast> cast_;
};

// The three steps share record_, so the stopped count goes 1, 2, 3 across them.
TEST_F(MutterScreenCastTest, EverySessionOpenedForAPictureIsStoppedWhateverBecomesOfIt)
{
    // The stream comes, but no PipeWire daemon takes it: no picture.
    std::optional<Taken> taken;
    auto shot = cast(taken);
    ASSERT_TRUE(waitUntil([&] { return taken.has_value(); }, 5000));
    EXPECT_TRUE(taken->picture.isNull());
    EXPECT_FALSE(taken->refused);
    EXPECT_EQ(record_.starts, 1);
    ASSERT_EQ(record_.areas.size(), 1u);
    EXPECT_EQ(record_.areas[0], QRect(0, 0, 1440, 900)) << "the screen's area is recorded";
    ASSERT_TRUE(waitUntil([&] { return record_.stopped.size() == 1; }));

    // Gone before Mutter made its session: the session is stopped when it comes.
    cast_->answerAfterMs = 200;
    std::optional<Taken> never;
    // Destroyed at once, well before the delayed 200 ms reply carries the second session's path.
    cast(never).reset();
    ASSERT_TRUE(waitUntil([&] { return record_.stopped.size() == 2; }, 3000)) << record_.stopped.join(' ').toStdString();
    EXPECT_EQ(record_.stopped.back(), QStringLiteral("/org/gnome/Mutter/ScreenCast/Session/u2"));
    EXPECT_FALSE(never) << "nobody is told";

    // Too late: the session is stopped too.
    std::optional<Taken> late;
    // A 50 ms timeout is shorter than the 200 ms answer still in force, so the callback reports no
    // picture before the session exists, and the session made later must still be stopped.
    auto slow = cast(late, 50);
    ASSERT_TRUE(waitUntil([&] { return late.has_value(); }));
    EXPECT_TRUE(late->picture.isNull());
    ASSERT_TRUE(waitUntil([&] { return record_.stopped.size() == 3; }, 3000));
}

TEST_F(MutterScreenCastTest, ARefusalIsToldAsSuch)
{
    cast_->refuse = true;
    std::optional<Taken> taken;
    auto shot = cast(taken);
    ASSERT_TRUE(waitUntil([&] { return taken.has_value(); }));
    EXPECT_TRUE(taken->picture.isNull());
    EXPECT_TRUE(taken->refused);
    // The refusal returns before the session counter is raised.
    EXPECT_EQ(record_.sessions, 0);
}

} // namespace

#include "mutterscreencast_test.moc"
