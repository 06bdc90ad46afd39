#include "scenes/selfmarkupview.h"

#include "config/localconfig.h"
#include "scenes/staticmethods.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>

SelfMarkupView::SelfMarkupView(const SceneServices& services, QWidget* parent)
    : SceneEffectView(services, parent), cursorMarkup_(penCursor())
{
}

QCursor SelfMarkupView::penCursor()
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(2, 2), QPointF(20, 20));
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(2, 2), QPointF(20, 20));
    p.end();
    return QCursor(pixmap, 0, 0);
}

void SelfMarkupView::reset()
{
    color_ = StaticMethods::laserColor(services_.config->laserColor());
    pathArray_.clear();
    SceneEffectView::reset();
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
}

void SelfMarkupView::updateColor(const QColor& color)
{
    color_ = color; // every stroke is drawn in it, the old ones too
    dropLayer();
    invalidate();
}

void SelfMarkupView::sceneRefresh()
{
    invalidate();
    setCursor(cursorMarkup_);
}

void SelfMarkupView::open()
{
    updateColor(StaticMethods::laserColor(services_.config->laserColor()));
    QPointer<SelfMarkupView> self(this);
    QTimer::singleShot(kCursorDelayMs, this, [self] {
        if (self)
            self->setCursor(self->cursorMarkup_);
    });
}

void SelfMarkupView::erase()
{
    pathArray_.clear();
    markupPath_.reset();
    dropLayer();
    invalidate();
}

void SelfMarkupView::close()
{
    pathArray_.clear();
    markupPath_.reset();
    dropLayer();
    unsetCursor();
}

void SelfMarkupView::mousePressEvent(QMouseEvent* event)
{
    markupPath_ = QPainterPath(event->position());
}

void SelfMarkupView::mouseMoveEvent(QMouseEvent* event)
{
    if (markupPath_) {
        // Only the new segment changes the picture; the pen's joins reach
        // at most a few widths beyond it.
        const QPointF from = markupPath_->currentPosition();
        const QPointF to = event->position();
        markupPath_->lineTo(to);
        const double reach = 4 * kPenWidth;
        invalidate(QRectF(from, to).normalized().adjusted(-reach, -reach, reach, reach).toAlignedRect());
    }
    setCursor(cursorMarkup_);
}

void SelfMarkupView::mouseReleaseEvent(QMouseEvent*)
{
    if (!markupPath_)
        return;
    // The finished stroke joins the layer as it was drawn: nothing on screen changes.
    if (!layer_.isNull()) {
        QPainter layer(&layer_);
        layer.setRenderHint(QPainter::Antialiasing);
        layer.setPen(pen());
        layer.drawPath(*markupPath_);
    }
    pathArray_.append(*markupPath_);
    markupPath_.reset();
}

void SelfMarkupView::keyPressEvent(QKeyEvent* event)
{
    event->accept(); // keys end here; leaving self markup is the application's business
}

QPen SelfMarkupView::pen() const
{
    QColor color = color_;
    color.setAlphaF(0.9f);
    return QPen(color, kPenWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

void SelfMarkupView::ensureLayer(qreal dpr)
{
    const QImage background = services_.screenContent ? services_.screenContent() : QImage();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (!layer_.isNull() && layer_.size() == pixels && layer_.devicePixelRatio() == dpr
        && layerBackground_ == background.cacheKey())
        return;
    layer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    layer_.setDevicePixelRatio(dpr);
    layer_.fill(Qt::transparent);
    layerBackground_ = background.cacheKey();
    QPainter layer(&layer_);
    if (!background.isNull())
        layer.drawImage(QRectF(rect()), background);
    layer.setRenderHint(QPainter::Antialiasing);
    layer.setPen(pen());
    layer.setBrush(Qt::NoBrush);
    for (const QPainterPath& path : pathArray_)
        layer.drawPath(path);
}

void SelfMarkupView::paint(QPainter& painter, const QRect& dirty)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    ensureLayer(dpr);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF(dirty), layer_, QRectF(QPointF(dirty.topLeft()) * dpr, QSizeF(dirty.size()) * dpr));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (markupPath_) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(pen());
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(partNear(*markupPath_, QRectF(dirty)));
    }
}

// Cuts the segment a-b to the part inside r (Liang-Barsky); false when none.
static bool clipSegment(QPointF& a, QPointF& b, const QRectF& r)
{
    const QPointF d = b - a;
    double t0 = 0, t1 = 1;
    const double p[] = {-d.x(), d.x(), -d.y(), d.y()};
    const double q[] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const QPointF start = a;
    a = start + t0 * d;
    b = start + t1 * d;
    return true;
}

// The segments of a polyline whose stroke can reach into area, cut to their
// part near it, in runs: inside area the part strokes exactly like the
// whole, crossings included, while a long drag no longer costs its whole
// length at every step. Cut ends lie farther from area than any cap or
// join reaches.
QPainterPath SelfMarkupView::partNear(const QPainterPath& path, const QRectF& area)
{
    if (path.elementCount() < 64)
        return path;
    const double reach = 4 * kPenWidth;
    const QRectF near = area.adjusted(-reach, -reach, reach, reach);
    QPainterPath part;
    bool open = false;
    for (int i = 1; i < path.elementCount(); ++i) {
        const QPainterPath::Element to = path.elementAt(i);
        if (to.isMoveTo()) {
            open = false;
            continue;
        }
        const QPointF from = path.elementAt(i - 1);
        QPointF a = from;
        QPointF b = to;
        if (!clipSegment(a, b, near)) {
            open = false;
            continue;
        }
        if (!open || a != from)
            part.moveTo(a);
        part.lineTo(b);
        open = b == QPointF(to);
    }
    return part;
}