// A key combination captured through the X server: xdotool types it while
// the capture dialog shows, the real input monitors see it, and the receiver
// gets it in its key report. Run under tools/with-xvfb; skipped elsewhere.
#include "settings/settingsfixture.h"

#include "platform/eventmonitors.h"
#include "settings/customwindowcontroller.h"
#include "settings/hideondeactivate.h"
#include "settings/keytabviewcontroller.h"
#include "settings/recordinghost.h"
#include "settings/utilitywindow.h"

#include "support/wait.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>
#include <string>

namespace {

// Runs xdotool synchronously and reports success only for exit code 0. A binary that cannot start
// or that crashes gives a negative code, and therefore false.
bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Interns name on c, creating the atom if the server lacks it. It returns XCB_ATOM_NONE when no
// reply comes. The reply is allocated by xcb and released with std::free, which also accepts null.
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return result;
}

// What the window manager lets the user do with a window: the buttons of its
// title bar ("_NET_WM_ACTION_CLOSE" and so on); empty until it has managed it.
QStringList allowedActions(WId window)
{
    // Opens its own connection to the default display for this one query and closes it at the end,
    // leaving Qt's connection untouched.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    QStringList actions;
    // Asks for at most 64 32-bit units, that is up to 64 atoms.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, static_cast<xcb_window_t>(window), atom(c, "_NET_WM_ALLOWED_ACTIONS"), XCB_ATOM_ATOM,
                            0, 64),
        nullptr);
    if (reply) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The value length is in bytes, so dividing by 4 gives the atom count; for example, 24
        // bytes gives 6 actions.
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) {
            // Each atom's name costs one round trip, and atoms the server cannot name are skipped.
            xcb_get_atom_name_reply_t* name = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atoms[i]), nullptr);
            if (name)
                actions.append(QString::fromLatin1(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name)));
            std::free(name);
        }
    }
    std::free(reply);
    xcb_disconnect(c);
    return actions;
}

// Whether the window manager has made window the active one and the keyboard
// is there. Qt takes a window for active as soon as the focus came to it once;
// a window manager behind on its events may still move the focus to a window
// of its own for a moment, and a key typed then goes there.
bool activeForWindowManager(WId window)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_property_reply_t* active = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    // The root's _NET_ACTIVE_WINDOW must hold exactly one 4-byte window id, and that id must equal
    // window.
    const bool named = active && xcb_get_property_value_length(active) == 4
                    && *static_cast<const xcb_window_t*>(xcb_get_property_value(active)) == window;
    // The X input focus must also be the window itself. Both views have to agree before a typed
    // key is sure to land there.
    const bool focused = focus && focus->focus == window;
    std::free(active);
    std::free(focus);
    xcb_disconnect(c);
    return named && focused;
}

// Waits until the widget's window is active for Qt and for the window manager.
bool becomesActive(QWidget& widget, int timeoutMs = 10000)
{
    // Polls Qt's and the server's views together, opening a fresh X connection on every poll.
    return waitUntil([&] { return widget.isActiveWindow() && activeForWindowManager(widget.winId()); }, timeoutMs);
}

// Who has the focus as Qt, the window manager and the X server see it: what a
// failed wait for an active window says.
std::string focusState(QWidget& widget)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto window = static_cast<xcb_window_t>(widget.winId());
    xcb_get_property_reply_t* active = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    // Falls back to XCB_NONE when the property is missing or is not a single window id.
    const xcb_window_t named = active && xcb_get_property_value_length(active) == 4
                                 ? *static_cast<const xcb_window_t*>(xcb_get_property_value(active))
                                 : xcb_window_t{XCB_NONE};
    const QWidget* qtActive = QApplication::activeWindow();
    // Window ids are printed in hex. The map state reads "gone" when the attributes request got no
    // reply.
    const QString state =
        QStringLiteral("window 0x%1 (%2, Qt %3), Qt's active window %4, _NET_ACTIVE_WINDOW 0x%5, input focus 0x%6")
            .arg(window, 0, 16)
            .arg(!attributes                                      ? QStringLiteral("gone")
                 : attributes->map_state == XCB_MAP_STATE_VIEWABLE ? QStringLiteral("mapped")
                                                                   : QStringLiteral("not mapped"))
            .arg(widget.isActiveWindow() ? QStringLiteral("active") : QStringLiteral("not active"))
            .arg(qtActive ? QStringLiteral("0x%1").arg(qtActive->winId(), 0, 16) : QStringLiteral("none"))
            .arg(named, 0, 16)
            .arg(focus ? focus->focus : xcb_window_t{XCB_NONE}, 0, 16);
    std::free(active);
    std::free(focus);
    std::free(attributes);
    xcb_disconnect(c);
    return state.toStdString();
}

