#pragma once

#include "platform/desktop.h"

#include <QImage>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWindow;
class SettingsDomain;

// The small services through which the application core touches the
// desktop: the program in front around an overlay and the keyboard focus,
// the counted pointer hide, the capture of the main screen, the login item,
// and the notice about a session the overlays cannot cover.
class SystemIntegration {
public:
    // Codes of the program in front, as the overlays are told them. Impress
    // takes the part of the slide-show program whose pen and pointer keys
    // are combinations; no program here takes that of the one whose pen is
    // a plain C and whose markup is drawn over a picture of the screen.
    enum AppCode : std::uint32_t { OtherApp = 0, KeynoteLike = 1, Impress = 2, Wps = 3, ThisApp = 4 };

    SystemIntegration(platform::Desktop& desktop, qint64 ownPid, QString executable);

    // The code of a window's program: this process, then the table of
    // presentation programs by their exact window class.
    std::uint32_t appCode(const platform::ForeignWindow& window) const;
    // Whether an overlay takes the keyboard over a program of this code:
    // over a program we do not know, and over our own windows, which are
    // hidden when an overlay opens so that the window manager would hand
    // the keys to whatever program comes next.
    static bool overlayTakesFocus(std::uint32_t code) { return code == OtherApp || code == ThisApp; }
    // The program in front: the one known to be there (just given the focus
    // back, which the window manager may not report yet), else the window
    // system's answer.
    std::uint32_t getFrontMostApp(const std::optional<platform::ForeignWindow>& known = std::nullopt);
    // Remembers the program in front (not this one) and answers its code.
    std::uint32_t saveFrontMostApp(const std::optional<platform::ForeignWindow>& known = std::nullopt);
    // Gives the focus back to the remembered program, once: when one of our
    // windows took it, or it is with us or with nobody now. A program the
    // user chose meanwhile keeps it, and one that kept it needs nothing.
    void restoreFrontMostApp();
    std::optional<platform::ForeignWindow> frontmostApp() const { return frontmostApp_; }

    // Our windows that may take the keyboard, most wanted first; of those
    // shown, the one under the pointer gets it, else the first.
    std::function<QList<QWindow*>()> ownWindows;
    // Our window takes the keyboard, so that keys stop reaching the program
    // behind it; when none is shown yet, the next applyActivation() does it.
    void activateIgnoringOtherApps();
    void applyActivation();
    void cancelActivation() { activationPending_ = false; }

    // Hides the pointer when asked to; counts only the hides that worked.
    void hideMouseCursor(bool wanted);
    // Undoes every counted hide.
    void showMouseCursor();
    std::uint32_t hideCount() const { return hideCount_; }
    void resetHideCount() { hideCount_ = 0; }

    // Asks for a picture of the primary screen for screenContent, and calls
    // `arrived` once it is there; a failure keeps the old one. A picture
    // that comes after dropScreenContent or a later ask is thrown away.
    void screenCapture(std::function<void()> arrived = nullptr);
    const QImage& screenContent() const { return screenContent_; }
    void dropScreenContent()
    {
        screenContent_ = QImage();
        ++captureCount_;
    }

    // Writes the login item; failures are not reported, the next call writes again.
    void setUserLaunchAgents(bool start);
    // Where writing the login item goes; tests replace it.
    std::function<bool(bool, const QString&)> writeLoginItem;

    // Logs that the session has native windows the overlays cannot cover,
    // and says so to the user once (remembered in the global settings).
    void tellRestrictedSession(SettingsDomain& global);

private:
    platform::Desktop& desktop_;
    qint64 ownPid_;
    QString executable_;
    std::optional<platform::ForeignWindow> frontmostApp_;
    bool activationPending_ = false;
    bool focusTaken_ = false; // since the program in front was remembered
    std::uint32_t hideCount_ = 0;
    QImage screenContent_;
    quint64 captureCount_ = 0; // which ask a picture answers
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // for pictures that come late
};
