#pragma once

#include "receiver/hidmessage.h"

#include <QObject>

class UsbHid;

// Writes what a receiver link tells as the numbered messages of the
// `--watch` output and of the tests' records: each signal becomes one
// (code, first, second) triple given to the sink, at once and in order.
// Slots connected to the link after the relay run after the sink has it.
class HidMessageRelay final : public QObject {
    Q_OBJECT

public:
    HidMessageRelay(UsbHid& hid, HidMessageSink& sink, QObject* parent = nullptr);

private:
    void relay(std::int64_t code, std::uint32_t first = 0, std::uint32_t second = 0);

    HidMessageSink& sink_;
};
