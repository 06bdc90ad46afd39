/*
 * Walks the short items of a HID report descriptor and adds up, for each report ID, the bits of
 * every Input, Output and Feature main item, using the Report Size, Report Count and Report ID
 * globals in force at that item. Push and Pop save and restore those globals on a stack. When the
 * walk ends, each kind answers its largest report in whole bytes. A report-ID byte is added when
 * any Report ID item appeared. A truncated item at the end stops the walk, and the totals gathered
 * so far stand.
 */
#include "platform/hidreportdescriptor.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace {

// The global state that main items read; Push copies it onto the stack and Pop restores it.
struct Globals {
    std::uint32_t reportSize = 0;  // bits per field
    std::uint32_t reportCount = 0; // fields
    std::uint32_t reportId = 0;
};

} // namespace

HidReportSizes hidReportSizes(QByteArrayView descriptor)
{
    // Bits per report ID, for input, output and feature reports.
    std::array<std::map<std::uint32_t, std::uint64_t>, 3> bits;
    Globals globals;
    std::vector<Globals> stack;
    bool numbered = false;

    const auto* d = reinterpret_cast<const std::uint8_t*>(descriptor.data());
    const qsizetype size = descriptor.size();
    qsizetype i = 0;
    while (i < size) {
        const std::uint8_t prefix = d[i];
        // A long item holds its data size in d[i + 1] and is skipped whole: 3 header bytes plus
        // that size.
        if (prefix == 0xFE) { // long item: size, tag, data
            if (i + 2 >= size)
                break;
            i += 3 + d[i + 1];
            continue;
        }
        static constexpr int kDataSizes[] = {0, 1, 2, 4};
        // The low two bits choose the data size. For example, prefix 0x75 has size code 1, so 1
        // byte; its type is (0x75 >> 2) & 3 = 1 (global), and its tag is 7 (Report Size).
        const int dataSize = kDataSizes[prefix & 0x03];
        if (i + 1 + dataSize > size)
            break;
        std::uint32_t value = 0;
        // Item data is little-endian.
        for (int b = 0; b < dataSize; ++b)
            value |= std::uint32_t{d[i + 1 + b]} << (8 * b);
        const int type = (prefix >> 2) & 0x03;
        const int tag = prefix >> 4;
        i += 1 + dataSize;

        if (type == 1) { // global
            switch (tag) {
            case 7: globals.reportSize = value; break;
            case 8:
                globals.reportId = value;
                numbered = true;
                break;
            case 9: globals.reportCount = value; break;
            case 10:
                // Pushes beyond a depth of 64 are dropped, while Pops still take from what was
                // kept.
                if (stack.size() < 64)
                    stack.push_back(globals);
                break;
            case 11:
                if (!stack.empty()) {
                    globals = stack.back();
                    stack.pop_back();
                }
                break;
            default: break;
            }
        } else if (type == 0) { // main
            // Tag 8 is Input, 9 is Output and 11 is Feature; other main items, such as
            // collections, add no bits.
            const int kind = tag == 8 ? 0 : tag == 9 ? 1 : tag == 11 ? 2 : -1;
            if (kind >= 0) {
                // Reports without a Report ID item all count under ID 0.
                std::uint64_t& total = bits[static_cast<std::size_t>(kind)][globals.reportId];
                total += std::uint64_t{globals.reportSize} * globals.reportCount;
                if (total > (1u << 24))
                    total = 1u << 24; // nonsense; keep the arithmetic bounded
            }
        }
    }

    // Rounds each report's bits up to bytes: a Report Size of 8 and a Report Count of 3 give 24
    // bits, so 3 bytes, or 4 when numbered. A kind with no bits answers 0 even when numbered.
    const auto largest = [numbered](const std::map<std::uint32_t, std::uint64_t>& reports) {
        std::uint64_t most = 0;
        for (const auto& [id, count] : reports)
            most = std::max(most, (count + 7) / 8);
        if (most == 0)
            return 0;
        return static_cast<int>(most) + (numbered ? 1 : 0);
    };
    return {largest(bits[0]), largest(bits[1]), largest(bits[2])};
}
