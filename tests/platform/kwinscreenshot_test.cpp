// KWin's screenshot service, played here by a service of the test's own on a
// private session bus and on the test's own thread: a client that waited
// for the answer would never get one.
#include "platform/wayland/kwinscreenshot.h"
#include "support/privatebus.h"
#include "support/wait.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QTimer>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <unistd.h>

using platform::KwinScreenshot;

namespace {

// Picks how the fake answers: Picture and PixelsFirst differ only in whether the reply or the
// pixels arrive first, while with the other four the tests expect no picture.
enum class Answer { Picture, PixelsFirst, Refuse, CutShort, TooMuch, Never };

class FakeScreenShot : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.KWin.ScreenShot2")

public:
    Answer answer = Answer::Picture;
    QImage screen;

public slots:
    QVariantMap CaptureArea(int x, int y, uint width, uint height, const QVariantMap&,
                            const QDBusUnixFileDescriptor& pipe)
    {
        if (answer == Answer::Refuse) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("not for you"));
            return {};
        }
        // The reply goes out later from a timer, so the value returned below is discarded; this is
        // what lets each case order the reply and the pixels on its own.
        setDelayedReply(true);
        const QImage picture = screen.copy(x, y, int(width), int(height)).convertToFormat(QImage::Format_ARGB32);
        // For a 40 by 30 area in ARGB32 the rows are 160 bytes and the whole is 4800 bytes, which
        // CutShort cuts to 2400 and TooMuch pads to 4864.
        QByteArray bytes(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes());
        if (answer == Answer::CutShort)
            bytes.truncate(bytes.size() / 2);
        if (answer == Answer::TooMuch)
            bytes.append(64, '\0');
        const QVariantMap results{{QStringLiteral("type"), QStringLiteral("raw")},
                                  {QStringLiteral("width"), picture.width()},
                                  {QStringLiteral("height"), picture.height()},
                                  {QStringLiteral("stride"), int(picture.bytesPerLine())},
                                  {QStringLiteral("format"), int(picture.format())}};
        // The descriptor held by pipe is closed with it once the slot returns, so a duplicate is
        // kept for the timed writes and closed after the last one.
        const int out = dup(pipe.fileDescriptor());
        const QDBusMessage reply = message().createReply(QVariant(results));
        QDBusConnection bus = connection();
        // message() and connection() are only valid during this call, so the reply and the
        // connection are captured by value for the timer.
        const auto sendReply = [bus, reply]() mutable { bus.send(reply); };
        // In two pieces a while apart, as a busy compositor writes them.
        const auto write = [out, bytes] {
            const qsizetype half = bytes.size() / 2;
            [[maybe_unused]] ssize_t n = ::write(out, bytes.constData(), std::size_t(half));
            QTimer::singleShot(50, [out, bytes, half] {
                [[maybe_unused]] ssize_t m = ::write(out, bytes.constData() + half, std::size_t(bytes.size() - half));
                close(out);
            });
        };
        // Timings: PixelsFirst writes at 0 and 50 ms and replies at 150; the default case replies
        // at 100 and writes at 150 and 200 ms.
        switch (answer) {
        // Never closes the pipe unwritten and sends no reply at all, so only the client's own
        // timeout ends the wait.
        case Answer::Never:
            close(out);
            break;
        case Answer::PixelsFirst:
            write();
            QTimer::singleShot(150, sendReply);
            break;
        default:
            QTimer::singleShot(100, sendReply);
            QTimer::singleShot(150, write);
        }
        return {};
    }
};

class KwinScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!bus_.start())
            GTEST_SKIP() << "no dbus-daemon of the test's own";
        // Every pixel differs: (x, y) holds red 4x, green 5y, blue 77, so (8, 4) is (32, 20, 77),
        // and an area read from the wrong place or with the wrong stride fails the comparison.
        fake_.screen = QImage(64, 48, QImage::Format_RGB32);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                fake_.screen.setPixel(x, y, qRgb(x * 4, y * 5, 77));
        ASSERT_TRUE(bus_.service().registerObject(QStringLiteral("/org/kde/KWin/ScreenShot2"), &fake_,
                                                  QDBusConnection::ExportAllSlots));
    }

    struct Taken {
        QImage picture;
        bool refused = false;
    };

    std::optional<Taken> take(const QRect& area, int timeoutMs = 3000)
    {
        std::optional<Taken> taken;
        KwinScreenshot shot(bus_.client(), bus_.service().baseService(), area, timeoutMs,
                            [&](const QImage& picture, bool refused) { taken = Taken{picture, refused}; });
        // The callback must not run inside the constructor; taken stays empty until the event loop
        // delivers it.
        EXPECT_FALSE(taken) << "answered later, through the event loop";
        // Waits two seconds past the client's own timeout, so a client that timed out still gets
        // to report before take gives up.
        waitUntil([&] { return taken.has_value(); }, timeoutMs + 2000);
        return taken;
    }

    FakeScreenShot fake_;
    PrivateBus bus_;
};

TEST_F(KwinScreenshotTest, ThePictureComesThroughTheEventLoopWhicheverComesFirst)
{
    for (const Answer answer : {Answer::Picture, Answer::PixelsFirst}) {
        SCOPED_TRACE(int(answer));
        fake_.answer = answer;
        const auto taken = take(QRect(8, 4, 40, 30));
        ASSERT_TRUE(taken) << "never answered: something waited on the thread the service answers from";
        ASSERT_FALSE(taken->picture.isNull());
        EXPECT_FALSE(taken->refused);
        EXPECT_EQ(taken->picture.size(), QSize(40, 30));
        EXPECT_EQ(taken->picture.format(), QImage::Format_RGB32);
        EXPECT_EQ(taken->picture, fake_.screen.copy(8, 4, 40, 30));
    }
}

TEST_F(KwinScreenshotTest, ARefusalIsToldApartFromNonsenseAndLateness)
{
    const struct {
        Answer answer;
        bool refused;
        const char* what;
    } cases[] = {
        {Answer::Refuse, true, "KWin does not trust us"},
        {Answer::CutShort, false, "the pixels end early"},
        {Answer::TooMuch, false, "more pixels than the picture holds"},
        {Answer::Never, false, "no answer in time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fake_.answer = c.answer;
        // A 500 ms timeout keeps the Never case short; every case must still call back, with no
        // picture, and with refused set only for Refuse.
        const auto taken = take(QRect(0, 0, 40, 30), 500);
        ASSERT_TRUE(taken) << "the caller always hears";
        EXPECT_TRUE(taken->picture.isNull());
        EXPECT_EQ(taken->refused, c.refused);
    }
}

TEST_F(KwinScreenshotTest, NothingIsAskedForAnAreaNoScreenHas)
{
    // An empty rectangle, one 20000 wide and one with a negative height: each must call back with
    // no picture and not as a refusal.
    for (const QRect& area : {QRect(), QRect(0, 0, 20000, 10), QRect(0, 0, 10, -5)}) {
        const auto taken = take(area, 500);
        ASSERT_TRUE(taken);
        EXPECT_TRUE(taken->picture.isNull());
        EXPECT_FALSE(taken->refused);
    }
}

} // namespace

#include "kwinscreenshot_test.moc"
