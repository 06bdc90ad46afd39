// A native Wayland client for the end-to-end session on sway: prints where
// the compositor's pointer is ("pointer X Y", compositor coordinates) as it
// moves, shows a native window for each --window APPID given ("keys APPID N"
// when N key presses have reached it), and a panel along the bottom of the
// first output with --panel.
#include "platform/nativewindow.h"
#include "platform/panel.h"
#include "platform/pointerprobe.h"

#include <QDeadlineTimer>
#include <QString>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

int main(int argc, char** argv)
{
    PointerProbe probe;
    QDeadlineTimer deadline(10000);
    while (!probe.ready() && !deadline.hasExpired())
        if (!probe.dispatch(50))
            return 1;
    if (!probe.ready())
        return 2;
    std::vector<std::unique_ptr<NativeWindow>> windows;
    std::vector<const char*> appIds;
    std::vector<int> keysSeen;
    std::unique_ptr<Panel> panel;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0 && i + 1 < argc) {
            appIds.push_back(argv[++i]);
            keysSeen.push_back(0);
            windows.push_back(std::make_unique<NativeWindow>(QString::fromUtf8(appIds.back())));
        }
        else if (std::strcmp(argv[i], "--panel") == 0)
            panel = std::make_unique<Panel>();
    }
    while (panel && !panel->shown() && !deadline.hasExpired())
        if (!panel->dispatch(50))
            return 3;
    std::puts("ready");
    std::fflush(stdout);
    std::optional<QPointF> last;
    const auto windowsAlive = [&windows, &panel] {
        for (const auto& window : windows)
            if (!window->dispatch(0))
                return false;
        return !panel || panel->dispatch(0);
    };
    while (probe.dispatch(20) && windowsAlive()) {
        if (probe.position() && probe.position() != last) {
            last = probe.position();
            std::printf("pointer %.1f %.1f\n", last->x(), last->y());
            std::fflush(stdout);
        }
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (windows[i]->keysPressed() != keysSeen[i]) {
                keysSeen[i] = windows[i]->keysPressed();
                std::printf("keys %s %d\n", appIds[i], keysSeen[i]);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
