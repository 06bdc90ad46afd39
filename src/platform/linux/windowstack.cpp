#include "platform/windowstack.h"

#include "x11connection.h"

#include <QWindow>

#include <algorithm>

namespace platform {

using x11::connection;
using x11::Reply;

int windowsAbove(const QWindow* window, const QList<const QWindow*>& ours)
{
    QList<const QWindow*> all{window};
    for (const QWindow* w : ours)
        if (w != window)
            all.append(w);
    return windowsAbove(all).value(0);
}

QList<int> windowsAbove(const QList<const QWindow*>& ours)
{
    QList<int> counts(ours.size(), 0);
    xcb_connection_t* c = connection();
    if (!c)
        return counts;
    QList<xcb_window_t> own;
    for (const QWindow* w : ours)
        own.append(w && w->handle() ? static_cast<xcb_window_t>(w->winId()) : xcb_window_t{XCB_WINDOW_NONE});

    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr), &std::free);
    if (!tree)
        return counts;
    // Children of the root, bottom to top.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    int lowest = count;
    QList<int> index(ours.size(), -1);
    for (int i = 0; i < count; ++i) {
        const qsizetype at = own.indexOf(children[i]);
        if (at >= 0 && children[i] != XCB_WINDOW_NONE) {
            index[at] = i;
            lowest = std::min(lowest, i);
        }
    }
    // Which windows above the lowest of ours others can see: one round of
    // requests, then their answers.
    QList<xcb_get_window_attributes_cookie_t> cookies;
    for (int i = lowest + 1; i < count; ++i)
        cookies.append(xcb_get_window_attributes(c, children[i]));
    QList<bool> shown(count, false);
    for (int i = lowest + 1; i < count; ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, cookies[i - lowest - 1], nullptr), &std::free);
        shown[i] = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
                && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT && !own.contains(children[i]);
    }
    for (qsizetype w = 0; w < ours.size(); ++w)
        if (index[w] >= 0)
            for (int i = index[w] + 1; i < count; ++i)
                counts[w] += shown[i] ? 1 : 0;
    return counts;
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
