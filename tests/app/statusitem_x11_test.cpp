// The status item against a real X server whose panel comes after the
// application, as at a login where autostart programs race the panel. Run
// under tools/with-xvfb, whose window manager has no status area; skipped
// elsewhere.
#include "app/statusitem.h"

#include "support/wait.h"

#include <QGuiApplication>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                       &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// A panel's status area as the system tray protocol has it: owns the tray
// selection, announces itself, and takes the dock requests of icons.
class FakeTray {
public:
    FakeTray() : c_(xcb_connect(nullptr, &screenNumber_)) {}
    ~FakeTray() { xcb_disconnect(c_); }

    bool start()
    {
        if (xcb_connection_has_error(c_))
            return false;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (int i = 0; i < screenNumber_; ++i)
            xcb_screen_next(&it);
        const xcb_window_t root = it.data->root;
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber_);
        const xcb_atom_t selection = atom(c_, name.constData());
        opcode_ = atom(c_, "_NET_SYSTEM_TRAY_OPCODE");
        xcb_set_selection_owner(c_, window_, selection, XCB_CURRENT_TIME);

        xcb_client_message_event_t manager{};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = root;
        manager.type = atom(c_, "MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection;
        manager.data.data32[2] = window_;
        xcb_send_event(c_, 0, root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&manager));
        xcb_flush(c_);
        return true;
    }

    // Reads what came; answers whether an icon asked to be docked.
    bool dockRequested()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == opcode_ && message->data.data32[1] == 0) // SYSTEM_TRAY_REQUEST_DOCK
                    docked_ = true;
            }
            std::free(event);
        }
        return docked_;
    }

private:
    int screenNumber_ = 0;
    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
    xcb_atom_t opcode_ = XCB_ATOM_NONE;
    bool docked_ = false;
};

TEST(StatusItemX11, AStatusAreaThatComesLateGetsTheItem)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "needs an X server";
    if (StatusItem::isAvailable())
        GTEST_SKIP() << "this desktop already has a status area";
    StatusItem item;
    item.update(false, true);
    waitUntil([] { return false; }, 200);

    FakeTray tray;
    ASSERT_TRUE(tray.start());
    EXPECT_TRUE(waitUntil([] { return StatusItem::isAvailable(); }, 10000)) << "the application's probe sees it";
    EXPECT_TRUE(waitUntil([&] { return tray.dockRequested(); }, 10000)) << "the item asks to be docked";
}

} // namespace
