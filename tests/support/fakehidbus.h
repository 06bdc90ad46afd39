/*
 * Stands in for the HID bus: start() announces each device in present and then reports
 * startResult, while open, close and sendOutputReport only record their arguments and fail where
 * refuse or sendResult says.
 */
#pragma once

#include "platform/hidbus.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <utility>

// A bus that the test drives: it records what the link sends.
class FakeHidBus final : public platform::HidBus {
public:
    bool start() override
    {
        for (const platform::HidDeviceInfo& device : std::as_const(present))
            emit attached(device);
        return startResult;
    }
    bool open(const QString& id, QString* reason) override
    {
        // A refused id fills in the reason and is not added to opened.
        if (refuse.contains(id)) {
            *reason = QStringLiteral("permission denied");
            return false;
        }
        opened.append(id);
        return true;
    }
    void close(const QString& id) override { closed.append(id); }
    bool sendOutputReport(const QString& id, const QByteArray& data) override
    {
        sent.append({id, data});
        return sendResult;
    }

    bool startResult = true;
    QList<platform::HidDeviceInfo> present; // announced by start()
    bool sendResult = true;
    QStringList refuse;
    QStringList opened;
    QStringList closed;
    QList<QPair<QString, QByteArray>> sent;
};
