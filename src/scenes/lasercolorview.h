#pragma once

#include <QColor>
#include <QWidget>

class LocalConfig;

// The laser colour swatch of the general settings: a capsule in the colour.
class LaserColorView final : public QWidget {
    Q_OBJECT

public:
    explicit LaserColorView(QWidget* parent = nullptr);
    void readColor(LocalConfig& config); // the colour the settings hold
    void updateColor(const QColor& color);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};
