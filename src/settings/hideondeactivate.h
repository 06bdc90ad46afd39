#pragma once

class QWidget;

// Hides a window when the user leaves the application, the way utility
// windows of a status-area application behave: when the application stops
// being the active one after the window has had the focus since it last
// showed. A deactivation that comes before that (the focus leaving a splash
// or an overlay while the window is being shown, before the window manager
// has handed it over) leaves the window where it is.
//
// The application counts as left once it has stayed inactive for
// kLeavingGraceMs: a window manager busy with its own windows can take the
// focus for a moment and give it back, which no user would call leaving.
inline constexpr int kLeavingGraceMs = 1000;
void hideOnDeactivate(QWidget* window);
