#pragma once

#include <QString>

#include <cstdint>

// What the receiver's identity says of the remote, and what each model and
// firmware can do: the one place for these facts. The version word is the
// firmware in its high byte and the product type in its low byte.
class ReceiverModel {
public:
    static constexpr std::uint8_t kRedLaserType = 6; // a laser of its own, no task switch
    static constexpr std::uint8_t kKX50Type = 163;   // its own key picture and key page
    static constexpr std::uint8_t kLM20Type = 164;   // its scenes cannot be switched off

    ReceiverModel() = default;
    explicit ReceiverModel(std::uint32_t version) : version_(version) {}
    ReceiverModel(std::uint8_t firmware, std::uint8_t productType)
        : version_(std::uint32_t{firmware} * 256 + productType)
    {
    }

    std::uint32_t version() const { return version_; }
    std::uint32_t firmware() const { return version_ >> 8; }
    std::uint8_t productType() const { return static_cast<std::uint8_t>(version_ & 0xFF); }
    // As shown to the user and in help addresses: "KX12", "KX50", "PN200VX"...
    QString name() const;

    bool isKX50() const { return productType() == kKX50Type; }
    bool hasRedLaser() const { return productType() == kRedLaserType; }
    bool scenesAlwaysOn() const { return productType() == kLM20Type; }
    // Firmware 0x40 to 0x5F: the digital laser is the only scene, never cycled.
    bool hasOnlyTheLaser() const { return (firmware() & 0xE0) == 0x40; }
    bool hasMarkup() const { return firmware() >= 0x20; }
    bool hasSelfMarkup() const { return firmware() >= 0x40; }

    // The settings window's pages for it: before firmware 0x40 support
    // alone; the key page up to 0x5F, and always on a KX50.
    bool hasGeneralPage() const { return firmware() >= 0x40; }
    bool hasKeyPage() const { return firmware() >= 0x40 && (firmware() < 0x60 || isKX50()); }

private:
    std::uint32_t version_ = 0;
};
