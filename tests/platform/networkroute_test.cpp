// The address the local share names: the default route's interface, read
// from a table of routes, and on a real interface inside a network
// namespace of the test's own.
#include "platform/networkroute.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The header row of Linux's route table: tab-separated fields padded with trailing spaces. It is
// put before every case's rows, so the parser must skip exactly one first line.
const QByteArray kHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT                                                       \n";

// what labels a failure; rows follow the header; an empty expected means no default route is
// found.
struct TableCase {
    const char* what;
    QByteArray rows;
    const char* expected;
};

class DefaultRouteTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(DefaultRouteTest, TheDefaultRoutesInterfaceIsFound)
{
    EXPECT_EQ(networkroute::defaultRouteInterface(kHeader + GetParam().rows), QString::fromUtf8(GetParam().expected))
        << GetParam().what;
}

// Flags 0003 is up and gateway, and 0002 lacks the up bit. A destination and mask of zero make a
// default route, and the metric is the seventh field. In the second case metrics 100 < 600 < 900
// pick eth0.
INSTANTIATE_TEST_SUITE_P(
    Tables, DefaultRouteTest,
    ::testing::Values(
        TableCase{"one default route",
                  "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                  "wlan0\t0001A8C0\t00000000\t0001\t0\t0\t600\t00FFFFFF\t0\t0\t0\n",
                  "wlan0"},
        TableCase{"the lowest metric wins",
                  "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                  "eth0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                  "tun0\t00000000\t00000000\t0003\t0\t0\t900\t00000000\t0\t0\t0\n",
                  "eth0"},
        TableCase{"a route that is down is no route",
                  "eth0\t00000000\t0100000A\t0002\t0\t0\t100\t00000000\t0\t0\t0\n"
                  "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n",
                  "wlan0"},
        TableCase{"only networks", "eth0\t0000000A\t00000000\t0001\t0\t0\t100\t000000FF\t0\t0\t0\n", ""},
        TableCase{"a default destination with a mask is a network",
                  "eth0\t00000000\t00000000\t0001\t0\t0\t100\t000000FF\t0\t0\t0\n", ""},
        TableCase{"no rows", "", ""},
        TableCase{"too few fields", "eth0\t00000000\t0100000A\t0003\t0\t0\t100\n", ""},
        TableCase{"not hexadecimal", "eth0\t0000000G\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", ""},
        TableCase{"a metric that is not a number",
                  "eth0\t00000000\t0100000A\t0003\t0\t0\t-1\t00000000\t0\t0\t0\n", ""},
        TableCase{"a metric beyond 32 bits",
                  "eth0\t00000000\t0100000A\t0003\t0\t0\t99999999999\t00000000\t0\t0\t0\n", ""},
        TableCase{"a name too long for an interface",
                  "abcdefghijklmnopq\t00000000\t0100000A\t0003\t0\t0\t1\t00000000\t0\t0\t0\n", ""},
        TableCase{"binary junk", QByteArray("\0\xff\n\t\t\t\t\t\t\t\t\n", 12), ""}));

// With no header, the only row is taken as the header and skipped, leaving no route.
TEST(DefaultRouteTest, NoHeaderRowIsTakenForARoute)
{
    EXPECT_EQ(networkroute::defaultRouteInterface("eth0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"),
              QString());
}

TEST(LocalNetworkAddressTest, AnInterfaceThatIsNotThereHasNoAddress)
{
    EXPECT_TRUE(networkroute::localNetworkAddress(QStringLiteral("nosuchif0")).isNull());
}

TEST(LocalNetworkAddressTest, TheLoopbackOnlyWhenNamed)
{
    EXPECT_EQ(networkroute::localNetworkAddress(QStringLiteral("lo")), QHostAddress(QHostAddress::LocalHost));
    EXPECT_NE(networkroute::localNetworkAddress(), QHostAddress(QHostAddress::LocalHost));
}

// Runs a command; its exit code, or -1 when it did not run.
int run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    // Merged channels let ip's error text reach the skip message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A command that times out after 20 s or crashes gives -1, the same as one that never started.
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitCode();
}