// Whether a window manager runs: it names its check window on the root.
bool windowManagerRuns()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr);
    // A running window manager shows as exactly one 4-byte window id in _NET_SUPPORTING_WM_CHECK.
    const bool runs = reply && xcb_get_property_value_length(reply) == 4;
    std::free(reply);
    xcb_disconnect(c);
    return runs;
}

// Another program's window that takes the keyboard focus.
class ForeignWindow {
public:
    // Uses a connection of its own, so the window belongs to a different X client from the
    // application under test.
    ForeignWindow() : c_(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        id_ = xcb_generate_id(c_);
        // Creates a 300×200 window at 0,0 on the root, with no border and no attributes.
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id_, screen->root, 0, 0, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(c_, id_);
        // Flushes so the map request reaches the server now rather than at the next request.
        xcb_flush(c_);
    }
    ~ForeignWindow()
    {
        xcb_destroy_window(c_, id_);
        xcb_disconnect(c_);
    }
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    // Waits until the window is viewable before asking for the focus, because X rejects
    // SetInputFocus on an unviewable window. It returns whether the window became viewable; the
    // focus request is sent either way.
    bool takeFocus()
    {
        const bool shown = waitUntil([this] {
            xcb_get_window_attributes_reply_t* reply =
                xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, id_), nullptr);
            const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(reply);
            return viewable;
        });
        // With PointerRoot as the revert target, the focus falls back to the window under the
        // pointer if this window goes away.
        xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, id_, XCB_CURRENT_TIME);
        xcb_flush(c_);
        return shown;
    }

private:
    // Owned by this object and closed in the destructor. The copy operations are deleted so the
    // connection is never disconnected twice.
    xcb_connection_t* c_;
    xcb_window_t id_ = 0;
};

// The real monitors, counted: how many the capture has installed and not removed.
class CountingMonitors final : public platform::EventMonitors {
public:
    // Forwards every call to the real monitors and keeps `live` as the number of adds minus the
    // number of removes. A count of 0 after a capture means every monitor it installed was
    // removed. The handle passed to a remove is not checked.
    explicit CountingMonitors(platform::EventMonitors& real) : real_(real) {}
    Handle addGlobalMonitor(std::uint64_t mask, GlobalHandler handler) override
    {
        ++live;
        return real_.addGlobalMonitor(mask, std::move(handler));
    }
    Handle addLocalMonitor(std::uint64_t mask, LocalHandler handler) override
    {
        ++live;
        return real_.addLocalMonitor(mask, std::move(handler));
    }
    void removeMonitor(Handle handle) override
    {
        --live;
        real_.removeMonitor(handle);
    }
    int live = 0;

private:
    platform::EventMonitors& real_;
};

