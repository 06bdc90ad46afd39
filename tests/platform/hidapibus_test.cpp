// The hidapi bus over a fake hidapi: several collections per device, never
// two threads on one hidapi handle at once, a write that does not wait for
// the reader, and a failed read taken as a removal.
#include "platform/linux/hidapibus.h"

#include <QSignalSpy>

#include <hidapi/hidapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/wait.h"

namespace {

using platform::HidapiBus;
using platform::HidapiLibrary;
using platform::HidDeviceInfo;

// What the fake library holds; one per test.
struct FakeHid {
    // One collection as the fake enumeration lists it; entries that share a path make one device
    // with several collections, and the defaults give a vendor-page collection, so
    // {"/dev/hidraw3"} alone is enough for a receiver.
    struct Entry {
        std::string path;
        unsigned short product = 0x8206;
        unsigned short usagePage = 0xFF00;
        unsigned short usage = 0x0001;
    };
    // Guards listed, reports, failReads, written, holdReads and heldReads; the atomic fields are
    // read without it.
    std::mutex mutex;
    std::vector<Entry> listed;
    std::vector<QByteArray> reports; // handed to the next reads
    // Each failed read takes one off and returns -1; a held read is served before this count is
    // looked at.
    int failReads = 0;               // so many reads fail from now on
    QList<QByteArray> written;
    // Set by Inside when a second thread enters a call on a handle that is already in use; nothing
    // clears it during a test.
    std::atomic<bool> overlapped{false};
    std::atomic<int> reads{0};
    std::atomic<int> opened{0};
    // While set, a read blocks until it is cleared, however long its time-out.
    bool holdReads = false;
    int heldReads = 0; // reads blocked by holdReads now
    // Notified by release(); a read woken here returns 0 bytes.
    std::condition_variable released;
};

// The fake library's lambdas capture nothing, so they reach the current test's state through this
// pointer, which SetUp sets and TearDown clears.
FakeHid* fake = nullptr;
// What every hid_device* from the fake open points to; inside counts the threads now in a call on
// that handle.
struct FakeDevice {
    std::string path;
    std::atomic<int> inside{0};
};

// Counts the threads inside the library on one handle at once.
struct Inside {
    // fetch_add returns the count before this thread entered, so any nonzero value means another
    // thread was already inside on this handle.
    explicit Inside(hid_device* device) : device_(*reinterpret_cast<FakeDevice*>(device))
    {
        if (device_.inside.fetch_add(1) != 0)
            fake->overlapped = true;
    }
    ~Inside() { device_.inside.fetch_sub(1); }
    FakeDevice& device_;
};

// Built once and shared by every test; all state lives in whichever FakeHid fake points to at the
// moment of the call.
const HidapiLibrary& fakeLibrary()
{
    static const HidapiLibrary library{
        [] { return 0; },
        [] { return 0; },
        [](unsigned short, unsigned short) -> hid_device_info* {
            const std::lock_guard lock(fake->mutex);
            // The list is built in listed order: tail always points at the link where the next
            // node goes. The two filter arguments are ignored, and the vendor id is always 0x0C45.
            hid_device_info* head = nullptr;
            hid_device_info** tail = &head;
            for (const FakeHid::Entry& e : fake->listed) {
                auto* info = new hid_device_info{};
                info->path = strdup(e.path.c_str());
                info->vendor_id = 0x0C45;
                info->product_id = e.product;
                info->usage_page = e.usagePage;
                info->usage = e.usage;
                *tail = info;
                tail = &info->next;
            }
            return head;
        },
        [](hid_device_info* list) {
            // Frees what enumeration allocated: each path came from strdup, so it goes to free,
            // and each node came from new, so it goes to delete.
            while (list) {
                hid_device_info* next = list->next;
                free(list->path);
                delete list;
                list = next;
            }
        },
        [](const char* path) {
            // Counts handles now open; TearDown expects 0, so each open must be matched by a
            // close.
            ++fake->opened;
            return reinterpret_cast<hid_device*>(new FakeDevice{path});
        },
        [](hid_device* device) {
            {
                // The scoped Inside notes an overlap only if another thread is in a call on this
                // handle when it closes, and it leaves the handle before the delete.
                Inside inside(device);
            }
            --fake->opened;
            delete reinterpret_cast<FakeDevice*>(device);
        },
        [](hid_device* device, unsigned char* data, size_t length, int milliseconds) -> int {
            // Held for the whole read, a held one included, so a write on this same handle while a
            // read waits sets overlapped.
            Inside inside(device);
            ++fake->reads;
            {
                std::unique_lock lock(fake->mutex);
                // Order of cases: held, then failing, then a queued report, else an idle wait with
                // no data.
                if (fake->holdReads) {
                    ++fake->heldReads;
                    fake->released.wait(lock, [] { return !fake->holdReads; });
                    --fake->heldReads;
                    return 0;
                }
                if (fake->failReads > 0) {
                    --fake->failReads;
                    return -1;
                }
                if (!fake->reports.empty()) {
                    const QByteArray report = fake->reports.front();
                    fake->reports.erase(fake->reports.begin());
                    // A report longer than the buffer is cut to length; the count copied is
                    // returned.
                    const size_t n = std::min(length, size_t(report.size()));
                    std::memcpy(data, report.constData(), n);
                    return int(n);
                }
            }
            // Waits at most 5 ms whatever the time-out, so a 1000 ms read returns after 5 ms and
            // the reader loops often enough for the tests to count reads.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, 5)));
            return 0;
        },
        [](hid_device* device, const unsigned char* data, size_t length) -> int {
            Inside inside(device);
            // The pause widens the window in which a read on the same handle would show up as an
            // overlap.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            const std::lock_guard lock(fake->mutex);
            fake->written.append(QByteArray(reinterpret_cast<const char*>(data), qsizetype(length)));
            return int(length);
        },
        [](hid_device*) -> const wchar_t* { return L"fake"; },
    };
    return library;
}

class HidapiBusTest : public ::testing::Test {
protected:
    void SetUp() override { fake = &hid; }
    void TearDown() override
    {
        // Lets any read blocked by holdReads return before the bus is destroyed.
        release();
        bus.reset();
        EXPECT_EQ(hid.opened, 0) << "every handle closed";
        fake = nullptr;
    }
    void release()
    {
        {
            const std::lock_guard lock(hid.mutex);
            hid.holdReads = false;
        }
        hid.released.notify_all();
    }
    void make()
    {
        bus = std::make_unique<HidapiBus>(fakeLibrary(), false);
        // The spies exist before start(), so the announcements of the first scan are caught.
        attached = std::make_unique<QSignalSpy>(bus.get(), &platform::HidBus::attached);
        removed = std::make_unique<QSignalSpy>(bus.get(), &platform::HidBus::removed);
        reports = std::make_unique<QSignalSpy>(bus.get(), &platform::HidBus::inputReport);
        ASSERT_TRUE(bus->start());
    }
    void list(std::vector<FakeHid::Entry> entries)
    {
        const std::lock_guard lock(hid.mutex);
        hid.listed = std::move(entries);
    }

