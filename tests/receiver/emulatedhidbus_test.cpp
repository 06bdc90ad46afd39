/*
 * Tests a bus that takes one JSON object per line, with a type of attach, input or remove, either
 * through handleLine or from a local socket, and reports each as an attached, removed or
 * inputReport signal. Events records those signals so each test can compare lists. The tests check
 * field conversion, that input passes only after open, that each malformed line logs once and
 * changes nothing, line framing over a real socket, output reports written back as JSON lines,
 * dropping of overlong lines, and removal and reconnection when the peer goes away.
 */
#include "receiver/emulatedhidbus.h"

#include "support/qtprinters.h"
#include "support/recordingsink.h"
#include "support/wait.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each lambda captures this with no context object, so an Events must stay where it was built for
// as long as the bus can emit.
struct Events {
    explicit Events(EmulatedHidBus& bus)
    {
        // The full info of the latest attach is kept, so the vendor, product and report sizes can
        // be checked after an attach.
        QObject::connect(&bus, &platform::HidBus::attached, [this](const platform::HidDeviceInfo& d) {
            attached.append(d.id);
            last = d;
        });
        QObject::connect(&bus, &platform::HidBus::removed, [this](const QString& id) { removed.append(id); });
        QObject::connect(&bus, &platform::HidBus::inputReport,
                         [this](const QString& id, const QByteArray& data) { inputs.append(id + ':' + data.toHex()); });
    }
    // An input is recorded as id, colon and lowercase hex, so upper- or lowercase hex on the wire
    // gives the same entry, and an empty report gives "r1:".
    QStringList attached, removed, inputs;
    platform::HidDeviceInfo last;
};

// The numbers are decimal in JSON; 3141, 33286 and 65280 are the 0x0C45, 0x8206 and 0xFF00 checked
// below.
const QByteArray kAttach =
    R"({"type":"attach","id":"r1","vendorId":3141,"productId":33286,"usagePage":65280,"usage":1,"maxInputReportSize":20,"maxOutputReportSize":8})";

