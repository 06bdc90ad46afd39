#include "x11connection.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

namespace platform::x11 {

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

xcb_atom_t atom(xcb_connection_t* c, const QByteArray& name, bool onlyIfExists)
{
    auto r = reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, onlyIfExists ? 1 : 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr));
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

} // namespace platform::x11
