#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QString>

#include <sys/types.h>
#include <vector>

class QDBusMessage;

namespace platform {

// How far Mutter moves the pointer for a relative move of one pixel on each
// monitor. In its physical layout mode (the default) a move on a monitor of
// scale 2 goes twice as far as asked, so that a mouse feels the same on
// every monitor; in the logical mode, one pixel is one pixel. Read from
// Mutter's display configuration service, again whenever it changes; 1
// everywhere until it has answered, or where it is not the compositor's.
class MutterScales final : public QObject {
    Q_OBJECT

public:
    struct Area {
        QRect rect; // in the desktop's pixels
        double scale = 1;
    };

    MutterScales(QDBusConnection bus, pid_t compositor, QObject* parent = nullptr);

    // The factor at a point of the desktop.
    double at(QPointF point) const;
    // The monitors whose moves Mutter scales, from an answer of
    // GetCurrentState; none in the logical layout mode or for an answer
    // that is not one.
    static std::vector<Area> areasFrom(const QDBusMessage& reply);

private:
    Q_SLOT void ask();

    QDBusConnection bus_;
    pid_t compositor_;
    std::vector<Area> areas_;
    quint64 asked_ = 0; // only the answer to the latest question counts
};

} // namespace platform
