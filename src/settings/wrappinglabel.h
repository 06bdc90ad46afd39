#pragma once

#include <QLabel>

class QTextLayout;

// A label of plain text that wraps at word boundaries and, where a word is
// wider than the line (an address, a path), anywhere inside it, so that no
// part of the text is ever cut off; its height follows its width.
class WrappingLabel final : public QLabel {
    Q_OBJECT

public:
    explicit WrappingLabel(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out in lines of the given width; returns the height.
    qreal layOut(QTextLayout& layout, qreal width) const;
    int margins(Qt::Orientation orientation) const;
};
