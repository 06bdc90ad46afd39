#pragma once

#include <QWidget>

// The spotlight's preview in the general settings: a centred circle in a
// fixed 270 × 186 area, dimmed around it.
class MaskView final : public QWidget {
    Q_OBJECT

public:
    explicit MaskView(QWidget* parent = nullptr);
    void updateScale(qint64 level);
    void updateGray(qint64 level);
    qint64 scale() const { return scale_; }
    qint64 gray() const { return gray_; }

    static constexpr double kWidth = 270;
    static constexpr double kHeight = 186;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 scale_ = 0;
    qint64 gray_ = 0;
};
