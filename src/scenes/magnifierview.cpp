#include "scenes/magnifierview.h"

#include "config/localconfig.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QtMath>

#include <cmath>

QRectF MagnifierView::lensRect(QPointF centre, double height, qint64 scale)
{
    const double d = height * diameterFactor(scale);
    return {centre.x() - d / 2, centre.y() - d / 2, d, d};
}

QRectF MagnifierView::sourceRect(QSizeF imageSize, QSizeF viewSize, QPointF centre, double diameter,
                                 qint64 magnification)
{
    if (viewSize.isEmpty() || magnification == 0)
        return {};
    const double ratioX = imageSize.width() / viewSize.width();
    const double ratioY = imageSize.height() / viewSize.height();
    const QPointF source(centre.x() * ratioX, centre.y() * ratioY);
    const double width = diameter / static_cast<double>(magnification) * ratioX;
    const double height = diameter / static_cast<double>(magnification) * ratioY;
    return {source.x() - width / 2, source.y() - height / 2, width, height};
}

void MagnifierView::reset()
{
    scale_ = services_.config->scaleLevelMagnifier();
    gray_ = services_.config->grayLevelSpotlight();
    magnification_ = services_.config->magnification();
    captureStatus_ = NothingCaptured;
    SceneEffectView::reset();
}

void MagnifierView::updateScale(qint64 level)
{
    scale_ = level;
    const QRectF next = lensRect(spotInView(), height(), scale_);
    updateBetween(lens_, next);
    lens_ = next;
}

void MagnifierView::updateMagnification(qint64 factor)
{
    magnification_ = factor;
    updateBetween(lens_, lens_);
}

void MagnifierView::sceneOpen(qint64)
{
    captureStatus_ = CapturePending;
    scale_ = services_.config->scaleLevelMagnifier();
    gray_ = services_.config->grayLevelSpotlight();
    magnification_ = services_.config->magnification();
    lens_ = lensRect(spotInView(), height(), scale_);
    invalidate();
    // The window must have drawn itself transparent before the snapshot.
    const int opening = ++opening_;
    QPointer<MagnifierView> self(this);
    QTimer::singleShot(kCaptureDelayMs / 2, this, [self, opening] {
        QTimer::singleShot(kCaptureDelayMs / 2, self, [self, opening] {
            if (self && self->opening_ == opening && self->captureStatus_ == CapturePending)
                self->screenCapture();
        });
    });
}

void MagnifierView::screenCapture()
{
    const auto shown = [this](const QImage& image) {
        if (!image.isNull())
            screenView_ = image; // a failed capture keeps the previous snapshot
        captureStatus_ = LensShown;
        invalidate();
    };
    if (!services_.captureScreen) {
        shown({});
        return;
    }
    // The lens shows once the picture is there, however long the window
    // system takes; a picture for an earlier opening is not shown.
    const int opening = opening_;
    QPointer<MagnifierView> self(this);
    services_.captureScreen(screen(), [self, opening, shown](const QImage& image) {
        if (self && self->opening_ == opening && self->captureStatus_ == CapturePending)
            shown(image);
    });
}

void MagnifierView::sceneRefresh()
{
    const QRectF next = lensRect(spotInView(), height(), scale_);
    updateBetween(lens_, next);
    lens_ = next;
    applyBlankCursor(false);
}

// A disk of the given radius around the centre of a side × side square, in
// device pixels, as a region of whole pixels.
static QRegion disk(int side, double radius)
{
    const double c = side / 2.0;
    const QRect box(qFloor(c - radius), qFloor(c - radius), qCeil(2 * radius), qCeil(2 * radius));
    return QRegion(box, QRegion::Ellipse);
}

void MagnifierView::prepareLens(int side, qreal dpr)
{
    if (lensRing_.width() == side && lensRing_.devicePixelRatio() == dpr)
        return;
    const double d = side / dpr;
    QPainterPath circle;
    circle.addRoundedRect(QRectF(0, 0, d, d), d / 2, d / 2);
    // Only the inner half of the ring lies inside the lens: 4 points.
    lensRing_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    lensRing_.fill(Qt::transparent);
    lensRing_.setDevicePixelRatio(dpr);
    QPainter ring(&lensRing_);
    ring.setRenderHint(QPainter::Antialiasing);
    ring.setClipPath(circle);
    ring.strokePath(circle, QPen(Qt::black, kRingWidth));
    ring.end();

    // The enlargement ends under the opaque middle of the ring, whose edges
    // are then drawn over it; the rest of the lens's square is cleared, so
    // that the ring's soft outer edge is always drawn over transparency.
    // Regions are in the lens's own device pixels.
    const double r = side / 2.0;
    const double inner = kRingWidth / 2 * dpr; // the visible ring's width
    contentClip_ = disk(side, r - inner / 2);
    edgeClip_ = QRegion(0, 0, side, side) - contentClip_;
    ringClip_ = disk(side, r + 1) - disk(side, r - inner - 1);
}

void MagnifierView::paint(QPainter& painter, const QRect& dirty)
{
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const bool showLens = !screenView_.isNull() && captureStatus_ == LensShown && lens_.intersects(QRectF(dirty));
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int side = showLens ? static_cast<int>(std::ceil(lens_.width() * dpr)) : 0;
    if (side <= 0) {
        painter.fillRect(dirty, Qt::transparent);
        return;
    }
    prepareLens(side, dpr);

    // Straight onto the screen: the enlarged snapshot inside the circle, the
    // rest of the lens's square and of the dirty area cleared, the ring over
    // its band. Every pixel of the square is written at each frame.
    const double d = side / dpr;
    const QPoint at = lens_.topLeft().toPoint();
    const QTransform toView = QTransform::fromScale(1 / dpr, 1 / dpr) * QTransform::fromTranslate(at.x(), at.y());
    const QRegion area = painter.hasClipping() ? painter.clipRegion() : QRegion(dirty);
    const QRect square(at, QSize(qCeil(d), qCeil(d)));
    for (const QRect& rest : QRegion(dirty).subtracted(square))
        painter.fillRect(rest, Qt::transparent);

    painter.setClipRegion(area & toView.map(edgeClip_));
    painter.fillRect(square, Qt::transparent);
    painter.setClipRegion(area & toView.map(contentClip_));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(at, QSizeF(d, d)), screenView_,
                      sourceRect(screenView_.size(), size(), lens_.center(), lens_.width(), magnification_));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setClipRegion(area & toView.map(ringClip_));
    painter.drawImage(at, lensRing_);
    painter.setClipRegion(area);
}
