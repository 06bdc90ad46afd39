#include "platform/eventmonitors.h"

#include "platform/systeminfo.h"
#include "x11connection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QHash>
#include <QSet>
#include <QSocketNotifier>
#include <QWindow>

#include <xcb/xinput.h>

#include <map>

namespace platform {

namespace {

using namespace x11;

// Local monitors: an application-wide event filter on our own windows.
// Global monitors: XInput2 raw events of the root window, read on a
// connection of our own so that Qt's selections on the root stay untouched.
// Raw events report every device's input whoever has the focus and take
// nothing away from the program that gets it.
class X11EventMonitors final : public QObject, public EventMonitors {
public:
    X11EventMonitors() : onXwayland_(runsOnXwayland()) { qApp->installEventFilter(this); }

    ~X11EventMonitors() override
    {
        qApp->removeEventFilter(this);
        delete notifier_;
        if (xi_)
            xcb_disconnect(xi_);
    }

    bool seesEveryProgram() const override { return !onXwayland_; }

    Handle addGlobalMonitor(std::uint64_t mask, GlobalHandler handler) override
    {
        const Handle handle = ++last_;
        global_.emplace(handle, Global{mask, std::move(handler)});
        selectRawEvents();
        return handle;
    }

    Handle addLocalMonitor(std::uint64_t mask, LocalHandler handler) override
    {
        const Handle handle = ++last_;
        local_.emplace(handle, Local{mask, std::move(handler)});
        return handle;
    }

    void removeMonitor(Handle handle) override
    {
        if (global_.erase(handle) > 0)
            selectRawEvents();
        local_.erase(handle);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (local_.empty())
            return false;
        auto* window = qobject_cast<QWindow*>(watched);
        if (!window)
            return false;
        InputEvent input;
        input.window = window;
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // A modifier alone is no key press, as on other systems.
            switch (key->key()) {
            case Qt::Key_Shift:
            case Qt::Key_Control:
            case Qt::Key_Alt:
            case Qt::Key_AltGr:
            case Qt::Key_Meta:
            case Qt::Key_Super_L:
            case Qt::Key_Super_R:
            case Qt::Key_CapsLock:
            case Qt::Key_NumLock:
                return false;
            default:
                break;
            }
            input.type = InputEvent::KeyDown;
            input.nativeKeyCode = key->nativeScanCode();
            input.modifiers = key->modifiers();
            // The same press also comes as a raw event; it is this one.
            lastLocalKey_ = {key->nativeScanCode(), static_cast<uint32_t>(key->timestamp())};
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (event->type() == QEvent::MouseMove)
                input.type = mouse->buttons() & Qt::LeftButton ? InputEvent::LeftMouseDragged : InputEvent::MouseMoved;
            else if (mouse->button() == Qt::LeftButton)
                input.type = event->type() == QEvent::MouseButtonPress ? InputEvent::LeftMouseDown
                                                                        : InputEvent::LeftMouseUp;
            else
                return false;
            input.modifiers = mouse->modifiers();
            break;
        }
        default:
            return false;
        }
        bool passOn = true;
        // A handler may remove monitors; walk a copy.
        const auto monitors = local_;
        for (const auto& [handle, monitor] : monitors)
            if (monitor.mask & (std::uint64_t{1} << input.type))
                passOn = monitor.handler(input) && passOn;
        return !passOn;
    }

private:
    const bool onXwayland_;
    struct Global {
        std::uint64_t mask;
        GlobalHandler handler;
    };
    struct Local {
        std::uint64_t mask;
        LocalHandler handler;
    };