class KeyCaptureX11 : public SettingsTest {
protected:
    void SetUp() override
    {
        // Checks for the X platform and xdotool before the base SetUp, so a skipped run builds
        // nothing.
        if (QGuiApplication::platformName() != u"xcb" || QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "needs an X server and xdotool";
        SettingsTest::SetUp();
        hid->start();
        attach();
        send({0xA3, 0x60, 6, 0, 1, 0, 0, 0, 0});
    }

    RecordingHost host;
};

TEST_F(KeyCaptureX11, CtrlShiftCTypedOnTheKeyboardIsStoredAndSent)
{
    // Uses the platform's real monitors, so the typed combination arrives through the X server and
    // not through Qt alone.
    const std::unique_ptr<platform::EventMonitors> realMonitors = platform::createEventMonitors();
    KeyTabViewController tab(SettingsContext{hid.get(), config.get(), &host, &clock, realMonitors.get()});
    tab.setFirmwareVersion(hid->getVersion());
    tab.show();
    QString typed;
    bool active = false;
    std::string focusTrouble;
    // Stands in for the modal run. It shows the dialog, waits for it to become active, types
    // through xdotool, waits for the description to match, records the shown text, then presses OK
    // and returns the dialog's result.
    tab.runModal = [&typed, &active, &focusTrouble](CustomWindowController& dialog) {
        dialog.show();
        dialog.activateWindow();
        active = becomesActive(dialog);
        if (!active)
            focusTrouble = focusState(dialog);
        // --clearmodifiers releases any modifiers still held in X, so only ctrl+shift reach the
        // dialog.
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+shift+c")});
        waitUntil([&] { return dialog.keyDescription() == QStringLiteral("⌃⇧C"); });
        typed = dialog.shownText();
        dialog.buttonOkAction();
        return dialog.result();
    };
    // Activating the "Customized" item of key 0's pop-up is what opens the capture through
    // runModal.
    QComboBox* up = tab.pressPopUp(0);
    for (int i = 0; i < up->count(); ++i)
        if (tab.itemHotKey(0, i)->Name() == u"Customized") {
            up->setCurrentIndex(i);
            // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so
            // it is emitted by hand.
            emit up->activated(i);
        }
    EXPECT_TRUE(active) << "the dialog became the active window: " << focusTrouble;
    EXPECT_EQ(typed, QStringLiteral("Ctrl+Shift+C"));
    EXPECT_EQ(config->getShortcut(0), QStringLiteral("Customized"));
    EXPECT_EQ(config->getCustomKey(0), QStringLiteral("⌃⇧C"));

    bus->sent.clear();
    // The last report the bus sent after this request is the key report for key 0.
    send({0xA7, 0, 0, 0, 0, 0, 0, 0, 0});
    ASSERT_FALSE(bus->sent.isEmpty());
    const auto report = unscrambleOutput(bus->sent.last().second);
    EXPECT_EQ(report[1] & 0x03, 1) << "a keyboard key";
    // Byte 2 holds the modifier bits, here 1 | 2 = 3, and byte 3 holds the key, 6.
    EXPECT_EQ(report[2], 1 | 2) << "Control and Shift";
    EXPECT_EQ(report[3], 6) << "C";
}

// The keys page in a settings window, which Escape hides and which hides
// when the application is left; the capture runs modally as in use.
class CaptureInSettingsWindow : public KeyCaptureX11 {
protected:
    void SetUp() override
    {
        KeyCaptureX11::SetUp();
        // GTEST_SKIP in the base SetUp only returns from that function, so the skip has to be
        // checked again here.
        if (IsSkipped())
            return;
        // The title bar's buttons and the sheet's place belong to it.
        ASSERT_TRUE(waitUntil(windowManagerRuns, 20000)) << "no window manager";
        // VolumeUp is set first, so each non-OK end can be checked against a known function.
        config->setShortcut(0, QStringLiteral("VolumeUp"));
        realMonitors = platform::createEventMonitors();
        counting = std::make_unique<CountingMonitors>(*realMonitors);
        // The page gets the counting monitors, so every monitor its capture installs is tallied in
        // `live`.
        tab = new KeyTabViewController(SettingsContext{hid.get(), config.get(), &host, &clock, counting.get()});
        window = std::make_unique<UtilityWindow>(QStringLiteral("SettingWindow"), tab, QSize(1000, 560));
        tab->setFirmwareVersion(hid->getVersion());
    }
    // Returns an AssertionResult so that a failure carries the focus state of Qt, the window
    // manager and the X server.
    testing::AssertionResult showSettings()
    {
        window->bringToFront();
        if (becomesActive(*window))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "the settings window is not active after 10 s: " << focusState(*window);
    }
    // Unlike the first test's loop, this stops at the first "Customized" item and records a
    // failure if none exists.
    void chooseCustomized()
    {
        QComboBox* up = tab->pressPopUp(0);
        for (int i = 0; i < up->count(); ++i)
            if (tab->itemHotKey(0, i)->Name() == u"Customized") {
                up->setCurrentIndex(i);
                emit up->activated(i);
                return;
            }
        ADD_FAILURE() << "no Customized item";
    }
    // Returns an all-zero report if the bus sent nothing, and the byte checks then fail.
    std::array<std::uint8_t, 8> keyReport()
    {
        bus->sent.clear();
        send({0xA7, 0, 0, 0, 0, 0, 0, 0, 0});
        return bus->sent.isEmpty() ? std::array<std::uint8_t, 8>{} : unscrambleOutput(bus->sent.last().second);
    }

