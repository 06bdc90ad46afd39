#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QScreen;

// The small low-battery notice near the top-right corner of a screen.
class FlyWindowController final : public QWidget {
    Q_OBJECT

public:
    enum DeviceType { Mouse = 0, Keyboard = 1, Presenter = 2 };

    explicit FlyWindowController(QWidget* parent = nullptr);

    // Moves the notice to the screen's top-right corner and fills it in for
    // the device type (other types only move it).
    void popup(std::uint32_t type, QScreen* screen);
    void buttonCancelAction() { hide(); }

    QString deviceImage() const { return deviceImage_; }
    QLabel* titleLabel() const { return labelTitle_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fill(std::uint32_t type);

    QPushButton* buttonCancel_;
    QLabel* labelTitle_;
    QLabel* labelWarning_;
    QLabel* imageWarning_;
    QLabel* imageDevice_;
    QString deviceImage_;
};
