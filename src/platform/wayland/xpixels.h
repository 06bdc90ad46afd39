#pragma once

#include <QPointF>
#include <QScreen>

namespace platform {

// Where a point of Qt's desktop lies for the compositor. Qt's coordinates
// are X pixels divided by the scale, except that each screen keeps its X
// position; the compositor counts X pixels.
inline QPointF toXPixels(QPointF position, const QScreen* screen)
{
    if (!screen)
        return position;
    const QPointF origin = screen->geometry().topLeft();
    return origin + (position - origin) * screen->devicePixelRatio();
}

} // namespace platform
