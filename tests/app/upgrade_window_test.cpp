// The upgrade window as the support page opens it: each time it becomes
// active it asks for a check, and its text follows the update's stages.
#include "app/appfixture.h"

#include "base/localizer.h"
#include "settings/upgradewindowcontroller.h"
#include "update/upgrader.h"

#include <QLabel>
#include <QPushButton>

namespace {

class UpgradeWindow : public AppTest {};

TEST_F(UpgradeWindow, OpensWithItsTextAndChecksEachTimeItBecomesActive)
{
    environment.update.clock = &clock;
    environment.update.schedule = [](qint64, QObject*, std::function<void()>) {};
    environment.update.random = [] { return 0u; };
    environment.updateCacheFolder = dir.filePath(QStringLiteral("update-cache"));
    launch();
    app->upgradeApplication();
    UpgradeWindowController* window = app->upgradeWindow();
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), localizedString("UpgradeTitle", "翻页笔"));
    window->windowDidBecomeKey();
    EXPECT_EQ(window->textPrompt()->text(), localizedString("PromptUpgradeInfo", "正在获取最新程序信息，请稍候！"));
    EXPECT_EQ(config->lastUpdateTime(), clock.secondsSinceEpoch());
    EXPECT_TRUE(app->upgrader()->inProgress());
    window->windowDidBecomeKey();
    EXPECT_EQ(log.lines().last(), QStringLiteral("正在进行软件升级"));
    window->windowDidResignKey();
    EXPECT_FALSE(window->isVisible());
    app->upgradeApplication();
    window->okButton()->click();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(UpgradeWindow, APromptIsShownAsPlainTextWhateverTheServerSent)
{
    launch();
    UpgradeWindowController* window = app->upgradeWindow();
    // A refusal naming the address the manifest gave, markup and all.
    const QString refusal = localizedString("PromptRefusedPackageAddress", "软件包的地址不是 https 地址，已拒绝下载：%@")
                                .replace(QStringLiteral("%@"), QStringLiteral("http://h/<img src=\"file:///etc/x.png\"><b>p</b>"));
    window->updatePrompt(refusal);
    EXPECT_EQ(window->textPrompt()->text(), refusal);
    EXPECT_EQ(window->textPrompt()->textFormat(), Qt::PlainText);
}

} // namespace
