#pragma once

#include <QSlider>

// The laser colour slider: its track is a gradient through red, green, blue
// and purple, evenly spaced from the handle's place at the minimum to its
// place at the maximum, so that up to blue the track under the handle shows
// the laser's own colour. The handle is ringed dark and light to stay
// visible on every colour.
class LaserColorSlider final : public QSlider {
    Q_OBJECT

public:
    explicit LaserColorSlider(QWidget* parent = nullptr);

    // The horizontal centre of the handle at a value, in widget coordinates.
    int handleCentre(int value) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect handleRect() const;
};
