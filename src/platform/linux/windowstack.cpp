#include "platform/windowstack.h"

#include "x11connection.h"

#include <QWindow>

namespace platform {

using x11::connection;
using x11::Reply;

int windowsAbove(const QWindow* window, const QList<const QWindow*>& ours)
{
    xcb_connection_t* c = connection();
    if (!c || !window || !window->handle())
        return 0;
    const auto self = static_cast<xcb_window_t>(window->winId());
    QList<xcb_window_t> own;
    for (const QWindow* w : ours)
        if (w && w->handle())
            own.append(static_cast<xcb_window_t>(w->winId()));

    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr), &std::free);
    if (!tree)
        return 0;
    // Children of the root, bottom to top.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    int index = -1;
    for (int i = 0; i < count; ++i)
        if (children[i] == self)
            index = i;
    if (index < 0)
        return 0;
    int above = 0;
    for (int i = index + 1; i < count; ++i) {
        if (own.contains(children[i]))
            continue;
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr), &std::free);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
            && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
            ++above;
    }
    return above;
}

int windowsAboveAllowed() { return 0; }

bool hasCompositingManager()
{
    xcb_connection_t* c = connection();
    if (!c)
        return true; // not X11: the window system composes
    const QByteArray name = QByteArrayLiteral("_NET_WM_CM_S0");
    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(name.size()), name.constData()), nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr), &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace platform
