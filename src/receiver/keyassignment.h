#pragma once

#include <cstdint>
#include <span>

class LocalConfig;

// The two custom keys' assignments as the receiver sends and takes them:
// a flags byte with two bits of type per key, then two code bytes per key.
// version: firmware version << 8 | product type.
class KeyAssignment {
public:
    // Writes the flags byte and two code bytes for each of the first keys
    // (never past the end of output) and answers the length written, or 0
    // on failure.
    static std::uint32_t encode(LocalConfig& config, std::int32_t keys, std::uint32_t version,
                                std::span<std::uint8_t> output);
    // Stores what the receiver reported: per key its type and two code bytes.
    static void store(LocalConfig& config, std::span<const std::uint8_t, 6> reported, std::uint32_t version);
};