    FakeHid hid;
    std::unique_ptr<HidapiBus> bus;
    std::unique_ptr<QSignalSpy> attached;
    std::unique_ptr<QSignalSpy> removed;
    std::unique_ptr<QSignalSpy> reports;
};

TEST_F(HidapiBusTest, OneDeviceWithEveryCollectionWhicheverComesFirst)
{
    // Three collections of one path, the vendor one not first, plus a second device: two devices
    // are expected, the first with three usages.
    list({{"/dev/hidraw3", 0x8206, 0x0001, 0x0006}, {"/dev/hidraw3", 0x8206, 0xFF00, 0x0001},
          {"/dev/hidraw3", 0x8206, 0x000C, 0x0001}, {"/dev/hidraw4", 0x8101, 0xFF00, 0x0001}});
    make();
    ASSERT_EQ(attached->size(), 2);
    const auto first = attached->at(0).at(0).value<HidDeviceInfo>();
    // The order of the two announcements is not fixed, so the receiver is picked by its id.
    const auto& receiver = first.id == u"/dev/hidraw3" ? first : attached->at(1).at(0).value<HidDeviceInfo>();
    EXPECT_EQ(receiver.usages.size(), 3);
    EXPECT_TRUE(receiver.hasUsage(0xFF00, 0x0001)) << "the vendor collection, listed second";
    EXPECT_TRUE(receiver.hasUsage(0x0001, 0x0006));
    EXPECT_FALSE(receiver.hasUsage(0xFF00, 0x0002));
    bus->rescan();
    EXPECT_EQ(attached->size(), 2) << "nothing new";
}

TEST_F(HidapiBusTest, ReportsFlowAndWritesCarryTheReportId)
{
    list({{"/dev/hidraw3"}});
    {
        const std::lock_guard lock(hid.mutex);
        // Queued before open, so the first two reads hand them over in this order.
        hid.reports = {QByteArray("\x01\x02\x03", 3), QByteArray("\x04", 1)};
    }
    make();
    QString reason;
    ASSERT_TRUE(bus->open(QStringLiteral("/dev/hidraw3"), &reason)) << reason.toStdString();
    ASSERT_TRUE(waitUntil([&] { return reports->size() == 2; }));
    EXPECT_EQ(reports->at(0).at(1).toByteArray(), QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(reports->at(1).at(1).toByteArray(), QByteArray("\x04", 1));
    EXPECT_TRUE(bus->sendOutputReport(QStringLiteral("/dev/hidraw3"), QByteArray("\xAA\xBB", 2)));
    const std::lock_guard lock(hid.mutex);
    // The two bytes sent arrive with a 0x00 report id in front, three bytes in all.
    EXPECT_EQ(hid.written, QList<QByteArray>{QByteArray("\x00\xAA\xBB", 3)});
}

TEST_F(HidapiBusTest, ReaderAndWriterNeverUseOneHandleAtOnce)
{
    list({{"/dev/hidraw3"}});
    make();
    ASSERT_TRUE(bus->open(QStringLiteral("/dev/hidraw3"), nullptr));
    // Reads counted from here: more than five further reads while 200 writes ran show that reading
    // went on alongside writing.
    const int before = hid.reads;
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(bus->sendOutputReport(QStringLiteral("/dev/hidraw3"), QByteArray(8, char(i))));
    ASSERT_TRUE(waitUntil([&] { return hid.reads > before + 5; }));
    EXPECT_FALSE(hid.overlapped);
}

TEST_F(HidapiBusTest, AWriteDoesNotWaitForTheReader)
{
    list({{"/dev/hidraw3"}});
    make();
    {
        const std::lock_guard lock(hid.mutex);
        // Set before open, so the bus's first read blocks at once.
        hid.holdReads = true;
    }
    ASSERT_TRUE(bus->open(QStringLiteral("/dev/hidraw3"), nullptr));
    ASSERT_TRUE(waitUntil([&] {
        const std::lock_guard lock(hid.mutex);
        return hid.heldReads == 1;
    }));
    // Should the write wait for the read after all, the read is let go, and
    // the write then finds it no longer held.
    std::atomic<bool> writeDone{false};
    // Gives up after 500 rounds of 10 ms, about 5 s, and lets the read go, so a write that waits
    // for the reader ends the test with heldReads at 0 instead of hanging it.
    std::thread watchdog([&] {
        for (int i = 0; i < 500 && !writeDone; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        release();
    });
    EXPECT_TRUE(bus->sendOutputReport(QStringLiteral("/dev/hidraw3"), QByteArray(8, 'x')));
    writeDone = true;
    {
        const std::lock_guard lock(hid.mutex);
        EXPECT_EQ(hid.heldReads, 1) << "the write was done while the read still waited";
        EXPECT_EQ(hid.written.size(), 1);
    }
    watchdog.join();
    EXPECT_FALSE(hid.overlapped);
}

TEST_F(HidapiBusTest, AFailedReadIsARemovalAndAReplugIsFoundAtOnce)
{
    list({{"/dev/hidraw3"}});
    make();
    ASSERT_TRUE(bus->open(QStringLiteral("/dev/hidraw3"), nullptr));
    {
        // Unplugged and plugged in again before udev's news were read.
        const std::lock_guard lock(hid.mutex);
        // One failing read stands for an unplug; the next enumeration still lists the path.
        hid.failReads = 1;
    }
    ASSERT_TRUE(waitUntil([&] { return removed->size() == 1; }));
    EXPECT_EQ(removed->at(0).at(0).toString(), QStringLiteral("/dev/hidraw3"));
    // Once at start and once more after the removal, since the path was still listed.
    EXPECT_EQ(attached->size(), 2) << "listed again, so announced again";
    EXPECT_FALSE(bus->sendOutputReport(QStringLiteral("/dev/hidraw3"), QByteArray(8, 0))) << "the dead handle is gone";
    ASSERT_TRUE(bus->open(QStringLiteral("/dev/hidraw3"), nullptr));
}

TEST_F(HidapiBusTest, ADeviceThatKeepsFailingIsLeftAloneUntilItLeaves)
{
    list({{"/dev/hidraw3"}});
    make();
    {
        const std::lock_guard lock(hid.mutex);
        // Enough failures that every read after each open fails again.
        hid.failReads = 1000;
    }
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(bus->open(QStringLiteral("/dev/hidraw3"), nullptr));
        ASSERT_TRUE(waitUntil([&] { return removed->size() == round; }));
    }
    EXPECT_EQ(attached->size(), 2) << "the second failure in a row is not announced again";
    bus->rescan();
    EXPECT_EQ(attached->size(), 2);
    // An empty scan and then a listed one count as leaving and coming back, which ends the quiet
    // period.
    list({});
    bus->rescan();
    list({{"/dev/hidraw3"}});
    bus->rescan();
    EXPECT_EQ(attached->size(), 3) << "plugged in again";
}

} // namespace
