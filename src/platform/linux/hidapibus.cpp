#include "platform/linux/hidapibus.h"

#include "platform/hidreportdescriptor.h"
#include "platform/signalstack.h"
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
constexpr int kFallbackScanMs = 3000;
constexpr int kReadBufferSize = 256;

} // namespace

// hidraw hands every open file its own copy of each input report, so two
// handles on one node see the same reports and share nothing in hidapi.
struct HidapiBus::Device {
    hid_device* readHandle = nullptr;  // the reader thread's alone
    hid_device* writeHandle = nullptr; // the owner's thread's alone
    std::atomic<bool> stop{false};
    std::thread reader;
};

const HidapiLibrary& HidapiLibrary::system()
{
    static const HidapiLibrary library{hid_init,  hid_exit,  hid_enumerate, hid_free_enumeration, hid_open_path,
                                       hid_close, hid_read_timeout, hid_write, hid_error};
    return library;
}

std::unique_ptr<HidBus> createSystemHidBus() { return std::make_unique<HidapiBus>(); }

QString receiverAccessHint()
{
    return QStringLiteral(
        "install the udev rule that comes with Presenter: "
        "sudo install -m 644 packaging/linux/70-presenter-receiver.rules /etc/udev/rules.d/ && "
        "sudo udevadm control --reload && sudo udevadm trigger, then plug the receiver in again");
}

HidapiBus::HidapiBus(const HidapiLibrary& library, bool watchUdev, QObject* parent)
    : HidBus(parent), hid_(library), watchUdev_(watchUdev)
{
    clock_.start();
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
        hid_.exit();
}

bool HidapiBus::start()
{
    if (started_)
        return true;
    if (hid_.init() != 0)
        return false;
    started_ = true;

    if (watchUdev_)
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
    quarantined_.clear();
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
    // hidapi lists a device once per top-level collection, all with the
    // same path: one device here, with every collection's usage.
    QHash<QString, HidDeviceInfo> present;
    hid_device_info* list = hid_.enumerate(kReceiverVendor, 0);
    for (hid_device_info* d = list; d; d = d->next) {
        const QString id = QString::fromLocal8Bit(d->path);
        auto found = present.find(id);
        if (found == present.end()) {
            HidDeviceInfo info;
            info.id = id;
            info.vendorId = d->vendor_id;
            info.productId = d->product_id;
            info.usagePage = d->usage_page;
            info.usage = d->usage;
            readReportSizes(info.id, &info.maxInputReportSize, &info.maxOutputReportSize);
            found = present.insert(id, info);
        }
        const auto usage = qMakePair(std::uint16_t(d->usage_page), std::uint16_t(d->usage));
        if (!found->usages.contains(usage))
            found->usages.append(usage);
    }
    hid_.freeEnumeration(list);

    // A quarantined device that went away may come back as new.
    for (auto it = quarantined_.begin(); it != quarantined_.end();)
        it = present.contains(*it) ? std::next(it) : quarantined_.erase(it);
    for (const QString& id : std::as_const(quarantined_))
        present.remove(id);

    const QList<QString> before = known_.keys();
    for (const QString& id : before) {
        if (!present.contains(id)) {
            close(id);
            known_.remove(id);
            emit removed(id);
        }
    }
    for (const HidDeviceInfo& info : std::as_const(present)) {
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
    hid_device* readHandle = openHandle(path, reason);
    if (!readHandle)
        return false;
    hid_device* writeHandle = openHandle(path, reason);
    if (!writeHandle) {
        hid_.close(readHandle);
        return false;
    }
    auto device = std::make_shared<Device>();
    device->readHandle = readHandle;
    device->writeHandle = writeHandle;
    QPointer<HidapiBus> self(this);
    const HidapiLibrary& hid = hid_;
    device->reader = std::thread([device, self, id, &hid] {
        const SignalStack signalStack; // a stack overflow here is reported too
        unsigned char buffer[kReadBufferSize];
        while (!device->stop.load()) {
            const int n = hid.readTimeout(device->readHandle, buffer, sizeof buffer, kReadTimeoutMs);
            if (n == 0)
                continue;
            if (n < 0) {
                // Unplugged (or broken): say so now rather than wait for udev,
                // which may have drained the removal together with a replug.
                QMetaObject::invokeMethod(
                    self.data(), [self, id] { if (self) self->readFailed(id); }, Qt::QueuedConnection);
                break;
            }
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

hid_device* HidapiBus::openHandle(const QByteArray& path, QString* reason)
{
    errno = 0;
    hid_device* handle = hid_.openPath(path.constData());
    if (handle || !reason)
        return handle;
    const int error = errno;
    if (error == EACCES || error == EPERM) {
        *reason = QStringLiteral("permission denied; %1").arg(receiverAccessHint());
    } else {
        const wchar_t* detail = hid_.error(nullptr);
        *reason = QStringLiteral("cannot open %1: %2")
                      .arg(QString::fromLocal8Bit(path), error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                                                         : detail     ? QString::fromWCharArray(detail)
                                                                      : QStringLiteral("unknown error"));
    }
    return nullptr;
}

void HidapiBus::readFailed(const QString& id)
{
    if (!open_.contains(id))
        return; // closed meanwhile
    close(id);
    known_.remove(id);
    emit removed(id);
    // A device that keeps failing while it stays listed is left alone until
    // the system reports a change, so that it cannot keep the bus busy.
    const qint64 now = clock_.elapsed();
    const auto last = failedAt_.constFind(id);
    if (last != failedAt_.constEnd() && now - *last < kFailureQuietMs)
        quarantined_.insert(id);
    failedAt_.insert(id, now);
    // A receiver plugged in again at once is found here.
    rescan();
}

void HidapiBus::close(const QString& id)
{
    const std::shared_ptr<Device> device = open_.take(id);
    if (!device)
        return;
    device->stop.store(true);
    if (device->reader.joinable())
        device->reader.join(); // its read ends within kReadTimeoutMs
    hid_.close(device->readHandle);
    hid_.close(device->writeHandle);
}

bool HidapiBus::sendOutputReport(const QString& id, const QByteArray& data)
{
    const std::shared_ptr<Device> device = open_.value(id);
    if (!device)
        return false;
    // hidapi takes the report ID as the first byte; 0 for unnumbered reports.
    QByteArray report(1, '\0');
    report.append(data);
    // Does not wait for the reader: it has a handle of its own.
    return hid_.write(device->writeHandle, reinterpret_cast<const unsigned char*>(report.constData()),
                      static_cast<size_t>(report.size()))
        == report.size();
}

} // namespace platform
