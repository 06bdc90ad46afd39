#pragma once

#include "platform/hidbus.h"

#include <QHash>
#include <QLocalSocket>
#include <QSet>
#include <QTimer>

// A bus of emulated receivers behind a Unix stream socket, for end-to-end
// tests and demonstrations. One JSON object per line, UTF-8:
//   in:  {"type":"attach","id":"r1","vendorId":3141,"productId":33286,"usagePage":65280,
//         "usage":1,"maxInputReportSize":20,"maxOutputReportSize":8}
//        {"type":"input","id":"r1","data":"<hex>"}
//        {"type":"remove","id":"r1"}
//   out: {"type":"output","id":"r1","reportId":0,"data":"<hex>"}
// While the socket is missing the bus tries again every second; losing the
// connection removes every receiver attached through it. A malformed line is
// logged and skipped.
class EmulatedHidBus final : public platform::HidBus {
    Q_OBJECT

public:
    explicit EmulatedHidBus(const QString& socketPath, QObject* parent = nullptr);
    ~EmulatedHidBus() override;

    bool start() override;
    bool open(const QString& id, QString* reason) override;
    void close(const QString& id) override;
    bool sendOutputReport(const QString& id, const QByteArray& data) override;

    // One line as it came from the emulator, without its line feed.
    void handleLine(QByteArrayView line);
    bool isConnected() const { return socket_.state() == QLocalSocket::ConnectedState; }

    static constexpr qsizetype kMaxLineLength = 64 * 1024;
    static constexpr int kReconnectMs = 1000;

private:
    void connectNow();
    void onReadyRead();
    void onDisconnected();
    void reject(const QString& reason, QByteArrayView line);

    const QString path_;
    QLocalSocket socket_;
    QTimer reconnect_;
    QByteArray pending_;
    bool discarding_ = false; // inside an overlong line
    QHash<QString, platform::HidDeviceInfo> attached_;
    QSet<QString> open_;
    QSet<QString> refusing_; // attached with "openable": false
};
