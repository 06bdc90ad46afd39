#include "platform/desktop.h"

#include "platform/systeminfo.h"
#include "platform/wayland/xwaylanddesktop.h"
#include "x11connection.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

#include <xcb/xfixes.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

using namespace x11;

QByteArray property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint32_t maxWords)
{
    if (name == XCB_ATOM_NONE)
        return {};
    auto r = reply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, maxWords), nullptr));
    if (!r || r->type == XCB_ATOM_NONE)
        return {};
    const int length = xcb_get_property_value_length(r.get());
    return QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())), length);
}

class X11Desktop final : public Desktop {
public:
    ForeignWindow activeWindow() override
    {
        ForeignWindow result;
        xcb_connection_t* c = connection();
        if (!c)
            return result;
        const xcb_window_t root = rootWindow(c);
        const QByteArray active = property(c, root, atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
        if (active.size() < 4)
            return result;
        xcb_window_t window = 0;
        std::memcpy(&window, active.constData(), sizeof window);
        if (window == XCB_WINDOW_NONE)
            return result;
        result.id = window;
        // WM_CLASS holds the instance and the class, each ending in a NUL.
        const QList<QByteArray> names = property(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256).split('\0');
        if (names.size() >= 2)
            result.appClass = QString::fromLocal8Bit(names.at(1));
        const QByteArray pid = property(c, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
        if (pid.size() >= 4) {
            uint32_t value = 0;
            std::memcpy(&value, pid.constData(), sizeof value);
            result.pid = value;
        }
        return result;
    }

    void activateWindow(quint64 id) override
    {
        xcb_connection_t* c = connection();
        if (!c || id == 0)
            return;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = static_cast<xcb_window_t>(id);
        event.type = atom(c, "_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 2; // a request on the user's behalf, as a pager makes it
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, rootWindow(c),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(c);
    }

    void focusOwnWindow(QWindow* window) override
    {
        xcb_connection_t* c = connection();
        if (!c || !window || !window->handle() || !window->isVisible())
            return;
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, static_cast<xcb_window_t>(window->winId()),
                            XCB_CURRENT_TIME);
        xcb_flush(c);
    }

    void warpPointer(QPointF position) override
    {
        QCursor::setPos(static_cast<int>(std::lround(position.x())), static_cast<int>(std::lround(position.y())));
    }

    QPointF pointerPosition() override { return QCursor::pos(); }

    bool hidePointer() override
    {
        xcb_connection_t* c = connection();
        if (!c || !xfixesReady(c))
            return false;
        const xcb_void_cookie_t cookie = xcb_xfixes_hide_cursor_checked(c, rootWindow(c));
        auto error = reply(xcb_request_check(c, cookie));
        return !error;
    }

    void showPointer() override
    {
        xcb_connection_t* c = connection();
        if (!c || !xfixesReady(c))
            return;
        xcb_xfixes_show_cursor(c, rootWindow(c));
        xcb_flush(c);
    }

    void captureScreen(QScreen* screen, std::function<void(QImage)> taken) override
    {
        // The X server is the compositor here, and answers at once.
        taken(screen ? screen->grabWindow(0).toImage() : QImage());
    }

private:
    // The server takes XFixes requests only after the version was agreed.
    bool xfixesReady(xcb_connection_t* c)
    {
        if (xfixesChecked_)
            return xfixes_;
        xfixesChecked_ = true;
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xfixes_id);
        if (!extension || !extension->present)
            return false;
        auto version = reply(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        xfixes_ = version && version->major_version >= 4;
        return xfixes_;
    }

    bool xfixesChecked_ = false;
    bool xfixes_ = false;
};

} // namespace

std::unique_ptr<Desktop> createDesktop()
{
    auto x11 = std::make_unique<X11Desktop>();
    // Chosen once: in a Wayland session the compositor moves the pointer. Its
    // variables may also be set where the X server is another one (a nested
    // or remote X server), whose desktop is not the compositor's.
    if (isWaylandSession() && runsOnXwayland())
        return createXwaylandDesktop(std::move(x11));
    return x11;
}

} // namespace platform
