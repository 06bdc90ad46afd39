// The key-configuration payload both ways: what a receiver reports (any
// version word, any six bytes) stored, then encoded again for any number of
// keys into a buffer of any size, which must never be overrun.
#include "fuzzworld.h"

#include "receiver/keyassignment.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 11)
        return 0;
    LocalConfig& config = FuzzWorld::get().config();
    const std::uint32_t version = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 | std::uint32_t(data[2]) << 16
                                | std::uint32_t(data[3]) << 24;
    std::array<std::uint8_t, 6> reported{};
    std::memcpy(reported.data(), data + 4, reported.size());
    KeyAssignment::store(config, reported, version);

    const auto keys = static_cast<std::int32_t>(static_cast<std::int8_t>(data[10]));
    // Exactly as large as the rest of the input, so that ASan sees any
    // write past its end.
    std::vector<std::uint8_t> output(data + 11, data + size);
    const std::uint32_t written = KeyAssignment::encode(config, keys, version, output);
    if (written > output.size())
        __builtin_trap();
    return 0;
}
