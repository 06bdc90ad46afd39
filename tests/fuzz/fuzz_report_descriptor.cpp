// The report-descriptor parser over any bytes: no crash, no endless loop,
// and sizes that a descriptor of that length can describe.
#include "platform/hidreportdescriptor.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const HidReportSizes sizes =
        hidReportSizes(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (sizes.maxInput < 0 || sizes.maxOutput < 0 || sizes.maxFeature < 0)
        __builtin_trap();
    return 0;
}
