#include "scenes/overlaymirror.h"

#include <QChildEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

OverlayMirror::OverlayMirror(QWidget* window, PictureFactory factory)
    : QObject(window), window_(window), factory_(std::move(factory))
{
    watch(window);
    if (window->isVisible())
        shown();
}

OverlayMirror::~OverlayMirror() = default;

void OverlayMirror::watch(QObject* object)
{
    object->installEventFilter(this);
    for (QObject* child : object->children())
        if (child->isWidgetType())
            watch(child);
}

bool OverlayMirror::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType())
            watch(child);
        break;
    }
    case QEvent::Show:
        if (watched == window_)
            shown();
        break;
    case QEvent::Hide:
        if (watched == window_ && picture_)
            picture_->withdraw();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        if (watched == window_ && picture_) {
            damage_ += window_->rect();
            paintPicture();
        }
        break;
    case QEvent::Paint:
        if (!picture_ || rendering_)
            break;
        {
            // Painted into the picture instead; the window keeps the clear
            // background the toolkit gave it.
            auto* widget = static_cast<QWidget*>(watched);
            const QRegion region = static_cast<QPaintEvent*>(event)->region();
            damage_ += widget == window_ ? region : region.translated(widget->mapTo(window_, QPoint()));
            if (!paintQueued_) {
                paintQueued_ = true;
                QMetaObject::invokeMethod(this, &OverlayMirror::paintPicture, Qt::QueuedConnection);
            }
        }
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void OverlayMirror::shown()
{
    if (failed_ || !window_)
        return;
    if (!picture_) {
        picture_ = factory_ ? factory_(window_->windowHandle()) : nullptr;
        if (!picture_) {
            failed_ = true;
            return;
        }
    }
    damage_ += window_->rect();
    window_->update(); // clears what the window may have drawn itself
    paintPicture();
}

void OverlayMirror::paintPicture()
{
    paintQueued_ = false;
    if (!picture_ || !window_ || !window_->isVisible() || damage_.isEmpty())
        return;
    QImage& canvas = picture_->canvas();
    const QRegion damage = damage_ & window_->rect();
    damage_ = QRegion();
    {
        QPainter painter(&canvas);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& rect : damage)
            painter.fillRect(rect, Qt::transparent);
    }
    rendering_ = true;
    window_->render(&canvas, damage.boundingRect().topLeft(), damage, QWidget::DrawChildren);
    rendering_ = false;
    if (!picture_->present(damage))
        giveUp();
}

void OverlayMirror::giveUp()
{
    // The window draws itself from now on, below the panels but seen.
    picture_.reset();
    failed_ = true;
    if (window_)
        window_->update();
}
