// A native Wayland client for the end-to-end session on sway: prints where
// the compositor's pointer is ("pointer X Y", compositor coordinates) as it
// moves, and with --window APPID also shows a native window of that app id.
#include "platform/nativewindow.h"
#include "platform/pointerprobe.h"

#include <QDeadlineTimer>
#include <QString>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

int main(int argc, char** argv)
{
    PointerProbe probe;
    QDeadlineTimer deadline(10000);
    while (!probe.ready() && !deadline.hasExpired())
        if (!probe.dispatch(50))
            return 1;
    if (!probe.ready())
        return 2;
    std::unique_ptr<NativeWindow> window;
    if (argc == 3 && std::strcmp(argv[1], "--window") == 0)
        window = std::make_unique<NativeWindow>(QString::fromUtf8(argv[2]));
    std::puts("ready");
    std::fflush(stdout);
    std::optional<QPointF> last;
    while (probe.dispatch(20) && (!window || window->dispatch(0))) {
        if (probe.position() && probe.position() != last) {
            last = probe.position();
            std::printf("pointer %.1f %.1f\n", last->x(), last->y());
            std::fflush(stdout);
        }
    }
    return 0;
}