TEST(EmulatedHidBus, AttachInputAndRemove)
{
    RecordingSink log;
    EmulatedHidBus bus(QStringLiteral("/nonexistent"));
    Events events(bus);
    bus.handleLine(kAttach);
    ASSERT_EQ(events.attached, QStringList{"r1"});
    EXPECT_EQ(events.last.vendorId, 0x0C45);
    EXPECT_EQ(events.last.productId, 0x8206);
    EXPECT_EQ(events.last.usagePage, 0xFF00);
    EXPECT_EQ(events.last.maxInputReportSize, 20);
    EXPECT_EQ(events.last.maxOutputReportSize, 8);

    // Input for a receiver that is not open is dropped, and nothing is logged for it: the log is
    // still empty at the end.
    bus.handleLine(R"({"type":"input","id":"r1","data":"a1b2"})");
    EXPECT_TRUE(events.inputs.isEmpty()) << "not opened yet";
    QString reason;
    ASSERT_TRUE(bus.open("r1", &reason));
    bus.handleLine(R"({"type":"input","id":"r1","data":"A1B2"})");
    // A trailing carriage return is tolerated, and empty data still gives a report with no bytes.
    bus.handleLine("{\"type\":\"input\",\"id\":\"r1\",\"data\":\"\"}\r");
    EXPECT_EQ(events.inputs, (QStringList{"r1:a1b2", "r1:"}));
    bus.handleLine(R"({"type":"remove","id":"r1"})");
    EXPECT_EQ(events.removed, QStringList{"r1"});
    // Once removed, the receiver can no longer be opened.
    EXPECT_FALSE(bus.open("r1", &reason));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

TEST(EmulatedHidBus, MalformedLinesAreLoggedAndSkipped)
{
    // Each line must produce exactly one log line and no signal: text that is not JSON, a JSON
    // array, a missing type, a vendorId that is negative, above 65535, fractional, a string or
    // missing, a second attach of r1, odd-length or non-hex data, data that is not a string, an
    // unknown id, an unknown type, and an input with no id.
    const QByteArray lines[] = {
        "not json",
        "[1,2,3]",
        "{}",
        R"({"type":"attach","id":"r2","vendorId":-1,"productId":1,"usagePage":1,"usage":1,"maxInputReportSize":1,"maxOutputReportSize":1})",
        R"({"type":"attach","id":"r2","vendorId":70000,"productId":1,"usagePage":1,"usage":1,"maxInputReportSize":1,"maxOutputReportSize":1})",
        R"({"type":"attach","id":"r2","vendorId":1.5,"productId":1,"usagePage":1,"usage":1,"maxInputReportSize":1,"maxOutputReportSize":1})",
        R"({"type":"attach","id":"r2","vendorId":"1","productId":1,"usagePage":1,"usage":1,"maxInputReportSize":1,"maxOutputReportSize":1})",
        R"({"type":"attach","id":"r2","productId":1})",
        kAttach, // a second attach of r1
        R"({"type":"input","id":"r1","data":"abc"})",
        R"({"type":"input","id":"r1","data":"zz"})",
        R"({"type":"input","id":"r1","data":7})",
        R"({"type":"input","id":"nobody","data":"00"})",
        R"({"type":"remove","id":"nobody"})",
        R"({"type":"explode","id":"r1"})",
        R"({"type":"input","data":"00"})",
        "\xff\xfe\x00garbage",
    };
    RecordingSink log;
    EmulatedHidBus bus(QStringLiteral("/nonexistent"));
    Events events(bus);
    bus.handleLine(kAttach);
    QString reason;
    // r1 is open, so the bad input lines are rejected for their content and not because the device
    // is closed.
    bus.open("r1", &reason);
    for (const QByteArray& line : lines) {
        // The log is cleared for each line, so the count of one belongs to that line alone.
        log.clear();
        bus.handleLine(line);
        ASSERT_EQ(log.lines().size(), 1) << line.toStdString();
        EXPECT_TRUE(log.lines().first().startsWith("模拟接收器数据无效")) << log.lines().first().toStdString();
    }
    EXPECT_EQ(events.attached, QStringList{"r1"});
    EXPECT_TRUE(events.inputs.isEmpty());
    // Still working.
    bus.handleLine(R"({"type":"input","id":"r1","data":"00ff"})");
    EXPECT_EQ(events.inputs, QStringList{"r1:00ff"});
}

TEST(EmulatedHidBus, TalksOverARealSocketAndReconnects)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/bus.sock");
    RecordingSink log;
    EmulatedHidBus bus(path);
    Events events(bus);
    ASSERT_TRUE(bus.start()); // nothing listens yet: retries every second

    QLocalServer server;
    ASSERT_TRUE(server.listen(path));
    // The bus retries once a second, so a connection should be pending within three seconds of the
    // server listening.
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }, 3000));
    QLocalSocket* peer = server.nextPendingConnection();
    ASSERT_TRUE(waitUntil([&] { return bus.isConnected(); }));

    // Split writes and several lines in one write both arrive whole.
    peer->write(kAttach.left(30));
    peer->flush();
    // The 50 ms pause makes the first 30 bytes arrive on their own, so the bus has to hold a
    // partial line until the rest comes.
    waitUntil([] { return false; }, 50);
    peer->write(kAttach.mid(30) + "\n" + R"({"type":"input","id":"r1","data":"01"})" + "\n");
    peer->flush();
    ASSERT_TRUE(waitUntil([&] { return !events.attached.isEmpty(); }));
    QString reason;
    ASSERT_TRUE(bus.open("r1", &reason));
    peer->write(R"({"type":"input","id":"r1","data":"0203"})" "\n");
    ASSERT_TRUE(waitUntil([&] { return !events.inputs.isEmpty(); }));
    EXPECT_EQ(events.inputs, QStringList{"r1:0203"});

    // The output report goes to the peer as one JSON line with lowercase hex data and a reportId
    // of 0, its keys in alphabetical order.
    ASSERT_TRUE(bus.sendOutputReport("r1", QByteArray::fromHex("5a20000032010000")));
    // waitForReadyRead pumps the peer socket, since it is not otherwise read while the test waits.
    ASSERT_TRUE(waitUntil([&] { return peer->canReadLine() || (peer->waitForReadyRead(10) && peer->canReadLine()); }));
    EXPECT_EQ(peer->readLine(), R"({"data":"5a20000032010000","id":"r1","reportId":0,"type":"output"})" "\n");

    // An overlong line is dropped whole, and the link goes on.
    peer->write(QByteArray(EmulatedHidBus::kMaxLineLength + 10, 'x') + "\n" R"({"type":"input","id":"r1","data":"04"})" "\n");
    ASSERT_TRUE(waitUntil([&] { return events.inputs.size() == 2; }));
    EXPECT_EQ(events.inputs.last(), "r1:04");

    // Losing the connection removes the receivers attached through it, then the bus comes back.
    peer->disconnectFromServer();
    ASSERT_TRUE(waitUntil([&] { return !events.removed.isEmpty(); }));
    EXPECT_EQ(events.removed, QStringList{"r1"});
    // After the removal an output report for r1 fails, and the bus connects to the server again on
    // its own.
    EXPECT_FALSE(bus.sendOutputReport("r1", "x"));
    ASSERT_TRUE(waitUntil([&] { return server.hasPendingConnections(); }, 3000));
}

} // namespace
