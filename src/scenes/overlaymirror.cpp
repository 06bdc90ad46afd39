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
        if (watched == window_ && picture_ && window_->isVisible())
            changed(window_->rect());
        break;
    case QEvent::Paint:
        // A widget that is a window of its own, or has moved to another
        // window, paints itself.
        if (!picture_ || rendering_ || static_cast<QWidget*>(watched)->window() != window_)
            break;
        {
            // Painted into the picture instead, when it asks; the window
            // keeps the clear background the toolkit gave it.
            auto* widget = static_cast<QWidget*>(watched);
            const QRegion region = static_cast<QPaintEvent*>(event)->region();
            changed(widget == window_ ? region : region.translated(widget->mapTo(window_, QPoint())));
        }
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void OverlayMirror::shown()
{
    if (noPicture_ || !window_)
        return;
    if (!picture_) {
        auto painter = [this](QImage& target, const QRegion& region) { paint(target, region); };
        picture_ = factory_ ? factory_(window_->windowHandle(), painter) : nullptr;
        if (!picture_) {
            noPicture_ = true;
            return;
        }
    }
    window_->update(); // clears what the window may have drawn itself
    changed(window_->rect());
}

bool OverlayMirror::present(QWidget* widget, const QRegion& region)
{
    QWidget* window = widget ? widget->window() : nullptr;
    if (!window || !window->isVisible())
        return false;
    auto* mirror = window->findChild<OverlayMirror*>(QString(), Qt::FindDirectChildrenOnly);
    if (!mirror || !mirror->picture_ || mirror->rendering_)
        return false;
    if (!widget->isVisible())
        return true; // nothing of it shows, as the toolkit would find
    mirror->changed(widget == window ? region : region.translated(widget->mapTo(window, QPoint())));
    return true;
}

void OverlayMirror::changed(const QRegion& region)
{
    if (!picture_->update(region))
        QMetaObject::invokeMethod(this, &OverlayMirror::giveUp, Qt::QueuedConnection);
}

void OverlayMirror::paint(QImage& target, const QRegion& region)
{
    if (!window_ || !window_->isVisible())
        return;
    const QRegion area = region & window_->rect();
    if (area.isEmpty())
        return;
    {
        QPainter painter(&target);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& rect : area)
            painter.fillRect(rect, Qt::transparent);
    }
    rendering_ = true;
    window_->render(&target, area.boundingRect().topLeft(), area, QWidget::DrawChildren);
    rendering_ = false;
}

void OverlayMirror::giveUp()
{
    if (!picture_)
        return;
    // The window draws itself, below the panels but seen; the next time it
    // shows, a picture is tried again.
    picture_.reset();
    if (window_)
        window_->update();
}
