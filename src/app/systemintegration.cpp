/*
 * Implements the desktop services the core uses, on top of platform::Desktop. appCode classifies a
 * window: no window first, then this process by pid, then an exact window-class table.
 * saveFrontMostApp remembers the front window before an overlay and restoreFrontMostApp gives the
 * focus back to it. activateIgnoringOtherApps marks an activation as pending, and applyActivation
 * carries it out once one of ownWindows is visible, noting the focus as taken so the restore goes
 * ahead. Pointer hides are counted so showMouseCursor undoes exactly those, and screen captures
 * carry a counter so late answers are dropped.
 */
#include "app/systemintegration.h"

#include "base/localizer.h"
#include "config/settingsdomain.h"
#include "diag/logwrite.h"
#include "platform/loginitem.h"
#include "settings/appimages.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>

#include <utility>

namespace {

// The presentation programs known on this desktop, by window class
// (compared exactly).
struct KnownApp {
    // Matched against the window's class exactly, case included, so each spelling needs its own
    // row below.
    const char* windowClass;
    std::uint32_t code;
};
constexpr KnownApp kKnownApps[] = {
    {"libreoffice-impress", SystemIntegration::Impress},
    {"Wpp", SystemIntegration::Wps},
    {"wpp", SystemIntegration::Wps},
};

} // namespace

SystemIntegration::SystemIntegration(platform::Desktop& desktop, qint64 ownPid, QString executable)
    : writeLoginItem(&platform::writeLoginItem), desktop_(desktop), ownPid_(ownPid), executable_(std::move(executable))
{
}

std::uint32_t SystemIntegration::appCode(const platform::ForeignWindow& window) const
{
    // Id 0 means no window, such as when nothing has the focus, and counts as an unknown program.
    if (window.id == 0)
        return OtherApp;
    // A pid of 0 means unknown and is never compared, so it cannot be taken for this process.
    if (window.pid != 0 && window.pid == ownPid_)
        return ThisApp;
    for (const KnownApp& app : kKnownApps)
        if (window.appClass == QLatin1String(app.windowClass))
            return app.code;
    return OtherApp;
}

std::uint32_t SystemIntegration::getFrontMostApp(const std::optional<platform::ForeignWindow>& known)
{
    return appCode(known ? *known : desktop_.activeWindow());
}

std::uint32_t SystemIntegration::saveFrontMostApp(const std::optional<platform::ForeignWindow>& known)
{
    const platform::ForeignWindow front = known ? *known : desktop_.activeWindow();
    // A window with id 0 is not remembered, so a later restore does nothing.
    frontmostApp_ = front.id != 0 ? std::optional(front) : std::nullopt;
    const std::uint32_t code = appCode(front);
    switch (code) {
    case KeynoteLike:
        logWrite("当前应用为KeyTone");
        break;
    case Impress:
        logWrite("当前应用为PowerPoint");
        break;
    case Wps:
        logWrite("当前应用为WPS");
        break;
    case ThisApp:
        // Our own windows are not remembered, so the focus is never restored to this process.
        frontmostApp_.reset();
        break;
    default:
        break;
    }
    return code;
}

void SystemIntegration::restoreFrontMostApp()
{
    // The taken flag is cleared on every call, whether or not there is anything to restore.
    const bool taken = std::exchange(focusTaken_, false);
    if (!frontmostApp_)
        return;
    // The remembered window is forgotten here, so a second restore does nothing.
    const quint64 id = std::exchange(frontmostApp_, std::nullopt)->id;
    // Asking for the focus a moment after the user gave it elsewhere would
    // take it from them; only the window system's answer tells.
    if (!taken) {
        // Unless our window took the focus, it is restored only when nothing or our own window is
        // in front; e.g. if the user clicked into another program, whatever its code, that program
        // keeps the focus.
        const platform::ForeignWindow now = desktop_.activeWindow();
        if (now.id != 0 && appCode(now) != ThisApp)
            return;
    }
    desktop_.activateWindow(id);
}

void SystemIntegration::activateIgnoringOtherApps()
{
    activationPending_ = true;
    applyActivation();
}

void SystemIntegration::applyActivation()
{
    if (!activationPending_ || !ownWindows)
        return;
    // The pointer picks the target: the first shown window containing it, else the first shown in
    // list order. For example, with [settings, overlay] both shown and the pointer over the
    // overlay, the overlay gets the keyboard.
    const QPoint pointer = desktop_.pointerPosition().toPoint();
    QWindow* target = nullptr;
    for (QWindow* window : ownWindows()) {
        if (!window || !window->isVisible())
            continue;
        if (window->geometry().contains(pointer)) {
            target = window;
            break;
        }
        if (!target)
            target = window;
    }
    if (!target)
        return; // stays pending until something of ours is shown
    activationPending_ = false;
    // Noted as taken so that the next restoreFrontMostApp gives the focus back without consulting
    // the window system.
    focusTaken_ = true;
    desktop_.focusOwnWindow(target);
}

void SystemIntegration::hideMouseCursor(bool wanted)
{
    // Only hides that worked are counted, so showMouseCursor calls showPointer just as often; e.g.
    // three hides that worked and one that failed lead to three shows.
    if (wanted && desktop_.hidePointer())
        ++hideCount_;
}

void SystemIntegration::showMouseCursor()
{
    while (hideCount_ > 0) {
        desktop_.showPointer();
        --hideCount_;
    }
}

void SystemIntegration::screenCapture(std::function<void()> arrived)
{
    // Each ask gets a new number; a picture answering an older ask, or arriving after
    // dropScreenContent raised the counter, fails the comparison and is ignored.
    const quint64 ask = ++captureCount_;
    desktop_.captureScreen(QGuiApplication::primaryScreen(),
                           [this, ask, alive = std::weak_ptr<bool>(alive_), arrived](const QImage& image) {
                               if (alive.expired() || ask != captureCount_ || image.isNull())
                                   return;
                               screenContent_ = image;
                               if (arrived)
                                   arrived();
                           });
}

void SystemIntegration::setUserLaunchAgents(bool start)
{
    // Does nothing when the writer was cleared; its result is ignored.
    if (writeLoginItem)
        writeLoginItem(start, executable_);
}

void SystemIntegration::tellRestrictedSession(SettingsDomain& global)
{
    logWrite("当前为Wayland会话，遥控器无法在原生Wayland窗口上移动指针");
    const QString key = QStringLiteral("RestrictedSessionNoticeShown");
    if (global.boolValue(key))
        return;
    // The flag is written before the box appears, so later sessions stay silent however this one
    // ends.
    global.setValue(key, true);
    auto* box = new QMessageBox(QMessageBox::Information, localizedString("InfoNotice", "提示"),
                                localizedString("InfoWaylandSession",
                                                "在此Wayland会话中，遥控器只能在通过XWayland运行的程序上移动指针。"
                                                "请在X11会话、KDE Plasma、GNOME或sway等wlroots桌面中演示，或使用通过XWayland运行的演示程序。"));
    // The box is not modal and deletes itself when closed, so nothing here keeps a pointer to it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setStyleSheet(appimages::styleSheet());
    box->show();
}
