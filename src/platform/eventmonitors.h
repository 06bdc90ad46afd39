#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

class QWindow;

namespace platform {

// One keyboard or mouse event seen by a monitor.
struct InputEvent {
    enum Type { LeftMouseDown = 1, LeftMouseUp = 2, MouseMoved = 5, LeftMouseDragged = 6, KeyDown = 10 };
    Type type = KeyDown;
    std::uint32_t nativeKeyCode = 0; // X11: the key code (evdev code + 8)
    Qt::KeyboardModifiers modifiers; // Meta is the Super (logo) key
    const QWindow* window = nullptr; // our window that got it (local monitors)
};

// Masks of the event types a monitor wants, bit n for type n.
enum EventMask : std::uint64_t {
    LeftMouseDownMask = 1u << InputEvent::LeftMouseDown,
    LeftMouseUpMask = 1u << InputEvent::LeftMouseUp,
    MouseMovedMask = 1u << InputEvent::MouseMoved,
    LeftMouseDraggedMask = 1u << InputEvent::LeftMouseDragged,
    KeyDownMask = 1u << InputEvent::KeyDown,
};

// Watches the user's input without taking it away from anybody. A global
// monitor sees the events that go to other programs; a local monitor sees
// the events that go to our own windows and decides whether they go on.
class EventMonitors {
public:
    using Handle = std::uint64_t; // 0 is never a handle
    using GlobalHandler = std::function<void(const InputEvent&)>;
    // Answers false to swallow the event.
    using LocalHandler = std::function<bool(const InputEvent&)>;

    virtual ~EventMonitors() = default;
    virtual Handle addGlobalMonitor(std::uint64_t mask, GlobalHandler handler) = 0;
    virtual Handle addLocalMonitor(std::uint64_t mask, LocalHandler handler) = 0;
    virtual void removeMonitor(Handle handle) = 0;
    // Whether a global monitor sees what goes to every program: not so on
    // Xwayland, which hears only of what goes to its own windows.
    virtual bool seesEveryProgram() const { return true; }
};

// The monitors of the window system this process runs on.
std::unique_ptr<EventMonitors> createEventMonitors();

} // namespace platform
