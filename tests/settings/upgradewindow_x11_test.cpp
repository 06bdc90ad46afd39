// The upgrade window with the fonts of a real X server: whatever the prompt,
// all of its text shows, an address longer than a line included. Run under
// tools/with-xvfb; skipped elsewhere.
#include "base/localizer.h"
#include "settings/upgradewindowcontroller.h"

#include "support/wait.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// An address of the longest kind a prompt shows (it is cut at 80 characters).
const QString kAddress = QStringLiteral("https://downloads.orvalis.example/presenter/linux/stable/Orvalis_Presenter_1.10.0");

QString filled(const QString& language, const char* key, const char* defaultText)
{
    QString text = Localizer(language).text(key, QString::fromUtf8(defaultText));
    text.replace(text.indexOf(QStringLiteral("%@")), 2, QStringLiteral("1.10.0"));
    const qsizetype at = text.indexOf(QStringLiteral("%@"));
    return at < 0 ? text : text.replace(at, 2, kAddress);
}

TEST(UpgradeWindowX11, EveryPromptShowsWholeInItsWindow)
{
    if (QGuiApplication::platformName() != u"xcb")
        GTEST_SKIP() << "needs an X server";
    struct Case {
        const char* language;
        const char* key;
        const char* defaultText;
    };
    const Case cases[] = {
        {"en", "PromptLast", "程序已经最新版本！"},
        {"zh-Hans", "PromptLast", "程序已经最新版本！"},
        {"en", "PromptUpgradeElsewhere", "发现新版本 %@。这份程序不是从便携包安装的，不能自动更新，请从 %@ 下载新版本。"},
        {"zh-Hans", "PromptUpgradeElsewhere", "发现新版本 %@。这份程序不是从便携包安装的，不能自动更新，请从 %@ 下载新版本。"},
        {"en", "PromptUpgradeNoExchange",
         "发现新版本 %@。这份程序所在的文件系统不能安全地替换程序，不能自动更新，请从 %@ 下载新版本。"},
        {"zh-Hans", "PromptUpgradeNoExchange",
         "发现新版本 %@。这份程序所在的文件系统不能安全地替换程序，不能自动更新，请从 %@ 下载新版本。"},
        {"en", "PromptRefusedPackageAddress", "软件包的地址不是 https 地址，已拒绝下载：%@"},
    };
    UpgradeWindowController window;
    window.bringToFront();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible() && window.windowHandle()->isExposed(); }));
    const QRect screen = window.screen()->availableGeometry();
    for (const Case& c : cases) {
        const QString prompt = filled(QString::fromLatin1(c.language), c.key, c.defaultText);
        window.updatePrompt(prompt);
        QLabel* label = window.textPrompt();
        // Laid out as the user sees it.
        waitUntil([&] { return false; }, 100);
        SCOPED_TRACE(prompt.toStdString());
        ASSERT_EQ(label->text(), prompt);
        // The label lies inside the window, which fits on the screen.
        EXPECT_TRUE(window.rect().contains(QRect(label->mapTo(&window, QPoint(0, 0)), label->size())));
        EXPECT_LE(window.frameGeometry().width(), screen.width());
        EXPECT_LE(window.frameGeometry().height(), screen.height());
        // Not narrower than it needs to be, and at least as high as the text
        // broken anywhere in the label's width.
        EXPECT_LE(label->minimumSizeHint().width(), label->width());
        const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->contentsRect().width(), 10000),
                                                               Qt::TextWrapAnywhere, prompt);
        EXPECT_LE(needed.height(), label->contentsRect().height());
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
    }
}

} // namespace
