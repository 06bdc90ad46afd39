// The global input monitors against a real X server: xdotool types, the
// monitors' raw events report it. Run under tools/with-xvfb; skipped
// elsewhere.
#include "platform/eventmonitors.h"

#include "support/wait.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t kKeyCodeA = 38; // X key codes of the usual evdev keymap
constexpr std::uint32_t kKeyCodeP = 33;

bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

class EventMonitorsX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != u"xcb" || QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "needs an X server and xdotool";
        monitors = platform::createEventMonitors();
        keyboard = monitors->addGlobalMonitor(platform::KeyDownMask,
                                              [this](const platform::InputEvent& event) { keys.push_back(event); });
        // Let the selection reach the server before anything is typed.
        waitUntil([] { return false; }, 200);
    }

    std::unique_ptr<platform::EventMonitors> monitors;
    platform::EventMonitors::Handle keyboard = 0;
    std::vector<platform::InputEvent> keys;
};

TEST_F(EventMonitorsX11, AKeyTypedWhileTheSelectionChangesIsReportedAtOnce)
{
    // The key is typed while this process is busy; then a new monitor
    // changes the selection before the event loop runs again, as a handler
    // that opens a scene does. Writing the new selection reads the waiting
    // key into the connection's queue, where no socket notice reports it.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("a")}));
    QThread::msleep(150);
    monitors->addGlobalMonitor(platform::MouseMovedMask, [](const platform::InputEvent&) {});

    EXPECT_TRUE(waitUntil([this] { return !keys.empty(); }, 1000))
        << "the key waited for the next input event";
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].nativeKeyCode, kKeyCodeA);
}

TEST_F(EventMonitorsX11, ModifiersAloneAreNoKeysAndHeldOnesComeWithTheKey)
{
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl")}));
    waitUntil([] { return false; }, 100);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("p")}));
    waitUntil([] { return false; }, 100);
    ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("ctrl")}));
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("p")}));

    ASSERT_TRUE(waitUntil([this] { return keys.size() >= 2; }, 2000));
    waitUntil([] { return false; }, 200);
    ASSERT_EQ(keys.size(), 2u) << "Control pressed alone is no key press";
    EXPECT_EQ(keys[0].nativeKeyCode, kKeyCodeP);
    EXPECT_TRUE(keys[0].modifiers.testFlag(Qt::ControlModifier));
    EXPECT_EQ(keys[1].nativeKeyCode, kKeyCodeP);
    EXPECT_FALSE(keys[1].modifiers.testFlag(Qt::ControlModifier)) << "Control was let go";
}

TEST_F(EventMonitorsX11, ARemovedMonitorHearsNothingMore)
{
    monitors->removeMonitor(keyboard);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("a")}));
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(keys.empty());
}

} // namespace
