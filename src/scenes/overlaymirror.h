#pragma once

#include "platform/overlaypicture.h"

#include <QObject>
#include <QPointer>
#include <QRegion>

#include <functional>
#include <memory>

class QWidget;
class QWindow;

// Shows an overlay window through a picture on the window system's topmost
// layer, where there is one: what the window's widgets would paint goes to
// the picture instead, and the window itself stays clear, keeping the
// pointer. Where no picture can be had, or it fails, the window draws
// itself as before.
class OverlayMirror final : public QObject {
    Q_OBJECT

public:
    using PictureFactory =
        std::function<std::unique_ptr<platform::OverlayPicture>(QWindow*, platform::OverlayPicture::Painter)>;

    OverlayMirror(QWidget* window, PictureFactory factory);
    ~OverlayMirror() override;

    bool mirroring() const { return picture_ != nullptr; }

    // What a widget of a mirrored window has changed goes straight to the
    // picture, and the window, which stays clear, is not painted and sent to
    // the display again for it: at every motion report that would cost the
    // toolkit's whole repaint and the display's copy. False when the widget's
    // window shows itself: the widget is to be updated as usual.
    static bool present(QWidget* widget, const QRegion& region);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* object);
    void shown();
    void changed(const QRegion& region);
    void paint(QImage& target, const QRegion& region);
    void giveUp();

    QPointer<QWidget> window_;
    PictureFactory factory_;
    std::unique_ptr<platform::OverlayPicture> picture_;
    bool noPicture_ = false; // the window system has no such layer
    bool rendering_ = false;
};
