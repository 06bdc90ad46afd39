/*
 * encode packs the two custom keys' configured shortcuts into the receiver's byte layout, and
 * store does the reverse, turning a six-byte report into shortcut names saved in the config.
 * encode resolves each assigned shortcut by name through LocalConfig and lets the HotKey fill its
 * two code bytes. store searches the firmware version's predefined HotKeys for one whose modifiers
 * and key code match the report. When none matches, it falls back to "Customized" with a symbol
 * description, or to "None".
 */
#include "receiver/keyassignment.h"

#include "config/hotkey.h"
#include "config/localconfig.h"
#include "diag/logwrite.h"

#include <algorithm>
#include <optional>

std::uint32_t KeyAssignment::encode(LocalConfig& config, std::int32_t keys, std::uint32_t version,
                                    std::span<std::uint8_t> output)
{
    // An empty buffer is left untouched and answers 0. Otherwise the flags byte is zeroed first: a
    // negative count answers 0, and zero keys answer 1, the lone flags byte.
    if (output.empty())
        return 0;
    output[0] = 0;
    if (keys < 0)
        return 0;
    if (keys == 0)
        return 1;
    // Two keys need 2*2+1 = 5 bytes: the flags byte, then two code bytes per key.
    const std::size_t length = 2 * static_cast<std::size_t>(keys) + 1;
    if (output.size() < length) {
        logWrite("快捷键配置缓冲区太小: 需要%u字节，只有%u字节", static_cast<unsigned>(length),
                 static_cast<unsigned>(output.size()));
        return 0;
    }
    std::fill(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(length), std::uint8_t{0});

    for (std::int32_t i = 0; i < keys; ++i) {
        const QString assigned = config.getShortcut(i);
        const std::optional<HotKey> entry = config.hotKeyNamed(i, version, assigned);
        // One key that cannot be resolved fails the whole encoding with 0, and the keys before it
        // stay written in output.
        if (!entry) {
            logWrite("无法获取快捷键%@配置数据", assigned);
            return 0;
        }
        // Key i's codes go at 1+2i and its type into bits 2i and 2i+1 of the flags byte, so key 1
        // of type 2 sets 2<<2 = 0x08.
        const std::size_t at = 1 + 2 * static_cast<std::size_t>(i);
        const std::uint8_t type = entry->getConfiguration(output.subspan(at).first<2>());
        output[0] = static_cast<std::uint8_t>(output[0] | (type << (2 * i)));
    }
    return static_cast<std::uint32_t>(length);
}

void KeyAssignment::store(LocalConfig& config, std::span<const std::uint8_t, 6> reported, std::uint32_t version)
{
    const QList<HotKey> functions = config.getPredefineHotKeys(version);
    const auto find = [&functions](auto matches) -> QString {
        for (const HotKey& function : functions)
            if (matches(function))
                return function.Name();
        return {};
    };

    for (std::int32_t i = 0; i < 2; ++i) {
        // Each key takes three report bytes: its type in the low two bits of the first, then a and
        // b.
        const std::uint8_t type = reported[3 * static_cast<std::size_t>(i)] & 0x03;
        const std::uint8_t a = reported[3 * static_cast<std::size_t>(i) + 1];
        const std::uint8_t b = reported[3 * static_cast<std::size_t>(i) + 2];
        // Worked out first and stored once: a report that repeats what is
        // stored writes nothing, and no reader sees "None" in between.
        QString custom = QStringLiteral("None");

        QString assigned;
        if (type == HotKey::TypeFunction || type == HotKey::TypeConsumer) {
            const std::int64_t modifiers = type == HotKey::TypeFunction ? HotKey::kAppFunction : HotKey::kConsumerControl;
            // For function and consumer keys, a is the low byte and b the high byte of the code:
            // a=0x34 and b=0x12 give 0x1234.
            const std::int64_t code = b * 256 + a;
            assigned = find([&](const HotKey& f) { return f.Modifiers() == modifiers && f.KeyCode() == code; });
            if (assigned.isNull())
                assigned = QStringLiteral("None");
        } else if (type == HotKey::TypeKeyboard) {
            // A keyboard key matches only a predefined entry that is neither an application
            // function nor a consumer control, with modifiers equal to a and key code equal to b.
            assigned = find([&](const HotKey& f) {
                return f.Modifiers() != HotKey::kConsumerControl && f.Modifiers() != HotKey::kAppFunction
                    && f.Modifiers() == a && f.KeyCode() == b;
            });
            if (assigned.isNull()) {
                assigned = QStringLiteral("Customized");
                // The receiver's order of symbols: ⌃⌥⇧⌘.
                QString description;
                if (a & HotKey::kControl)
                    description += QStringLiteral("⌃");
                if (a & HotKey::kOption)
                    description += QStringLiteral("⌥");
                if (a & HotKey::kShift)
                    description += QStringLiteral("⇧");
                if (a & HotKey::kCommand)
                    description += QStringLiteral("⌘");
                const QString key = HotKey::keyToString(b);
                // With no key byte, or a key that has no name, the custom description stays "None"
                // even though the key counts as customized.
                if (b != 0 && !key.isNull())
                    custom = description + key;
            }
        } else {
            assigned = QStringLiteral("None");
        }
        config.setCustomKey(i, custom);
        config.setShortcut(i, assigned);
    }
}
