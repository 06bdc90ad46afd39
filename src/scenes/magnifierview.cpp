#include "scenes/magnifierview.h"

#include "config/localconfig.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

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

void MagnifierView::viewDidLoad()
{
    scale_ = services_.config->scaleLevelMagnifier();
    gray_ = services_.config->grayLevelSpotlight();
    magnification_ = services_.config->magnification();
    captureStatus_ = NothingCaptured;
    SceneEffectView::viewDidLoad();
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
    update();
    // The window must have drawn itself transparent before the snapshot.
    const int opening = ++opening_;
    QPointer<MagnifierView> self(this);
    QTimer::singleShot(kCaptureDelayMs / 2, this, [self, opening] {
        QTimer::singleShot(kCaptureDelayMs / 2, self, [self, opening] {
            if (!self || self->opening_ != opening || self->captureStatus_ != CapturePending)
                return;
            self->captureStatus_ = LensShown;
            self->screenCapture();
            self->update();
        });
    });
}

void MagnifierView::screenCapture()
{
    if (!services_.captureScreen)
        return;
    const QImage image = services_.captureScreen(screen());
    if (!image.isNull())
        screenView_ = image; // a failed capture keeps the previous snapshot
}

void MagnifierView::sceneRefresh()
{
    const QRectF next = lensRect(spotInView(), height(), scale_);
    updateBetween(lens_, next);
    lens_ = next;
    applyBlankCursor(false);
}

void MagnifierView::prepareLens(int side, qreal dpr)
{
    if (lensMask_.width() == side && lensMask_.devicePixelRatio() == dpr)
        return;
    const double d = side / dpr;
    QPainterPath circle;
    circle.addRoundedRect(QRectF(0, 0, d, d), d / 2, d / 2);
    const auto blank = [side, dpr] {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(dpr);
        return image;
    };
    lensMask_ = blank();
    QPainter mask(&lensMask_);
    mask.setRenderHint(QPainter::Antialiasing);
    mask.fillPath(circle, Qt::white);
    mask.end();
    // Only the inner half of the ring lies inside the lens: 4 points.
    lensRing_ = blank();
    QPainter ring(&lensRing_);
    ring.setRenderHint(QPainter::Antialiasing);
    ring.setClipPath(circle);
    ring.strokePath(circle, QPen(Qt::black, kRingWidth));
    ring.end();
    lensBuffer_ = blank();
}

void MagnifierView::paint(QPainter& painter, const QRect& dirty)
{
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(dirty, Qt::transparent);
    if (screenView_.isNull() || captureStatus_ != LensShown || !lens_.intersects(QRectF(dirty)))
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int side = static_cast<int>(std::ceil(lens_.width() * dpr));
    if (side <= 0)
        return;
    prepareLens(side, dpr);

    // The enlarged part of the snapshot, cut round and ringed, then put in place.
    const double d = side / dpr;
    lensBuffer_.fill(Qt::transparent);
    QPainter lens(&lensBuffer_);
    lens.setRenderHint(QPainter::SmoothPixmapTransform);
    lens.drawImage(QRectF(0, 0, d, d), screenView_,
                   sourceRect(screenView_.size(), size(), lens_.center(), lens_.width(), magnification_));
    lens.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    lens.drawImage(0, 0, lensMask_);
    lens.setCompositionMode(QPainter::CompositionMode_SourceOver);
    lens.drawImage(0, 0, lensRing_);
    lens.end();

    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(lens_.topLeft(), lensBuffer_);
}
