#pragma once

#include <QList>
#include <QPointF>
#include <QRect>
#include <QSizeF>
#include <QWidget>

// A picture of the remote seen from above with groups of controls beside it:
// each group sits level with the key it programs, on the left or the right,
// and a thin line joins the key to it. The picture takes the height the
// groups need, so it grows with the font.
class KeyPictureView final : public QWidget {
    Q_OBJECT

public:
    enum Side { Left, Right };

    // image: an application image; units: its drawing's width and height.
    KeyPictureView(const QString& image, QSizeF units, QWidget* parent = nullptr);

    // key: the key's centre in the drawing's units; halfWidth: how far its
    // edge lies from the centre, where the line starts.
    void addGroup(QWidget* group, Side side, QPointF key, qreal halfWidth);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Where the picture and the keys are drawn, in this widget.
    QRectF pictureRect() const { return picture_; }
    QPointF keyPoint(int group) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Group {
        QWidget* widget;
        Side side;
        QPointF key;
        qreal halfWidth;
    };
    struct Placement {
        qreal height = 0; // the picture's
        qreal bottom = 0; // of the lowest group
        QList<QRect> rects;
        QList<int> anchors; // y of each group's first row
    };

    int gap() const;
    int minimumHeight() const;
    int columnWidth(Side side) const;
    int groupHeight(const Group& group, int width) const;
    int firstRowCentre(const Group& group) const;
    qreal pictureWidth(qreal height) const { return height * units_.width() / units_.height(); }
    Placement place(qreal height, QPoint origin) const;
    qreal fittingHeight() const;
    void relayout();

    QString image_;
    QSizeF units_;
    QList<Group> groups_;
    QRectF picture_;
    Placement placement_;
};