    std::unique_ptr<platform::EventMonitors> realMonitors;
    std::unique_ptr<CountingMonitors> counting;
    std::unique_ptr<UtilityWindow> window; // owns the page, whose dialog removes its monitors when it goes
    KeyTabViewController* tab = nullptr;
};

// The ways a capture can end. The order must match the names in endName.
enum class End { Ok, Cancel, CloseButton, SettingsWindowHidden, ApplicationDeactivated };

class CaptureEnd : public CaptureInSettingsWindow, public ::testing::WithParamInterface<End> {};

// However the capture ends, its monitors go: keys reach the settings window
// again. Every end but OK leaves the key as it was.
TEST_P(CaptureEnd, StopsTheMonitorsAndOnlyOkChangesTheKey)
{
    const End end = GetParam();
    ASSERT_TRUE(showSettings());
    const int before = tab->pressPopUp(0)->currentIndex();
    CustomWindowController& dialog = *tab->customWindow();
    std::unique_ptr<ForeignWindow> otherProgram;
    bool active = false;
    std::string focusTrouble;
    bool captured = false;
    bool sheet = false;
    int liveWhileCapturing = 0;
    bool ended = true;
    // If the dialog is still shown 5 s after its ending action, the watchdog rejects it. That lets
    // the modal run return and records ended = false instead of hanging the test.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &dialog, [&] {
        if (dialog.isVisible()) {
            ended = false;
            dialog.done(QDialog::Rejected); // lets the modal run return
        }
    });
    // Queued before chooseCustomized, so it runs once the dialog's modal run has started, inside
    // that run's event loop.
    QTimer::singleShot(0, &dialog, [&] {
        active = becomesActive(dialog);
        if (!active)
            focusTrouble = focusState(dialog);
        const Qt::WindowFlags flags = dialog.windowFlags();
        QStringList actions;
        // Polls until the window manager has published the window's allowed actions, because the
        // list stays empty until the window is managed.
        waitUntil([&] { return !(actions = allowedActions(dialog.winId())).isEmpty(); });
        // Counts as a sheet only if the window is closable, cannot be maximised in either
        // direction, is transient for the settings window, and Qt's flags allow close but not
        // minimise or maximise.
        sheet = actions.contains(u"_NET_WM_ACTION_CLOSE") && !actions.contains(u"_NET_WM_ACTION_MAXIMIZE_HORZ")
             && !actions.contains(u"_NET_WM_ACTION_MAXIMIZE_VERT") && dialog.windowHandle()
             && dialog.windowHandle()->transientParent() == window->windowHandle()
             && (flags & Qt::WindowCloseButtonHint) && !(flags & Qt::WindowMinimizeButtonHint)
             && !(flags & Qt::WindowMaximizeButtonHint);
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+shift+c")});
        captured = waitUntil([&] { return dialog.keyDescription() == QStringLiteral("⌃⇧C"); });
        // Taken while the dialog is still capturing; the test expects 2.
        liveWhileCapturing = counting->live;
        switch (end) {
        case End::Ok:
            dialog.buttonOkAction();
            break;
        case End::Cancel:
            dialog.buttonCancelAction();
            break;
        case End::CloseButton:
            // The close event Qt makes of the window manager's request.
            dialog.windowHandle()->close();
            break;
        case End::SettingsWindowHidden:
            window->hide();
            break;
        case End::ApplicationDeactivated:
            // A window of another client takes the focus, which deactivates the application.
            otherProgram = std::make_unique<ForeignWindow>();
            otherProgram->takeFocus();
            break;
        }
        // The end comes through the modal run's own loop, as it would in use.
        watchdog.start(5000);
    });
    chooseCustomized();

    EXPECT_TRUE(active) << "the dialog became the active window: " << focusTrouble;
    EXPECT_TRUE(captured) << "the dialog showed the combination typed";
    EXPECT_TRUE(sheet) << "a sheet of the settings window that cannot be maximised";
    EXPECT_EQ(liveWhileCapturing, 2);
    EXPECT_TRUE(ended) << "the dialog hides";
    EXPECT_EQ(counting->live, 0) << "the monitors stop with the capture";
    if (end == End::SettingsWindowHidden || end == End::ApplicationDeactivated) {
        // Left for another program, the window goes once the leaving has lasted.
        EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }, kLeavingGraceMs + 5000))
            << "the settings window hides";
    }
    if (end == End::Ok) {
        EXPECT_EQ(config->getShortcut(0), QStringLiteral("Customized"));
        EXPECT_EQ(config->getCustomKey(0), QStringLiteral("⌃⇧C"));
    } else {
        EXPECT_EQ(config->getShortcut(0), QStringLiteral("VolumeUp"));
        EXPECT_EQ(config->getCustomKey(0), QStringLiteral("None"));
        EXPECT_EQ(tab->pressPopUp(0)->currentIndex(), before) << "the pop-up shows the key's function again";
    }

    // The foreign window is destroyed first, so it no longer holds the focus when the settings
    // window is brought back.
    otherProgram.reset();
    ASSERT_TRUE(showSettings());
    // Escape can only hide the window if no capture monitor left behind swallows the key.
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(waitUntil([this] { return !window->isVisible(); }, 3000)) << "Escape reaches the settings window";
}

