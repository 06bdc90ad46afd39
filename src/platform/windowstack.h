#pragma once

#include <QList>

class QWindow;

namespace platform {

// How many windows of other programs are shown above window (windows in ours
// are not counted); 0 when the window system cannot tell.
int windowsAbove(const QWindow* window, const QList<const QWindow*>& ours);

// The same for each of our windows at once, with one look at the stacking
// order: how many windows of other programs are above each.
QList<int> windowsAbove(const QList<const QWindow*>& ours);

// How many such windows may sit above an overlay before it must be raised
// again (some systems always list a window of their own there).
int windowsAboveAllowed();

// Whether a compositing manager runs, without which a translucent overlay
// shows black. True where the window system always composes.
bool hasCompositingManager();

} // namespace platform