    bool connectXi()
    {
        if (xi_)
            return true;
        if (!connection())
            return false; // not on X11
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return false;
        }
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
        auto version = extension && extension->present
                           ? reply(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr))
                           : reply<xcb_input_xi_query_version_reply_t>(nullptr);
        if (!version || version->major_version < 2) {
            xcb_disconnect(c);
            return false;
        }
        xi_ = c;
        opcode_ = extension->major_opcode;
        // The keys that are modifiers, in the server's eight groups (Shift,
        // Lock, Control, Mod1 to Mod5): pressed alone they are no key press,
        // and their state is followed here, since raw events carry none and
        // asking the server later would race with the user's fingers.
        if (auto map = reply(xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr))) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
            const int perGroup = map->keycodes_per_modifier;
            const Qt::KeyboardModifier groups[8] = {Qt::ShiftModifier, Qt::NoModifier, Qt::ControlModifier,
                                                    Qt::AltModifier,   Qt::NoModifier, Qt::NoModifier,
                                                    Qt::MetaModifier,  Qt::NoModifier};
            for (int group = 0; group < 8; ++group)
                for (int i = 0; i < perGroup; ++i)
                    if (const xcb_keycode_t code = codes[group * perGroup + i])
                        modifierKeys_.insert(code, groups[group]);
        }
        notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read);
        QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
        return true;
    }

    void selectRawEvents()
    {
        std::uint64_t wanted = 0;
        for (const auto& [handle, monitor] : global_)
            wanted |= monitor.mask;
        uint32_t bits = 0;
        if (wanted & KeyDownMask)
            bits |= XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
        if (wanted & (LeftMouseDownMask | LeftMouseUpMask))
            bits |= XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
        if (wanted & (MouseMovedMask | LeftMouseDraggedMask))
            bits |= XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS
                  | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
        if (bits == selected_ || (!xi_ && bits == 0) || !connectXi())
            return;
        struct {
            xcb_input_event_mask_t head;
            uint32_t mask;
        } select{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, bits};
        xcb_input_xi_select_events(xi_, rootWindow(xi_), 1, &select.head);
        xcb_flush(xi_);
        selected_ = bits;
        readQueuedLater();
    }

    // Writing to the connection also reads what the server has sent, into
    // xcb's queue: the socket then has nothing to wake the notifier, and
    // those events would wait for the next one. A monitor handler that
    // changes the selection runs inside readEvents or the local filter, so
    // the queue is read once the handler is done.
    void readQueuedLater()
    {
        if (!readPending_) {
            readPending_ = true;
            QMetaObject::invokeMethod(this, [this] { readEvents(); }, Qt::QueuedConnection);
        }
    }

    void readEvents()
    {
        readPending_ = false;
        while (xcb_generic_event_t* raw = xcb_poll_for_event(xi_)) {
            const auto event = reply(raw);
            if ((event->response_type & 0x7F) != XCB_GE_GENERIC)
                continue;
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
            if (generic->extension != opcode_)
                continue;
            const auto* rawEvent = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(generic);
            dispatch(generic->event_type, rawEvent->detail, rawEvent->time);
        }
        if (xcb_connection_has_error(xi_)) {
            // The server went away; nothing more will come.
            notifier_->setEnabled(false);
        }
    }

    void dispatch(uint16_t type, uint32_t detail, uint32_t time)
    {
        InputEvent input;
        switch (type) {
        case XCB_INPUT_RAW_KEY_PRESS:
        case XCB_INPUT_RAW_KEY_RELEASE:
            if (modifierKeys_.contains(detail)) {
                if (type == XCB_INPUT_RAW_KEY_PRESS)
                    heldModifiers_.insert(detail);
                else
                    heldModifiers_.remove(detail);
                return;
            }
            // Keys that go to our own windows reach the local monitors,
            // which may already have had this one.
            if (type != XCB_INPUT_RAW_KEY_PRESS || QGuiApplication::focusWindow()
                || (detail == lastLocalKey_.code && time == lastLocalKey_.time))
                return;
            input.type = InputEvent::KeyDown;
            input.nativeKeyCode = detail;
            for (const uint32_t held : std::as_const(heldModifiers_))
                input.modifiers |= modifierKeys_.value(held);
            // A modifier pressed before the monitor started is only known to the server.
            input.modifiers |= serverModifiers();
            break;
        case XCB_INPUT_RAW_BUTTON_PRESS:
        case XCB_INPUT_RAW_BUTTON_RELEASE:
            if (detail != 1)
                return;
            leftDown_ = type == XCB_INPUT_RAW_BUTTON_PRESS;
            input.type = leftDown_ ? InputEvent::LeftMouseDown : InputEvent::LeftMouseUp;
            break;
        case XCB_INPUT_RAW_MOTION:
            input.type = leftDown_ ? InputEvent::LeftMouseDragged : InputEvent::MouseMoved;
            break;
        default:
            return;
        }
        const auto monitors = global_;
        for (const auto& [handle, monitor] : monitors)
            if (monitor.mask & (std::uint64_t{1} << input.type))
                monitor.handler(input);
    }

    Qt::KeyboardModifiers serverModifiers()
    {
        auto state = reply(xcb_query_pointer_reply(xi_, xcb_query_pointer(xi_, rootWindow(xi_)), nullptr));
        Qt::KeyboardModifiers result;
        if (!state)
            return result;
        if (state->mask & XCB_MOD_MASK_SHIFT)
            result |= Qt::ShiftModifier;
        if (state->mask & XCB_MOD_MASK_CONTROL)
            result |= Qt::ControlModifier;
        if (state->mask & XCB_MOD_MASK_1)
            result |= Qt::AltModifier;
        if (state->mask & XCB_MOD_MASK_4)
            result |= Qt::MetaModifier;
        return result;
    }

    std::map<Handle, Global> global_;
    std::map<Handle, Local> local_;
    Handle last_ = 0;
    xcb_connection_t* xi_ = nullptr;
    uint8_t opcode_ = 0;
    uint32_t selected_ = 0;
    bool leftDown_ = false;
    bool readPending_ = false;
    struct {
        uint32_t code = 0;
        uint32_t time = 0;
    } lastLocalKey_;
    QHash<uint32_t, Qt::KeyboardModifier> modifierKeys_; // key code -> the modifier it makes
    QSet<uint32_t> heldModifiers_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace

std::unique_ptr<EventMonitors> createEventMonitors() { return std::make_unique<X11EventMonitors>(); }

} // namespace platform
