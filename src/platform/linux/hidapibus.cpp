#include "platform/linux/hidapibus.h"

#include "platform/hidreportdescriptor.h"
#include "platform/systemhidbus.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>

#include <hidapi/hidapi.h>
#include <libudev.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

constexpr std::uint16_t kReceiverVendor = 0x0C45;
constexpr int kReadTimeoutMs = 200;
constexpr int kFallbackScanMs = 3000;
constexpr int kReadBufferSize = 256;

} // namespace

struct HidapiBus::Device {
    hid_device* handle = nullptr;
    std::atomic<bool> stop{false};
    std::thread reader;
};

std::unique_ptr<HidBus> createSystemHidBus() { return std::make_unique<HidapiBus>(); }

QString receiverAccessHint()
{
    return QStringLiteral(
        "install the udev rule that comes with Presenter: "
        "sudo install -m 644 packaging/linux/70-presenter-receiver.rules /etc/udev/rules.d/ && "
        "sudo udevadm control --reload && sudo udevadm trigger, then plug the receiver in again");
}

HidapiBus::HidapiBus(QObject* parent) : HidBus(parent)
{
    fallbackScan_.setInterval(kFallbackScanMs);
    connect(&fallbackScan_, &QTimer::timeout, this, &HidapiBus::rescan);
}

HidapiBus::~HidapiBus()
{
    for (const QString& id : open_.keys())
        close(id);
    if (monitor_)
        udev_monitor_unref(monitor_);
    if (udev_)
        udev_unref(udev_);
    if (started_)
        hid_exit();
}

bool HidapiBus::start()
{
    if (started_)
        return true;
    if (hid_init() != 0)
        return false;
    started_ = true;

    udev_ = udev_new();
    if (udev_)
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ && udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) == 0
        && udev_monitor_enable_receiving(monitor_) == 0) {
        notifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &HidapiBus::onUdevReadable);
    } else {
        fallbackScan_.start();
    }
    rescan();
    return true;
}

void HidapiBus::onUdevReadable()
{
    // Drain the queued events; any change of a hidraw node means "look again".
    while (udev_device* event = udev_monitor_receive_device(monitor_))
        udev_device_unref(event);
    rescan();
}

bool HidapiBus::readReportSizes(const QString& path, std::int32_t* maxInput, std::int32_t* maxOutput)
{
    // /dev/hidrawN -> /sys/class/hidraw/hidrawN/device/report_descriptor
    const QString node = QFileInfo(path).fileName();
    QFile file(QStringLiteral("/sys/class/hidraw/%1/device/report_descriptor").arg(node));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const HidReportSizes sizes = hidReportSizes(file.read(4096));
    *maxInput = sizes.maxInput;
    *maxOutput = sizes.maxOutput;
    return true;
}

void HidapiBus::rescan()
{
    QHash<QString, HidDeviceInfo> present;
    hid_device_info* list = hid_enumerate(kReceiverVendor, 0);
    for (hid_device_info* d = list; d; d = d->next) {
        HidDeviceInfo info;
        info.id = QString::fromLocal8Bit(d->path);
        info.vendorId = d->vendor_id;
        info.productId = d->product_id;
        info.usagePage = d->usage_page;
        info.usage = d->usage;
        readReportSizes(info.id, &info.maxInputReportSize, &info.maxOutputReportSize);
        present.insert(info.id, info);
    }
    hid_free_enumeration(list);

    const QList<QString> before = known_.keys();
    for (const QString& id : before) {
        if (!present.contains(id)) {
            close(id);
            known_.remove(id);
            emit removed(id);
        }
    }
    for (const HidDeviceInfo& info : present) {
        if (!known_.contains(info.id)) {
            known_.insert(info.id, info);
            emit attached(info);
        }
    }
}

bool HidapiBus::open(const QString& id, QString* reason)
{
    if (open_.contains(id))
        return true;
    const QByteArray path = id.toLocal8Bit();
    errno = 0;
    hid_device* handle = hid_open_path(path.constData());
    if (!handle) {
        const int error = errno;
        if (reason) {
            if (error == EACCES || error == EPERM) {
                *reason = QStringLiteral("permission denied; %1").arg(receiverAccessHint());
            } else {
                const wchar_t* detail = hid_error(nullptr);
                *reason = QStringLiteral("cannot open %1: %2")
                              .arg(id, error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                                                  : detail ? QString::fromWCharArray(detail)
                                                           : QStringLiteral("unknown error"));
            }
        }
        return false;
    }
    auto device = std::make_shared<Device>();
    device->handle = handle;
    QPointer<HidapiBus> self(this);
    device->reader = std::thread([device, self, id] {
        unsigned char buffer[kReadBufferSize];
        while (!device->stop.load()) {
            const int n = hid_read_timeout(device->handle, buffer, sizeof buffer, kReadTimeoutMs);
            if (n < 0)
                break; // gone; udev tells the rest
            if (n == 0)
                continue;
            const QByteArray data(reinterpret_cast<const char*>(buffer), n);
            QMetaObject::invokeMethod(
                self.data(),
                [self, id, data] {
                    if (self && self->open_.contains(id))
                        emit self->inputReport(id, data);
                },
                Qt::QueuedConnection);
        }
    });
    open_.insert(id, device);
    return true;
}

void HidapiBus::close(const QString& id)
{
    const std::shared_ptr<Device> device = open_.take(id);
    if (!device)
        return;
    device->stop.store(true);
    if (device->reader.joinable())
        device->reader.join();
    hid_close(device->handle);
}

bool HidapiBus::sendOutputReport(const QString& id, const QByteArray& data)
{
    const std::shared_ptr<Device> device = open_.value(id);
    if (!device)
        return false;
    // hidapi takes the report ID as the first byte; 0 for unnumbered reports.
    QByteArray report(1, '\0');
    report.append(data);
    return hid_write(device->handle, reinterpret_cast<const unsigned char*>(report.constData()),
                     static_cast<size_t>(report.size()))
        == report.size();
}

} // namespace platform