std::string endName(const ::testing::TestParamInfo<End>& info)
{
    // Indexed by the enum's value, so this order must follow End's declaration.
    const char* names[] = {"Ok", "Cancel", "CloseButton", "SettingsWindowHidden", "ApplicationDeactivated"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryWay, CaptureEnd,
                         ::testing::Values(End::Ok, End::Cancel, End::CloseButton, End::SettingsWindowHidden,
                                           End::ApplicationDeactivated),
                         endName);

// One key to capture: the name xdotool types, the suffix the dialog shows and stores, and the
// value expected in byte 3 of the key report.
struct KeyCase {
    const char* typed; // xdotool's key name
    const char* name;
    int usage;
};

class CaptureKey : public CaptureInSettingsWindow, public ::testing::WithParamInterface<KeyCase> {};

// Keys a Mac keyboard lacks, typed with Alt and Shift held.
TEST_P(CaptureKey, WithAltAndShiftIsShownStoredAndSent)
{
    const KeyCase& key = GetParam();
    ASSERT_TRUE(showSettings());
    QString shown;
    bool active = false;
    std::string focusTrouble;
    tab->runModal = [&](CustomWindowController& dialog) {
        dialog.show();
        dialog.activateWindow();
        active = becomesActive(dialog);
        if (!active)
            focusTrouble = focusState(dialog);
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                 QStringLiteral("alt+shift+") + QLatin1String(key.typed)});
        // Waits only for the key's name at the end of the description; the shown text and the
        // stored key are checked below.
        waitUntil([&] { return dialog.keyDescription().endsWith(QLatin1String(key.name)); });
        shown = dialog.shownText();
        dialog.buttonOkAction();
        return dialog.result();
    };
    chooseCustomized();
    // Num_Lock toggles the lock state, so it is typed once more after the capture to put the state
    // back.
    if (std::strcmp(key.typed, "Num_Lock") == 0)
        xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")}); // as it was

    EXPECT_TRUE(active) << "the dialog became the active window: " << focusTrouble;
    EXPECT_EQ(shown, QStringLiteral("Alt+Shift+") + QLatin1String(key.name));
    EXPECT_EQ(config->getCustomKey(0), QStringLiteral("⌥⇧") + QLatin1String(key.name));
    const auto report = keyReport();
    EXPECT_EQ(report[1] & 0x03, 1) << "a keyboard key";
    // 4 | 2 = 6 in the modifier byte, for Alt and Shift.
    EXPECT_EQ(report[2], 4 | 2) << "Alt and Shift";
    EXPECT_EQ(report[3], key.usage);
}

// The shown name doubles as the test's name, such as "PrintScreen".
std::string keyName(const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; }

// Four keys, each pairing the typed name, the shown name and the expected value in byte 3.
INSTANTIATE_TEST_SUITE_P(MissingOnAMac, CaptureKey,
                         ::testing::Values(KeyCase{"Insert", "Insert", 73}, KeyCase{"Print", "PrintScreen", 70},
                                           KeyCase{"Pause", "Pause", 72}, KeyCase{"Num_Lock", "NumLock", 83}),
                         keyName);

} // namespace
