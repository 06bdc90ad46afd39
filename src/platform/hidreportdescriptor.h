#pragma once

#include <QByteArrayView>

// The largest input and output report of a HID report descriptor, in bytes,
// counting the report-ID byte when the device numbers its reports (as the
// "MaxInputReportSize" and "MaxOutputReportSize" device properties do).
struct HidReportSizes {
    int maxInput = 0;
    int maxOutput = 0;
    int maxFeature = 0;
};

HidReportSizes hidReportSizes(QByteArrayView descriptor);
