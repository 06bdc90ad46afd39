#include "scenes/selfmarkupview.h"

#include "config/localconfig.h"
#include "scenes/staticmethods.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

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

void SelfMarkupView::viewDidLoad()
{
    color_ = StaticMethods::laserNSColor(services_.config->laserColor());
    pathArray_.clear();
    SceneEffectView::viewDidLoad();
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
}

void SelfMarkupView::updateColor(const QColor& color)
{
    color_ = color; // every stroke is drawn in it, the old ones too
    update();
}

void SelfMarkupView::sceneRefresh()
{
    update();
    setCursor(cursorMarkup_);
}

void SelfMarkupView::open(qint32 action, quint32)
{
    if (action == 1) {
        updateColor(StaticMethods::laserNSColor(services_.config->laserColor()));
        QPointer<SelfMarkupView> self(this);
        QTimer::singleShot(kCursorDelayMs, this, [self] {
            if (self)
                self->setCursor(self->cursorMarkup_);
        });
    } else if (action == 2) {
        pathArray_.clear();
        markupPath_.reset();
        update();
    }
}

void SelfMarkupView::close()
{
    pathArray_.clear();
    markupPath_.reset();
    unsetCursor();
}

void SelfMarkupView::mousePressEvent(QMouseEvent* event)
{
    markupPath_ = QPainterPath(event->position());
}

void SelfMarkupView::mouseMoveEvent(QMouseEvent* event)
{
    if (markupPath_)
        markupPath_->lineTo(event->position());
    update();
    setCursor(cursorMarkup_);
}

void SelfMarkupView::mouseReleaseEvent(QMouseEvent*)
{
    if (markupPath_) {
        pathArray_.append(*markupPath_);
        markupPath_.reset();
    }
    update();
}

void SelfMarkupView::keyPressEvent(QKeyEvent* event)
{
    event->accept(); // keys end here; leaving self markup is the application's business
}

void SelfMarkupView::paint(QPainter& painter, const QRect& dirty)
{
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(dirty, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QImage background = services_.screenContent ? services_.screenContent() : QImage();
    if (!background.isNull())
        painter.drawImage(QRectF(rect()), background);

    QColor pen = color_;
    pen.setAlphaF(0.9f);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(pen, kPenWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    for (const QPainterPath& path : pathArray_)
        painter.drawPath(path);
    if (markupPath_)
        painter.drawPath(*markupPath_);
}
