#pragma once

class QWidget;

// Hides a window when the user leaves the application, the way utility
// windows of a status-area application behave: when the application stops
// being the active one after the window has had the focus since it last
// showed. A deactivation that comes before that (the focus leaving a splash
// or an overlay while the window is being shown, before the window manager
// has handed it over) leaves the window where it is.
void hideOnDeactivate(QWidget* window);
