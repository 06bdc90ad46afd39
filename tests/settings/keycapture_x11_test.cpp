// A key combination captured through the X server: xdotool types it while
// the capture dialog shows, the real input monitors see it, and the receiver
// gets it in its key report. Run under tools/with-xvfb; skipped elsewhere.
#include "app/appfixture.h"

#include "platform/eventmonitors.h"
#include "settings/customwindowcontroller.h"
#include "settings/keytabviewcontroller.h"
#include "settings/recordinghost.h"

#include "support/wait.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace {

bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

class KeyCaptureX11 : public AppTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != u"xcb" || QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "needs an X server and xdotool";
        AppTest::SetUp();
        hid->start();
        attach();
        send({0xA3, 0x60, 6, 0, 1, 0, 0, 0, 0});
    }

    RecordingHost host;
};

TEST_F(KeyCaptureX11, CtrlShiftCTypedOnTheKeyboardIsStoredAndSent)
{
    const std::unique_ptr<platform::EventMonitors> realMonitors = platform::createEventMonitors();
    KeyTabViewController tab(SettingsContext{hid.get(), config.get(), &host, &clock, realMonitors.get()});
    tab.setFirmwareVersion(hid->getVersion());
    tab.show();
    QString typed;
    tab.runModal = [&typed](CustomWindowController& dialog) {
        dialog.show();
        dialog.activateWindow();
        waitUntil([&] { return dialog.isActiveWindow(); }, 3000);
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+shift+c")});
        waitUntil([&] { return dialog.keyDescription() == QStringLiteral("⌃⇧C"); }, 3000);
        typed = dialog.shownText();
        dialog.buttonOkAction();
        return dialog.result();
    };
    QComboBox* up = tab.pressPopUp(0);
    for (int i = 0; i < up->count(); ++i)
        if (tab.itemHotKey(0, i)->Name() == u"Customized") {
            up->setCurrentIndex(i);
            emit up->activated(i);
        }
    EXPECT_EQ(typed, QStringLiteral("Ctrl+Shift+C"));
    EXPECT_EQ(config->getShortcut(0), QStringLiteral("Customized"));
    EXPECT_EQ(config->getCustomKey(0), QStringLiteral("⌃⇧C"));

    bus->sent.clear();
    send({0xA7, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_FALSE(bus->sent.isEmpty());
    const auto report = unscrambleOutput(bus->sent.last().second);
    EXPECT_EQ(report[1] & 0x03, 1) << "a keyboard key";
    EXPECT_EQ(report[2], 1 | 2) << "Control and Shift";
    EXPECT_EQ(report[3], 6) << "C";
}

} // namespace
