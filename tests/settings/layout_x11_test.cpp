// The settings window with the fonts of a real X server: it is as large as
// its fullest page and no larger, whatever receiver is attached nothing on a
// page is squeezed or cut off, and at one and a half times the scale it keeps
// its proportions. Run under tools/with-xvfb; skipped elsewhere.
#include "settings/settingsfixture.h"

#include "settings/keypictureview.h"
#include "settings/keytabviewcontroller.h"
#include "settings/recordinghost.h"
#include "settings/settingviewcontroller.h"
#include "settings/settingwindowcontroller.h"
#include "settings/hostsharebox.h"
#include "settings/promptwindowcontroller.h"
#include "settings/sharetabviewcontroller.h"
#include "config/settingsdomain.h"
#include "share/localshare.h"
#include "settings/tabviewcontroller.h"

#include "support/wait.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSlider>
#include <QWindow>

#include <cmath>
#include <cstdio>

namespace {

struct Receiver {
    std::uint8_t firmware; // 0: none attached yet
    std::uint8_t product;
};
// Every layout the receivers lead to: firmware ranges of the laser key's
// text, the laser product (6), the KX50 (163) before and after 0xA0, another.
constexpr Receiver kReceivers[] = {{0, 0},    {0x10, 5},    {0x30, 6}, {0x40, 6},
                                   {0x60, 6}, {0x60, 0xA3}, {0xA0, 0xA3}, {0xA0, 1}};

const QString kLongPath = QStringLiteral("/home/user/") + QString(30, u'x') + QStringLiteral("/Quarterly review of the whole year.pdf");

constexpr SettingViewController::Tab kTabs[] = {SettingViewController::KeyTab, SettingViewController::GeneralTab,
                                                SettingViewController::ShareTab, SettingViewController::SupportTab};

QString describe(const QWidget* widget)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    else if (const auto* popUp = qobject_cast<const QComboBox*>(widget))
        text = popUp->currentText();
    return QStringLiteral("%1 \"%2\"").arg(QLatin1String(widget->metaObject()->className()), text.left(40));
}

// What is wrong with the controls of a page that show: smaller than they need
// to be read, or reaching out of the page.
QStringList squeezed(QWidget* page)
{
    QStringList faults;
    const QRect area = page->rect();
    // At a scale such as 1.5 a window's size is rounded to whole pixels of
    // the screen, which can take one from a size the layout gave.
    const qreal ratio = page->devicePixelRatioF();
    const int slack = ratio == std::floor(ratio) ? 0 : 1;
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(page))
            continue;
        const QRect rect(widget->mapTo(page, QPoint()), widget->size());
        if (!area.contains(rect))
            faults.append(describe(widget) + QStringLiteral(" reaches out of the page"));
        QSize need;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            if (label->text().isEmpty())
                continue;
            need = label->wordWrap() ? QSize(0, label->heightForWidth(label->width())) : label->sizeHint();
        } else if (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractButton*>(widget)
                   || qobject_cast<QLineEdit*>(widget) || qobject_cast<QSlider*>(widget)) {
            need = widget->minimumSizeHint();
            // A button given a width or height of its own (a switch, "…") needs room for its text only.
            if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
                // A chosen segment or page shows its text bold (the style
                // sheet): room for that too.
                const bool boldWhenChosen = button->objectName() == u"Segment" || button->objectName() == u"TabButton";
                if (boldWhenChosen && !button->text().isEmpty()) {
                    QFont bold = button->font();
                    bold.setBold(true);
                    need.rwidth() += QFontMetrics(bold).horizontalAdvance(button->text())
                                   - button->fontMetrics().horizontalAdvance(button->text());
                }
                if (widget->minimumWidth() == widget->maximumWidth())
                    need.setWidth(button->fontMetrics().horizontalAdvance(button->text()));
                if (widget->minimumHeight() == widget->maximumHeight())
                    need.setHeight(0);
            }
        } else if (qobject_cast<KeyPictureView*>(widget)) {
            need = widget->sizeHint();
        } else {
            continue;
        }
        if (widget->width() + slack < need.width() || widget->height() + slack < need.height())
            faults.append(QStringLiteral("%1 is %2x%3, needs %4x%5")
                              .arg(describe(widget))
                              .arg(widget->width())
                              .arg(widget->height())
                              .arg(need.width())
                              .arg(need.height()));
    }
    return faults;
}

// Lets the layouts, which pass a change on one level per event, take it in.
void settle()
{
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

class LayoutX11 : public SettingsTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != u"xcb")
            GTEST_SKIP() << "needs an X server";
        SettingsTest::SetUp();
        hid->start();
        attach();
        // The loopback stands in for the local network.
        config->globalData().setValue(QStringLiteral("HostShareInterface"), QStringLiteral("lo"));
    }
    void TearDown() override
    {
        share.stop();
        SettingsTest::TearDown();
    }
    void identity(const Receiver& receiver)
    {
        send({0xA3, receiver.firmware, receiver.product, 0, 0x39, 0x30, 0, 0, 0});
    }
    SettingsContext context() { return SettingsContext{hid.get(), config.get(), &host, &clock, &monitors, &share}; }

    RecordingHost host;
    LocalShare share{clock};
};

