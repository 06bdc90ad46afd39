/*
 * Checks that logWrite formats its arguments as printf would, with `%@` added for objects such as
 * QString, QByteArray, QUrl and QStringList. `RecordingSink` collects the lines those calls write,
 * and each test compares them in call order. The tests also cover C-style narrowing of integers to
 * the length modifier, and they check that a null format writes nothing.
 */
#include "diag/logwrite.h"

#include "support/qtprinters.h"
#include "support/recordingsink.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

enum class Scene { None = 0, Spotlight = 1 };

TEST(LogFormat, FormatsLikePrintfWithObjects)
{
    RecordingSink sink;
    const QString text = QStringLiteral("文本");
    const std::string std = "std";
    const char* nullText = nullptr;

    logWrite("启动应用程序: %@ 版本: %@", QStringLiteral("Presenter"), "1.0.1");
    logWrite("%lld秒后重新尝试获取版本信息", qint64{60});
    logWrite("无法识别到命令：0x%02X", 0xA1u);
    // A plain int 7 under `%02X` is zero-padded to two digits, giving "07".
    logWrite("无法识别到命令：0x%02X", 7);
    logWrite("%d %u %ld %lu %llu %lx", -5, 4294967295u, -7L, 9UL, ULLONG_MAX, 0xbeefUL);
    logWrite("%02u:%02u", 3u, 45u);
    // Precision applies to a std::string under `%s` too: `%.2s` of "std" gives "st".
    logWrite("%s|%5s|%-4s|%.2s", "abc", "ab", "c", std);
    logWrite("%@ %@ %@ %@", 42, -1LL, 2.5, text);
    logWrite("%@ %@ %@", QByteArray("bytes"), std, QUrl(QStringLiteral("https://example.com/a")));
    // A null `const char*` prints "(null)" under both `%@` and `%s`.
    logWrite("%@ %s", nullText, nullText);
    logWrite("%.1f%% %c", 99.44, 'x');
    // The enum class value is printed as its underlying integer, 1.
    logWrite("场景%d", Scene::Spotlight);
    logWrite("%@", QStringList{"a", "b"});
    logWrite("100%% sure");
    logWrite("no arguments");

    const QStringList expected = {
        "启动应用程序: Presenter 版本: 1.0.1",
        "60秒后重新尝试获取版本信息",
        "无法识别到命令：0xA1",
        "无法识别到命令：0x07",
        "-5 4294967295 -7 9 18446744073709551615 beef",
        "03:45",
        "abc|   ab|c   |st",
        "42 -1 2.5 文本",
        "bytes std https://example.com/a",
        "(null) (null)",
        "99.4% x",
        "场景1",
        "(a, b)",
        "100% sure",
        "no arguments",
    };
    EXPECT_EQ(sink.lines(), expected);
}

// Values pass through the length modifier as C would pass them.
TEST(LogFormat, NarrowsIntegersToTheirConversion)
{
    RecordingSink sink;
    logWrite("%d", 4294967295u);
    logWrite("%u", -1);
    // 300 is narrowed to unsigned char: 300 − 256 = 44.
    logWrite("%hhu", 300);
    // 70000 is narrowed to short: 70000 − 65536 = 4464.
    logWrite("%hd", 70000);
    logWrite("%02X", uint8_t{0x0F});
    logWrite("%lld", INT64_MIN);
    EXPECT_EQ(sink.lines(), (QStringList{"-1", "4294967295", "44", "4464", "0F", "-9223372036854775808"}));
}

TEST(LogFormat, NullFormatWritesNothing)
{
    RecordingSink sink;
    logWrite(nullptr);
    // Arguments do not matter when the format is null.
    logWrite(nullptr, 1, QStringLiteral("x"));
    EXPECT_TRUE(sink.lines().isEmpty());
}

} // namespace
