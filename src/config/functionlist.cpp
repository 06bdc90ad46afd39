/*
 * Builds the list of functions a receiver's custom keys can take, filtered by what its model
 * offers. Each model reduces to three flags, so there are only eight possible lists. All eight are
 * built on the first call and kept, desktop shortcuts included, and later calls only pick one by
 * index.
 */
#include "config/functionlist.h"

#include "config/receivermodel.h"

#include "platform/shortcuts.h"

#include <array>

namespace {

QList<HotKey> buildFunctionList(bool hasMarkup, bool hasSelfMarkup, bool laserProduct)
{
    struct Entry {
        const char* name;
        std::int64_t modifiers;
        std::int64_t keyCode;
    };
    static constexpr Entry kEntries[] = {
        {"Copy", 8, 6},          {"Paste", 8, 25},       {"Search", 8, 44},
        {"ZoomIn", 12, 46},      {"ZoomOut", 12, 45},    {"HideShowDesktop", 0, 68},
        {"Lock", 9, 20},         {"VolumeUp", 255, 233}, {"VolumeDown", 255, 234},
        {"VolumeMute", 255, 226}, {"Markup", 256, 1},    {"SelfMarkup", 256, 7},
        {"Megaphone", 256, 9},   {"Whiteboard", 1, 113}, {"MouseLeft", 256, 2},
        {"MouseRight", 256, 3},  {"Scrolldown", 256, 5}, {"Scrollup", 256, 4},
        {"Laser", 256, 6},       {"TaskSwitch", 256, 8},
    };

    QList<HotKey> list;
    list.reserve(std::size(kEntries));
    for (const Entry& e : kEntries) {
        const std::string_view name(e.name);
        // Markup and SelfMarkup appear only on models that have them. Laser products get Laser in
        // place of TaskSwitch, and other models get the reverse.
        if ((name == "Markup" && !hasMarkup) || (name == "SelfMarkup" && !hasSelfMarkup)
            || (name == "TaskSwitch" && laserProduct) || (name == "Laser" && !laserProduct))
            continue;
        // Keyboard functions send the combination of the desktop they run on.
        const std::optional<platform::Shortcut> own = platform::desktopShortcut(name);
        // A function that the desktop has its own shortcut for takes that shortcut's modifiers and
        // key code instead of the table's. Every entry carries 255 as its OS value.
        list.append(HotKey(QLatin1String(e.name), own ? own->modifiers : e.modifiers, own ? own->keyCode : e.keyCode, 255));
    }
    return list;
}

} // namespace

QList<HotKey> functionList(std::uint32_t version)
{
    const ReceiverModel model(version);
    const bool hasMarkup = model.hasMarkup();
    const bool hasSelfMarkup = model.hasSelfMarkup();
    const bool laserProduct = model.hasRedLaser();
    // Eight lists in all, asked for at every key report: made once, shared after.
    static const std::array<QList<HotKey>, 8> lists = [] {
        std::array<QList<HotKey>, 8> all;
        for (int i = 0; i < 8; ++i)
            all[std::size_t(i)] = buildFunctionList(i & 1, i & 2, i & 4);
        return all;
    }();
    // Bit 0 is markup, bit 1 self-markup and bit 2 laser, the same bits the lambda reads from i. A
    // model with markup and a red laser but no self-markup picks index 1|4 = 5.
    return lists[std::size_t((hasMarkup ? 1 : 0) | (hasSelfMarkup ? 2 : 0) | (laserProduct ? 4 : 0))];
}
