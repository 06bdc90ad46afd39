#pragma once

#include <QWidget>

// The overlay window of one screen: borderless, translucent, above every
// other window, never taking the keyboard focus.
class SceneWindow final : public QWidget {
    Q_OBJECT

public:
    explicit SceneWindow(QWidget* parent = nullptr);

    // Lets the mouse through to the windows below, or takes it.
    void setIgnoresMouseEvents(bool ignore);
    bool ignoresMouseEvents() const { return ignoresMouse_; }

private:
    bool ignoresMouse_ = false;
};
