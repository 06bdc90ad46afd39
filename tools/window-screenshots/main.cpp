// Draws each window of the application with the built-in demonstration
// receiver and saves a picture of each: window-screenshots OUTPUT_FOLDER SUFFIX
// (SUFFIX is "" for English, "-zh" for Chinese; the language comes from
// LANGUAGE). tools/make-screenshots runs it on a virtual X server.
#include "app/loadingwindowcontroller.h"
#include "base/clock.h"
#include "base/localizer.h"
#include "config/localconfig.h"
#include "screenshotsupport.h"
#include "receiver/demohidbus.h"
#include "receiver/usbhid.h"
#include "settings/flywindowcontroller.h"
#include "settings/promptwindowcontroller.h"
#include "settings/settingshost.h"
#include "settings/settingviewcontroller.h"
#include "settings/settingwindowcontroller.h"
#include "settings/upgradewindowcontroller.h"
#include "share/localshare.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Every callback is empty, so the settings windows can be driven and shown without acting on
// anything outside them.
class NullHost final : public SettingsHost {
public:
    void updateScale(qint64) override {}
    void updateGray(qint64) override {}
    void updateMagnification(qint64) override {}
    void updateColor(const QColor&) override {}
    void openScreenTimer() override {}
    void upgradeApplication() override {}
    void setUserLaunchAgents(bool) override {}
    void openUrl(const QUrl&) override {}
    void setQrCode(const std::optional<UploadResponse>&, bool) override {}
};

} // namespace

// Shows each window, fed by the demonstration bus, and saves a grab of each. Returns 2 without an
// output folder, and 1 if any grab, the handout file or the local share failed. Otherwise returns
// 0.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: window-screenshots OUTPUT_FOLDER [SUFFIX]\n", stderr);
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // The suffix goes before the extension, so "-zh" gives names such as settings-window-zh.png.
    const QString suffix = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(out);
    NullSink sink;
    LogSink::install(&sink);
    QTemporaryDir dir;
    LocalConfig config({dir.path() + "/s", dir.path() + "/c", &Clock::system()});
    auto ownedBus = std::make_unique<DemoHidBus>();
    // UsbHid takes ownership of the bus. The raw pointer is kept so that reports can be emitted on
    // it later, and it stays valid while hid exists.
    DemoHidBus* bus = ownedBus.get();
    UsbHid hid(std::move(ownedBus), config, Clock::system());
    hid.open();
    NullHost host;
    LocalShare hostShare(Clock::system());
    const SettingsContext context{&hid, &config, &host, &Clock::system(), nullptr, &hostShare};

    // Shows and raises the window and waits for it to paint. It grabs only that window's contents,
    // and on failure returns false and leaves the window shown.
    const auto save = [&](QWidget& window, const char* name) {
        window.show();
        window.raise();
        wait(600);
        const QString path = out + u'/' + QLatin1String(name) + suffix + QStringLiteral(".png");
        if (!window.grab().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return false;
        }
        std::printf("%s\n", qPrintable(path));
        window.hide();
        return true;
    };

    bool ok = true;
    PromptWindowController prompt(context);
    // Putting save first keeps every later picture being taken after a failure; with ok first, &&
    // would skip the call once ok is false.
    ok = save(prompt, "prompt") && ok;

    wait(1500); // the demonstration remote reports its identity and battery
    SettingWindowController settings(context);
    // The version is read only after the wait, once the demonstration remote has reported.
    settings.setFirmwareVersion(hid.getVersion());
    settings.contentViewController()->tabButtonClick(SettingViewController::SupportTab);
    settings.showIdInfo();
    ok = save(settings, "settings-window") && ok;
    // For each page, config is changed first, then the device view is updated and the tab is
    // clicked, so the page is drawn with the new values.
    config.setTimerEnable(true);
    settings.updateDevice(false);
    settings.contentViewController()->tabButtonClick(SettingViewController::GeneralTab);
    ok = save(settings, "general-tab") && ok;
    // The keys page of a receiver whose firmware offers it.
    settings.setFirmwareVersion(0x4006);
    config.setShortcut(0, QStringLiteral("Customized"));
    config.setCustomKey(0, QStringLiteral("⌃⇧C"));
    config.setShortcut(1, QStringLiteral("VolumeUp"));
    settings.reconfigureCustomKey();
    settings.contentViewController()->tabButtonClick(SettingViewController::KeyTab);
    ok = save(settings, "key-tab") && ok;
    // The share page with a file shared.
    config.setQrLocalPath(QStringLiteral("/home/ana/Talks/handout.pdf"));
    config.setQrUrl(true, QStringLiteral("https://share.orvalis.example/d/f81c2a"));
    // The link expires one day (86400 s) after now.
    config.setQrExpired(QDateTime::currentSecsSinceEpoch() + 86400);
    settings.updateDevice(false);
    settings.contentViewController()->tabButton(SettingViewController::ShareTab)->show();
    settings.contentViewController()->tabButtonClick(SettingViewController::ShareTab);
    ok = save(settings, "share-tab") && ok;
    // The same page sharing from this computer (on the loopback here; on a
    // network, the address of this computer there).
    const QString handout = dir.filePath(QStringLiteral("handout.pdf"));
    QFile file(handout);
    // The writes run only if open succeeds, leaving a non-empty file to share; a failure clears
    // ok.
    ok = file.open(QIODevice::WriteOnly) && file.write("%PDF-1.4 handout") > 0 && ok;
    file.close();
    config.setQrHostSource(true);
    config.setQrHostPath(handout);
    LocalShareOptions options;
    options.address = QHostAddress(QHostAddress::LocalHost);
    // Binding to the loopback address keeps the share on this machine.
    ok = hostShare.start(handout, QString(), options) && ok;
    // The share's actual address is copied into config, so the page shows where it is served.
    config.setHostShare(hostShare.address().toString(), QString());
    settings.updateDevice(false);
    settings.contentViewController()->tabButtonClick(SettingViewController::ShareTab);
    ok = save(settings, "share-host") && ok;
    // The share is stopped and host sourcing turned off, so the later pages are drawn without it.
    hostShare.stop();
    config.setQrHostSource(false);
    // The keys page of a KX50 (product type 163): its controls beside its picture.
    emit bus->inputReport(QLatin1String(DemoHidBus::kDeviceId),
                          DemoHidBus::scramble({0xA3, 0x60, 0xA3, 0, DemoHidBus::kIdentity & 0xFF,
                                                (DemoHidBus::kIdentity >> 8) & 0xFF, 0, 0},
                                               0x35));
    // The version is read again after the report emitted above, so the keys page matches the
    // device it describes.
    settings.setFirmwareVersion(hid.getVersion());
    config.setShortcut(0, QStringLiteral("Markup"));
    settings.reconfigureCustomKey();
    settings.contentViewController()->tabButtonClick(SettingViewController::KeyTab);
    ok = save(settings, "key-tab-kx50") && ok;

    UpgradeWindowController upgrade;
    upgrade.updatePrompt(localizedString("PromptUpgradeDownload", "正在下载最新版本程序，请耐心等待"));
    ok = save(upgrade, "upgrade-window") && ok;

    FlyWindowController fly;
    // The popup is placed on the primary screen, the same one the other windows appear on.
    fly.popup(FlyWindowController::Presenter, QGuiApplication::primaryScreen());
    ok = save(fly, "low-battery") && ok;

    LoadingWindowController splash(nullptr);
    ok = save(splash, "splash") && ok;
    // The device is closed before exit, whatever the result.
    hid.close();
    return ok ? 0 : 1;
}
