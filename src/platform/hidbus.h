#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QObject>
#include <QString>

#include <cstdint>

namespace platform {

// What a bus knows of one HID device before it is opened.
struct HidDeviceInfo {
    // Whether any top-level collection has this usage.
    bool hasUsage(std::uint16_t page, std::uint16_t number) const
    {
        return (usagePage == page && usage == number) || usages.contains(qMakePair(page, number));
    }

    QString id;   // the device's path, unique on its bus
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t usagePage = 0; // of the first top-level collection
    std::uint16_t usage = 0;
    std::int32_t maxInputReportSize = 0;  // bytes; 0 when unknown
    std::int32_t maxOutputReportSize = 0; // bytes; 0 when unknown
    // Every top-level collection's usage page and usage, the first included;
    // empty when the bus knows only the first.
    QList<QPair<std::uint16_t, std::uint16_t>> usages;
};

// A bus of HID devices: tells of devices arriving and leaving, delivers their
// input reports in order on the thread that owns the bus, and sends output
// reports. Every signal is emitted on the owner's thread.
class HidBus : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~HidBus() override = default;

    // Starts watching; devices already present are announced by attached().
    // Answers false when the bus cannot work at all.
    virtual bool start() = 0;

    // Opens a device that was announced, so that its input reports flow.
    // Answers false with the reason when the device refuses.
    virtual bool open(const QString& id, QString* reason) = 0;

    // Stops reading a device and releases it.
    virtual void close(const QString& id) = 0;

    // Sends one output report with report ID 0; data is the whole report
    // without a report-ID byte. Answers whether the device took it.
    virtual bool sendOutputReport(const QString& id, const QByteArray& data) = 0;

signals:
    void attached(const platform::HidDeviceInfo& device);
    void removed(const QString& id);
    void inputReport(const QString& id, const QByteArray& data);
};

} // namespace platform

Q_DECLARE_METATYPE(platform::HidDeviceInfo)