// A namespace with a veth pair: the namespace's end has its own address and
// the default route through the other end, beside a second pair without a
// route.
class NamespaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ip is also searched for in sbin directories, which an unprivileged PATH often lacks.
        ip_ = QStandardPaths::findExecutable(QStringLiteral("ip"), {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
        if (ip_.isEmpty())
            GTEST_SKIP() << "no ip command";
        // The pid in each name keeps parallel runs apart; with up to seven digits, "prsq"+pid
        // stays within the kernel's 15-character interface names.
        const QString tag = QString::number(::getpid());
        name_ = "prs" + tag;
        outer_ = "prso" + tag;
        inner_ = "prsi" + tag;
        sideOuter_ = "prsp" + tag;
        side_ = "prsq" + tag;
        // made_ is set only once the namespace exists, so TearDown deletes nothing it did not
        // make.
        if (run(ip_, {"netns", "add", name_}) != 0)
            GTEST_SKIP() << "cannot make a network namespace (no CAP_NET_ADMIN?)";
        made_ = true;
        const QList<QStringList> steps = {
            {"link", "add", outer_, "type", "veth", "peer", "name", inner_},
            {"link", "set", inner_, "netns", name_},
            {"addr", "add", "10.231.7.1/24", "dev", outer_},
            {"link", "set", outer_, "up"},
            {"-n", name_, "link", "set", "lo", "up"},
            {"-n", name_, "addr", "add", "10.231.7.2/24", "dev", inner_},
            {"-n", name_, "link", "set", inner_, "up"},
            {"link", "add", sideOuter_, "type", "veth", "peer", "name", side_},
            {"link", "set", side_, "netns", name_},
            {"link", "set", sideOuter_, "up"},
            {"-n", name_, "addr", "add", "10.231.8.2/24", "dev", side_},
            {"-n", name_, "link", "set", side_, "up"},
            {"-n", name_, "route", "add", "default", "via", "10.231.7.1", "dev", inner_},
        };
        // Any failing step skips the test; made_ is already true, so TearDown removes what was set
        // up.
        for (const QStringList& step : steps) {
            QByteArray output;
            if (run(ip_, step, &output) != 0)
                GTEST_SKIP() << "cannot set up the namespace: ip " << step.join(' ').toStdString() << ": "
                             << output.toStdString();
        }
    }

    void TearDown() override
    {
        if (!made_)
            return;
        // Deleting one veth end removes its peer inside the namespace too; the namespace goes
        // last.
        run(ip_, {"link", "del", outer_});
        run(ip_, {"link", "del", sideOuter_});
        run(ip_, {"netns", "del", name_});
    }

    // The probe's answer inside the namespace.
    QString probe(const QStringList& arguments)
    {
        // The probe is expected beside the test binary.
        const QString program = QCoreApplication::applicationDirPath() + "/networkroute_probe";
        QByteArray output;
        EXPECT_EQ(run(ip_, QStringList{"netns", "exec", name_, program} + arguments, &output), 0) << output.toStdString();
        return QString::fromUtf8(output).trimmed();
    }

    QString ip_, name_, outer_, inner_, sideOuter_, side_;
    bool made_ = false;
};

TEST_F(NamespaceTest, TheDefaultRoutesInterfaceGivesTheAddress)
{
    // Without an argument the default route picks inner_. Naming side_, which has no route, still
    // gives its own address.
    EXPECT_EQ(probe({}), "10.231.7.2");
    EXPECT_EQ(probe({side_}), "10.231.8.2");
    EXPECT_EQ(probe({"lo"}), "127.0.0.1");
}

TEST_F(NamespaceTest, WithoutADefaultRouteThereIsNoAddress)
{
    ASSERT_EQ(run(ip_, {"-n", name_, "route", "del", "default"}), 0);
    EXPECT_EQ(probe({}), "");
}

TEST_F(NamespaceTest, ADefaultRouteOnTheLoopbackIsNoLocalNetwork)
{
    ASSERT_EQ(run(ip_, {"-n", name_, "route", "del", "default"}), 0);
    // A default route through the loopback counts as no local network, so the answer is empty.
    ASSERT_EQ(run(ip_, {"-n", name_, "route", "add", "default", "dev", "lo"}), 0);
    EXPECT_EQ(probe({}), "");
}

} // namespace