// The window of one run. Its size in device pixels is printed for the run at
// another scale to compare.
TEST_F(LayoutX11, TheWindowFitsItsFullestPageAndNoMore)
{
    SettingWindowController window(context());
    window.bringToFront();
    ASSERT_TRUE(waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    SettingViewController& view = *window.contentViewController();
    const QSize size = window.size();
    // Room left over on the pages: for the fullest page there is none.
    int spareWidth = INT_MAX;
    int spareHeight = INT_MAX;
    const auto checkPages = [&](const QString& state) {
        view.tabButton(SettingViewController::ShareTab)->show(); // the page is there, its button hidden
        for (SettingViewController::Tab tab : kTabs) {
            if (!view.tabButton(tab)->isVisibleTo(&window))
                continue;
            view.tabButtonClick(tab);
            settle();
            const std::string where = QStringLiteral("%1, tab %2").arg(state).arg(int(tab)).toStdString();
            EXPECT_EQ(window.size(), size) << where << ": the window keeps its size";
            TabViewController* page = view.page(tab);
            for (const QString& fault : squeezed(page))
                ADD_FAILURE() << where << ": " << fault.toStdString();
            const QSize need = page->layout()->sizeHint();
            spareWidth = std::min(spareWidth, page->width() - need.width());
            spareHeight = std::min(spareHeight, page->height() - need.height());
        }
    };
    for (const Receiver& receiver : kReceivers) {
        if (receiver.firmware) {
            identity(receiver);
            window.setFirmwareVersion(hid->getVersion());
        }
        // What the user switches on the pages: the timer and its minutes; a
        // file of this computer, an address or this computer's own share,
        // before and after a file is chosen.
        for (int state = 0; state < 6; ++state) {
            const bool on = state % 2 == 1;
            const bool chosen = state >= 2;
            config->setTimerEnable(on);
            config->setQrLocalSource(!on);
            config->setQrHostSource(state >= 4);
            config->setQrLocalPath(chosen ? kLongPath : QString());
            config->setQrHostPath(chosen ? kLongPath : QString());
            config->setQrUrl(true, chosen ? QStringLiteral("https://example.com/s/abc") : QString());
            config->setQrUrl(false, chosen ? QStringLiteral("https://example.com/") + QString(200, u'a') : QString());
            window.updateDevice(false);
            checkPages(QStringLiteral("firmware %1 product %2, switches %3%4%5")
                           .arg(receiver.firmware, 0, 16)
                           .arg(receiver.product)
                           .arg(on ? u"on" : u"off")
                           .arg(state >= 4 ? u", this computer's share" : u"")
                           .arg(chosen ? u", a file chosen" : u""));
        }
    }
    // This computer's share, started from the page and stopped again.
    const QString path = dir.filePath(QStringLiteral("Quarterly review of the whole year.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("slides") == 6);
    file.close();
    auto* sharePage = static_cast<ShareTabViewController*>(view.page(SettingViewController::ShareTab));
    sharePage->chooseFile = [&] { return path; };
    sharePage->showAlert = [](const QString& message, const QString& text) {
        ADD_FAILURE() << message.toStdString() << ": " << text.toStdString();
    };
    view.tabButtonClick(SettingViewController::ShareTab);
    sharePage->hostSourceButton()->click();
    sharePage->hostBox()->fileButton()->click();
    sharePage->hostBox()->shareButton()->click();
    ASSERT_TRUE(waitUntil([&] { return share.isOn(); }));
    checkPages(QStringLiteral("this computer's share on"));
    sharePage->hostBox()->shareButton()->click();
    checkPages(QStringLiteral("this computer's share stopped"));

    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "neither the user nor a page changes its size";
    EXPECT_LE(spareWidth, 1) << "the window is wider than its widest page";
    EXPECT_LE(spareHeight, 1) << "the window is taller than its tallest page";

    const QRect screen = window.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window.frameGeometry())) << "the window fits on the screen";
    const qreal ratio = window.devicePixelRatioF();
    std::printf("window %d %d pixels\n", qRound(size.width() * ratio), qRound(size.height() * ratio));
}

TEST_F(LayoutX11, ThePromptHasOneSizeThatHoldsItsTexts)
{
    PromptWindowController window(context());
    window.bringToFront();
    ASSERT_TRUE(waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    settle();
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    for (const QString& fault : squeezed(&window))
        ADD_FAILURE() << fault.toStdString();
}

// Another run of the first test at the given scale and language, and the
// window's size in device pixels it printed.
std::optional<QSize> windowPixels(const char* scale, const char* language)
{
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(scale));
    environment.insert(QStringLiteral("LANGUAGE"), QLatin1String(language));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=LayoutX11.TheWindowFitsItsFullestPageAndNoMore:LayoutX11.ThePromptHasOneSizeThatHoldsItsTexts")});
    if (!run.waitForFinished(100000))
        return std::nullopt;
    const QString output = QString::fromLocal8Bit(run.readAllStandardOutput());
    EXPECT_EQ(run.exitCode(), 0) << "at scale " << scale << " in " << language << ":\n" << output.toStdString();
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral(R"(window (\d+) (\d+) pixels)")).match(output);
    if (!match.hasMatch())
        return std::nullopt;
    return QSize(match.captured(1).toInt(), match.captured(2).toInt());
}

TEST_F(LayoutX11, AtOneAndAHalfTimesTheScaleTheWindowKeepsItsProportions)
{
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        GTEST_SKIP() << "a run at another scale already";
    for (const char* language : {"en", "zh_CN"}) {
        const std::optional<QSize> normal = windowPixels("1", language);
        const std::optional<QSize> large = windowPixels("1.5", language);
        ASSERT_TRUE(normal && large) << language;
        const double width = double(large->width()) / normal->width();
        const double height = double(large->height()) / normal->height();
        EXPECT_NEAR(width, 1.5, 0.05) << language << ": " << normal->width() << " to " << large->width();
        EXPECT_NEAR(height, 1.5, 0.05) << language << ": " << normal->height() << " to " << large->height();
    }
}

} // namespace
