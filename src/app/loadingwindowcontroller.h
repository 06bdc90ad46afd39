#pragma once

#include <QTimer>
#include <QWidget>

#include <functional>

// The splash shown at start: the image "Loading" for three seconds, or until
// it is clicked, Escape is pressed or it loses the focus, whichever comes
// first. Then it calls done, once, and goes when the window that done shows
// has the focus (at most kHandOverMs later).
class LoadingWindowController final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kShowMs = 3000;
    static constexpr int kHandOverMs = 2000;

    explicit LoadingWindowController(std::function<void()> done, QWidget* parent = nullptr,
                                     int handOverMs = kHandOverMs);

    void showCentered();
    void switchWindow();
    bool closed() const { return closed_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> done_;
    QTimer timer_;
    int handOverMs_;
    bool closed_ = false;
};
