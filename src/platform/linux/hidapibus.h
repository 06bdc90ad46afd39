#pragma once

#include "platform/hidbus.h"

#include <QHash>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

struct hid_device_;
struct udev;
struct udev_monitor;
class QSocketNotifier;

namespace platform {

// The receivers on this computer through hidapi (hidraw). A udev monitor
// tells when hidraw nodes come and go; without one the bus enumerates every
// few seconds. Each open device has a reader thread that hands its reports
// to the owner's thread in order.
class HidapiBus final : public HidBus {
    Q_OBJECT

public:
    explicit HidapiBus(QObject* parent = nullptr);
    ~HidapiBus() override;

    bool start() override;
    bool open(const QString& id, QString* reason) override;
    void close(const QString& id) override;
    bool sendOutputReport(const QString& id, const QByteArray& data) override;

    // Sizes from the report descriptor of a hidraw node ("/dev/hidrawN").
    static bool readReportSizes(const QString& path, std::int32_t* maxInput, std::int32_t* maxOutput);

private:
    struct Device;
    void rescan();
    void onUdevReadable();

    QHash<QString, HidDeviceInfo> known_;
    QHash<QString, std::shared_ptr<Device>> open_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    QTimer fallbackScan_;
    bool started_ = false;
};

} // namespace platform
