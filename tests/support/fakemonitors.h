/*
 * Stands in for the event monitors: handlers wait in two maps keyed by handle, one per kind, and
 * run only when the test calls fireGlobal or fireLocal with an event whose type bit is in their
 * mask. The counters let tests check that every install is matched by a removal.
 */
#pragma once

#include "platform/eventmonitors.h"

#include <cstdint>
#include <map>
#include <utility>

// Monitors that the test fires by hand.
class FakeMonitors final : public platform::EventMonitors {
public:
    Handle addGlobalMonitor(std::uint64_t mask, GlobalHandler handler) override
    {
        // Both kinds share one handle counter, so no handle repeats across the maps; the first
        // handle is 1.
        global[++last] = {mask, std::move(handler)};
        ++installs;
        return last;
    }
    Handle addLocalMonitor(std::uint64_t mask, LocalHandler handler) override
    {
        local[++last] = {mask, std::move(handler)};
        ++installs;
        return last;
    }
    void removeMonitor(Handle handle) override
    {
        // An unknown or already removed handle erases nothing and adds zero.
        removals += static_cast<int>(global.erase(handle) + local.erase(handle));
    }
    bool seesEveryProgram() const override { return everyProgram; }

    // Delivers an event to the global monitors that want it.
    void fireGlobal(const platform::InputEvent& event)
    {
        // The loop runs over a copy, so a handler may add or remove monitors while it runs.
        const auto copy = global;
        for (const auto& [h, m] : copy)
            if (m.first & (std::uint64_t{1} << event.type))
                m.second(event);
    }
    // Delivers an event to the local monitors; answers whether it went on.
    bool fireLocal(const platform::InputEvent& event)
    {
        bool passOn = true;
        const auto copy = local;
        for (const auto& [h, m] : copy)
            if (m.first & (std::uint64_t{1} << event.type))
                passOn = m.second(event) && passOn;
        return passOn;
    }
    int count() const { return static_cast<int>(global.size() + local.size()); }

    std::map<Handle, std::pair<std::uint64_t, GlobalHandler>> global;
    std::map<Handle, std::pair<std::uint64_t, LocalHandler>> local;
    Handle last = 0;
    int installs = 0;
    int removals = 0;
    bool everyProgram = true;
};

// X11 key codes of the keys the rules name.
namespace x11key {
constexpr std::uint32_t A = 38, C = 54, I = 31, P = 33, U = 30, Escape = 9, F2 = 68, Space = 65;
}

inline platform::InputEvent keyEvent(std::uint32_t code, Qt::KeyboardModifiers modifiers = {})
{
    platform::InputEvent e;
    e.type = platform::InputEvent::KeyDown;
    e.nativeKeyCode = code;
    e.modifiers = modifiers;
    return e;
}

inline platform::InputEvent mouseEvent(platform::InputEvent::Type type)
{
    platform::InputEvent e;
    e.type = type;
    return e;
}
