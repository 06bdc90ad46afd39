#pragma once

#include <QObject>
#include <QPointF>

#include <functional>

struct wl_pointer;
struct wl_surface;

namespace platform {

class WaylandConnection;

// Where the compositor's pointer enters a surface of ours: the compositor
// says it exactly, where Xwayland learns it late or never (over a panel,
// under a surface on the overlay layer). Told later, from the event loop,
// so that whoever is told may use the connection.
class PointerCatch final : public QObject {
    Q_OBJECT

public:
    using Entered = std::function<void(wl_surface* surface, QPointF local)>;
    PointerCatch(WaylandConnection& connection, Entered entered);
    ~PointerCatch() override;
    PointerCatch(const PointerCatch&) = delete;
    PointerCatch& operator=(const PointerCatch&) = delete;

    // Called by the protocol listener.
    void enteredAt(wl_surface* surface, double x, double y);

private slots:
    void updatePointer();

private:
    WaylandConnection& connection_;
    Entered entered_;
    wl_pointer* pointer_ = nullptr;
};

} // namespace platform
