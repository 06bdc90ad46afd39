#pragma once

#include <QWidget>

// A window of the application in its dark style around one content view:
// it hides when the application is left or Escape is pressed, and shows
// centred on the screen under the pointer with the keyboard focus.
class UtilityWindow : public QWidget {
    Q_OBJECT

public:
    // size: the first size; an invalid one leaves it to the window's own class.
    UtilityWindow(const QString& objectName, QWidget* content, QSize size, QWidget* parent = nullptr);

    // Shows the window on the pointer's screen, in front, with the focus.
    void bringToFront();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Centres a top-level window on the screen that holds the pointer.
void centerOnPointerScreen(QWidget* window);
