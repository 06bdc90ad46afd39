#pragma once

class QWidget;

// Hides a window when the application stops being the active one, the way
// utility windows of a status-area application behave.
void hideOnDeactivate(QWidget* window);
