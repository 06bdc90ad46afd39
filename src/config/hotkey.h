#pragma once

#include <QString>

#include <cstdint>
#include <span>

// One function that a custom key of the remote can carry: a predefined
// function, the user's own key combination ("Customized") or nothing
// ("None"). It converts between the key description the user sees ("⌃⌥A"),
// the modifier mask and key code the receiver understands, and the display
// name of the key tab. Two hotkeys are the same function when their names are.
class HotKey {
public:
    // Modifiers values that are not keyboard modifier masks.
    static constexpr std::int64_t kConsumerControl = 255;
    static constexpr std::int64_t kAppFunction = 256;

    // Keyboard modifier bits (the HID modifier byte, left-hand keys).
    static constexpr std::int64_t kControl = 1;
    static constexpr std::int64_t kShift = 2;
    static constexpr std::int64_t kOption = 4;
    static constexpr std::int64_t kCommand = 8;

    // Receiver key types.
    enum Type : std::uint8_t { TypeNone = 0, TypeKeyboard = 1, TypeConsumer = 2, TypeFunction = 3 };

    HotKey(const QString& name, std::int64_t modifiers, std::int64_t keyCode, std::int64_t os);
    HotKey(const QString& name, const QString& description);

    void setDescription(const QString& description);

    // The usage of a key name, 0 when it is not one.
    static std::int64_t getKeyCode(const QString& name);
    // The name of a usage, a null string when it has none.
    static QString keyToString(std::int64_t usage);
    QString getKeyString() const { return keyToString(keyCode_); }

    // "⌃⌥⌘⇧" order, then the key name; "None" when empty.
    QString getCustomizedName() const;

    // Localised display name, made on first request.
    QString getResourceName() const;

    // The receiver key type; writes the two code bytes.
    std::uint8_t getConfiguration(std::span<std::uint8_t, 2> output) const;

    bool isEqual(const HotKey& other) const { return name_ == other.name_; }
    bool operator==(const HotKey& other) const { return isEqual(other); }

    const QString& Name() const { return name_; }
    void setName(const QString& name);
    std::int64_t Modifiers() const { return modifiers_; }
    void setModifiers(std::int64_t modifiers) { modifiers_ = modifiers; }
    std::int64_t KeyCode() const { return keyCode_; }
    void setKeyCode(std::int64_t keyCode) { keyCode_ = keyCode; }
    std::int64_t OS() const { return os_; }
    void setOS(std::int64_t os) { os_ = os; }

private:
    QString name_;
    std::int64_t modifiers_ = 0;
    std::int64_t keyCode_ = 0;
    std::int64_t os_ = 255;
    mutable QString resourceName_;
};
