/*
 * Implements the two windowless receiver commands. Both build a HID bus through makeBus, an
 * emulated one when an emulator path is given and the system's otherwise, and write their results
 * as UTF-8 lines flushed at once. deviceScan collects the matching devices announced on attach,
 * tries to open each and prints one line per device. watch hands the bus to the UsbHid singleton,
 * lets HeadlessCore print the link's messages and runs the event loop until a termination request.
 */
#include "app/receivercommands.h"

#include "app/headlesscore.h"
#include "appinfo.h"
#include "base/clock.h"
#include "base/localizer.h"
#include "config/localconfig.h"
#include "diag/logwrite.h"
#include "platform/systemhidbus.h"
#include "platform/termination.h"
#include "receiver/emulatedhidbus.h"
#include "receiver/usbhid.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <memory>

namespace receivercommands {

namespace {

// An empty path selects the system bus; any other path is passed to the emulated bus.
std::unique_ptr<platform::HidBus> makeBus(const QString& emulatorPath)
{
    if (!emulatorPath.isEmpty())
        return std::make_unique<EmulatedHidBus>(emulatorPath);
    return platform::createSystemHidBus();
}

// Flushes after each line so that a reader on a pipe sees every message as it happens, not when
// the buffer fills.
void print(std::FILE* out, const QString& text)
{
    const QByteArray bytes = (text + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), out);
    std::fflush(out);
}

// Pumps the event loop for a fixed time without exec(); each pass handles events for up to 20 ms,
// then sleeps 5 ms so the loop does not spin. For example, 1500 ms gives some 60 passes.
void runEventsFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

} // namespace

int deviceScan(const QString& emulatorPath, std::FILE* out)
{
    std::unique_ptr<platform::HidBus> bus = makeBus(emulatorPath);
    QList<platform::HidDeviceInfo> found;
    // Connected before start(), so attachments announced while the bus starts are caught too;
    // devices that UsbHid::matches rejects are ignored.
    QObject::connect(bus.get(), &platform::HidBus::attached, [&found](const platform::HidDeviceInfo& device) {
        if (UsbHid::matches(device))
            found.append(device);
    });
    // A bus that cannot start is reported on stderr with status 1; finding no receiver is still
    // status 0.
    if (!bus->start()) {
        print(stderr, localizedString("ScanNoBus", "无法访问 USB HID 设备。"));
        return 1;
    }
    // The emulator announces its receivers over the socket; give it a moment.
    if (!emulatorPath.isEmpty())
        runEventsFor(1500);

    if (found.isEmpty()) {
        print(out, localizedString("ScanNone", "未找到接收器。"));
        return 0;
    }
    for (const platform::HidDeviceInfo& device : found) {
        QString reason;
        // The open is only a probe: a successful one is closed again at once, and on failure
        // reason is what the line prints.
        const bool openable = bus->open(device.id, &reason);
        if (openable)
            bus->close(device.id);
        // Every top-level collection: the receiver's is not always the first.
        QStringList usages;
        // When the device lists no collections, its main usage page and usage pair stands in, so
        // each line shows at least one pair.
        for (const auto& [page, usage] : device.usages.isEmpty() ? decltype(device.usages){{device.usagePage, device.usage}}
                                                                  : device.usages)
            usages.append(QStringLiteral("usage page 0x%1 usage 0x%2")
                              .arg(page, 4, 16, QLatin1Char('0'))
                              .arg(usage, 4, 16, QLatin1Char('0')));
        // Vendor and product IDs and usages are zero-padded to four hex digits, e.g. vendor 0x46d
        // prints as 046d.
        print(out, QStringLiteral("%1  %2:%3  %4  input %5 output %6  %7")
                       .arg(device.id)
                       .arg(device.vendorId, 4, 16, QLatin1Char('0'))
                       .arg(device.productId, 4, 16, QLatin1Char('0'))
                       .arg(usages.join(QStringLiteral(", ")))
                       .arg(device.maxInputReportSize)
                       .arg(device.maxOutputReportSize)
                       .arg(openable ? localizedString("ScanOpenable", "可以打开")
                                     : localizedString("ScanNotOpenable", "无法打开：%1").arg(reason)));
    }
    return 0;
}

int watch(const QString& emulatorPath, std::FILE* out)
{
    logWrite("启动应用程序: %@ 版本: %@", localizedString("AppName", "Presenter"), appinfo::kVersionText);
    // The bus is handed to UsbHid before the singleton is fetched on the next line.
    UsbHid::useBus(makeBus(emulatorPath));
    UsbHid& hid = UsbHid::instance();
    HeadlessCore core(hid, LocalConfig::instance(), Clock::system(), out);
    // Receivers that match but cannot be opened go to stderr, leaving stdout to the messages
    // HeadlessCore writes.
    QObject::connect(&hid, &UsbHid::receiverUnavailable, [](const platform::HidDeviceInfo& device, const QString& reason) {
        print(stderr, localizedString("WatchReceiverUnavailable", "接收器 %1 无法打开：%2").arg(device.id, reason));
    });
    hid.open();

    // On a termination request the receiver is closed before quit, so the event loop ends with the
    // link already shut; hid and core are locals that outlive exec.
    platform::onTerminationRequest(QCoreApplication::instance(), [&hid] {
        hid.close();
        QCoreApplication::quit();
    });
    // The event loop's status becomes the command's exit status.
    const int status = QCoreApplication::exec();
    logWrite("退出应用程序");
    return status;
}

} // namespace receivercommands
