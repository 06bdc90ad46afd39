/*
 * Converts a hotkey between the description text the user edits, the modifier mask and key usage
 * it holds, the display name shown on the key tab, and the two bytes plus type sent to the
 * receiver. Key names are looked up in the keynames table. The display name is cached on first
 * request and dropped whenever the name changes.
 */
#include "config/hotkey.h"

#include "base/localizer.h"
#include "config/keynames.h"

namespace {

const QString kControlSymbol = QStringLiteral("⌃");
const QString kShiftSymbol = QStringLiteral("⇧");
const QString kOptionSymbol = QStringLiteral("⌥");
const QString kCommandSymbol = QStringLiteral("⌘");

} // namespace

HotKey::HotKey(const QString& name, std::int64_t modifiers, std::int64_t keyCode, std::int64_t os)
    : name_(name), modifiers_(modifiers), keyCode_(keyCode), os_(os)
{
}

HotKey::HotKey(const QString& name, const QString& description) : name_(name)
{
    setDescription(description);
}

void HotKey::setName(const QString& name)
{
    name_ = name;
    // The cached display name is built from the name, so it has to be rebuilt after a rename.
    resourceName_.clear();
}

void HotKey::setDescription(const QString& description)
{
    // Both fields are reset first. "None" therefore leaves both at zero, and a key name the table
    // does not know leaves the key code at 0.
    modifiers_ = 0;
    keyCode_ = 0;
    if (description == u"None")
        return;
    // Symbols count wherever they stand, so both orders of writing parse.
    struct Symbol {
        const QString& text;
        std::int64_t bit;
    };
    const Symbol symbols[] = {{kControlSymbol, kControl}, {kCommandSymbol, kCommand},
                              {kOptionSymbol, kOption},   {kShiftSymbol, kShift}};
    QString rest = description;
    // Each symbol that is found adds its bit and is removed, which leaves the key name. For
    // example, "⌃⌥A" gives modifiers 1|4 = 5 and the rest "A".
    for (const Symbol& symbol : symbols) {
        if (rest.contains(symbol.text)) {
            modifiers_ |= symbol.bit;
            rest.remove(symbol.text);
        }
    }
    keyCode_ = getKeyCode(rest);
}

std::int64_t HotKey::getKeyCode(const QString& name) { return keynames::usageOf(name); }

QString HotKey::keyToString(std::int64_t usage) { return keynames::nameOf(usage); }

QString HotKey::getCustomizedName() const
{
    QString text;
    if (modifiers_ & kControl)
        text += kControlSymbol;
    if (modifiers_ & kOption)
        text += kOptionSymbol;
    if (modifiers_ & kCommand)
        text += kCommandSymbol;
    if (modifiers_ & kShift)
        text += kShiftSymbol;
    text += getKeyString();
    return text.isEmpty() ? QStringLiteral("None") : text;
}

QString HotKey::getResourceName() const
{
    if (resourceName_.isNull()) {
        // The text is looked up under "Hotkey" plus the name. For a Customized key that has a
        // combination, the combination is appended in parentheses.
        QString text = localizedString(QStringLiteral("Hotkey") + name_, name_);
        if (name_ == u"Customized") {
            const QString customized = getCustomizedName();
            if (customized != u"None")
                text += u'(' + customized + u')';
        }
        resourceName_ = text;
    }
    return resourceName_;
}

std::uint8_t HotKey::getConfiguration(std::span<std::uint8_t, 2> output) const
{
    // Consumer and app-function keys send the key code as two bytes, low byte first: 0x1234 gives
    // 0x34 then 0x12. Keyboard keys send the modifier byte, then the key code's low byte. If both
    // are zero, the type is TypeNone.
    if (modifiers_ == kConsumerControl || modifiers_ == kAppFunction) {
        output[0] = static_cast<std::uint8_t>(keyCode_ & 0xFF);
        output[1] = static_cast<std::uint8_t>((keyCode_ >> 8) & 0xFF);
        return modifiers_ == kConsumerControl ? TypeConsumer : TypeFunction;
    }
    output[0] = static_cast<std::uint8_t>(modifiers_ & 0xFF);
    output[1] = static_cast<std::uint8_t>(keyCode_ & 0xFF);
    return (keyCode_ != 0 || modifiers_ != 0) ? TypeKeyboard : TypeNone;
}
