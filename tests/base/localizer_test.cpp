#include "base/localizer.h"
#include "base/stringstable.h"

#include "support/qtprinters.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(StringsTable, ParsesEntriesCommentsAndEscapes)
{
    const auto table = StringsTable::parse(
        "\xEF\xBB\xBF/* block\n comment */\n"
        "// line comment\n"
        "\"Plain\" = \"text\";\n"
        "\"Escapes\"=\"a\\\"b\\\\c\\nd\\te\\u00e9\" ;\n"
        "\"中文\" = \"好\";\n"
        "\"Empty\" = \"\";\n");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->value("Plain"), "text");
    EXPECT_EQ(table->value("Escapes"), QString::fromUtf8("a\"b\\c\nd\te\u00e9"));
    EXPECT_EQ(table->value("中文"), "好");
    EXPECT_TRUE(table->contains("Empty"));
    EXPECT_TRUE(table->value("Missing").isNull());
}

TEST(StringsTable, RefusesMalformedTextWithItsLine)
{
    struct Case {
        const char* text;
        int line;
    };
    const Case cases[] = {
        {"\"a\" = \"b\"\n\"c\" = \"d\";", 2},   // missing ';' is noticed at the next token
        {"\"a\" = \"b;\n", 2},                  // unterminated string
        {"/* never closed\n\n", 3},             // unterminated comment
        {"\"a\" = \"\\q\";", 1},                // unknown escape
        {"a = \"b\";", 1},                      // unquoted key
        {"\"a\" \"b\";", 1},                    // missing '='
        {"\"a\" = \"\\u12\";", 1},              // short \u escape
    };
    for (const Case& c : cases) {
        StringsTable::ParseError error;
        EXPECT_FALSE(StringsTable::parse(c.text, &error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_FALSE(error.reason.isEmpty()) << c.text;
    }
}

TEST(Localizer, ChineseOnlyWhenTheFirstPreferredLanguageIsChinese)
{
    struct Case {
        QStringList languages;
        const char* table;
    };
    const Case cases[] = {
        {{"zh-Hans-CN"}, "zh-Hans"}, {{"zh-TW", "en"}, "zh-Hans"}, {{"ZH"}, "zh-Hans"},
        {{"en-US", "zh-CN"}, "en"},  {{"de-DE"}, "en"},            {{}, "en"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Localizer::tableLanguage(c.languages), c.table) << c.languages.join(',').toStdString();
}

TEST(Localizer, LooksUpTheTableAndFallsBackToEachCallSitesDefault)
{
    const Localizer english(QStringLiteral("en"));
    const Localizer chinese(QStringLiteral("zh-Hans"));
    const Localizer missing(QStringLiteral("xx"));

    struct Case {
        const Localizer* localizer;
        const char* key;
        const char* defaultText;
        const char* expected;
    };
    const Case cases[] = {
        // An English user sees the English table whatever the call site's default.
        {&english, "AppName", "Presenter", "Presenter"},
        {&english, "AppName", "数码翻页笔", "Presenter"},
        {&english, "CliHelp", "显示本帮助并退出。", "Show this help and exit."},
        // The Chinese table leaves out keys whose call sites differ, so each keeps its own default.
        {&chinese, "AppName", "Presenter", "Presenter"},
        {&chinese, "AppName", "数码翻页笔", "数码翻页笔"},
        {&chinese, "CliHelp", "whatever", "显示本帮助并退出。"},
        // English says what the Chinese says: the red-laser alert is a warning,
        // the support page's last title names the web site, and the fly-out
        // title follows the device type ("Presenter low-battery warning").
        {&english, "Info", "警告", "Warning"},
        {&english, "InfoNotice", "提示", "Information"},
        {&chinese, "InfoNotice", "提示", "提示"},
        {&english, "PromptMail", "软件网站", "Website"},
        {&english, "FlyLabelWinTitle", "低电量警告信息", "low-battery warning"},
        // One function, one name: the pop-up item and its note.
        {&chinese, "HotkeySelfMarkup", "SelfMarkup", "全时标注"},
        {&chinese, "LabelSelfMarkup", "全时标注", "全时标注"},
        // Unknown keys and unknown languages answer the default.
        {&english, "NoSuchKey", "默认", "默认"},
        {&chinese, "NoSuchKey", "默认", "默认"},
        {&missing, "CliHelp", "默认", "默认"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.localizer->text(c.key, QString::fromUtf8(c.defaultText)), QString::fromUtf8(c.expected))
            << c.localizer->language().toStdString() << " " << c.key << " / " << c.defaultText;
}

// Every key the code looks up must have an English text, or an English user
// would see the Chinese default; the Chinese table may only hold known keys.
TEST(Localizer, EveryKeyInTheCodeHasAnEnglishText)
{
    const Localizer english(QStringLiteral("en"));
    const Localizer chinese(QStringLiteral("zh-Hans"));
    ASSERT_FALSE(english.table().entries().isEmpty());

    const QRegularExpression call(QStringLiteral(R"re(localizedString\(\s*"([^"]+)")re"));
    QStringList used;
    QDirIterator it(QStringLiteral(PRESENTER_SOURCE_DIR "/src"), {"*.cpp", "*.h"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (const auto& match : call.globalMatch(text))
            used.append(match.captured(1));
    }
    ASSERT_FALSE(used.isEmpty());
    for (const QString& key : used)
        EXPECT_FALSE(english.table().value(key).isEmpty()) << "no English text for " << key.toStdString();
    for (const QString& key : chinese.table().entries().keys())
        EXPECT_TRUE(english.table().contains(key)) << "Chinese-only key " << key.toStdString();
}

} // namespace
