#pragma once

#include "platform/hidbus.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

struct hid_device_;
struct hid_device_info;
struct udev;
struct udev_monitor;
class QSocketNotifier;

namespace platform {

// The hidapi calls the bus makes; tests put a fake library behind them.
struct HidapiLibrary {
    int (*init)();
    int (*exit)();
    hid_device_info* (*enumerate)(unsigned short vendor, unsigned short product);
    void (*freeEnumeration)(hid_device_info* list);
    hid_device_* (*openPath)(const char* path);
    void (*close)(hid_device_* device);
    int (*readTimeout)(hid_device_* device, unsigned char* data, size_t length, int milliseconds);
    int (*write)(hid_device_* device, const unsigned char* data, size_t length);
    const wchar_t* (*error)(hid_device_* device);

    static const HidapiLibrary& system();
};

// The receivers on this computer through hidapi (hidraw). A udev monitor
// tells when hidraw nodes come and go; without one the bus enumerates every
// few seconds. Each open device has a reader thread that hands its reports
// to the owner's thread in order. hidapi's device object is not safe for two
// threads at once, and a write must not wait for a read to time out, so each
// device is opened twice: the reader thread alone uses one handle, the
// owner's thread (writes, open and close) the other.
class HidapiBus final : public HidBus {
    Q_OBJECT

public:
    // How long the reader waits for a report before it looks at its stop
    // flag again: closing a device waits at most this long.
    static constexpr int kReadTimeoutMs = 50;
    // A device whose reads fail twice within this time is not announced
    // again until udev reports a change or it leaves the list.
    static constexpr qint64 kFailureQuietMs = 2000;

    explicit HidapiBus(const HidapiLibrary& library = HidapiLibrary::system(), bool watchUdev = true,
                       QObject* parent = nullptr);
    ~HidapiBus() override;

    bool start() override;
    bool open(const QString& id, QString* reason) override;
    void close(const QString& id) override;
    bool sendOutputReport(const QString& id, const QByteArray& data) override;

    // Looks at the devices again: announces new ones, removes those gone.
    void rescan();

    // Sizes from the report descriptor of a hidraw node ("/dev/hidrawN").
    static bool readReportSizes(const QString& path, std::int32_t* maxInput, std::int32_t* maxOutput);

private:
    struct Device;
    hid_device_* openHandle(const QByteArray& path, QString* reason);
    void onUdevReadable();
    void readFailed(const QString& id);

    const HidapiLibrary& hid_;
    bool watchUdev_;
    QHash<QString, HidDeviceInfo> known_;
    QHash<QString, std::shared_ptr<Device>> open_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    QTimer fallbackScan_;
    bool started_ = false;
    QElapsedTimer clock_;
    QHash<QString, qint64> failedAt_;
    QSet<QString> quarantined_;
};

} // namespace platform
