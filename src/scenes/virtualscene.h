#pragma once

#include "scenes/sceneservices.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QTimer>

class SceneWindowController;

// The one entry point of the overlays: one overlay window per screen, in the
// order of the screen list, and every operation repeated on each of them.
// A change of the screens rebuilds the windows, hidden.
class VirtualScene final : public QObject {
    Q_OBJECT

public:
    explicit VirtualScene(SceneServices services, QObject* parent = nullptr);
    ~VirtualScene() override;

    void init();
    void updateScreen();
    const QList<SceneWindowController*>& sceneWindows() const { return sceneWindows_; }
    const SceneServices& services() const { return services_; }

    void hide();
    void bringToFront();
    // The spot is where the remote points, in global logical coordinates.
    void sceneOpen(qint64 scene, quint32 topApp, QPointF spot);
    void sceneClose();
    // The remote moved its spot: the open scene follows.
    void moveSpot(QPointF spot);
    void sceneRefresh();
    void updateScale(qint64 level);
    void updateGray(qint64 level);
    void updateMagnification(qint64 factor);
    void updateCursor(bool show);
    void updateColor(const QColor& color);
    void blackScreen(bool on, bool timer, bool immediately);
    void updateQrCode(bool immediately);
    void topmostCheck();
    void selfMarkupOpen();
    void selfMarkupErase();
    void selfMarkupClose();

signals:
    // The windows were rebuilt for a new screen layout.
    void screensChanged();

private:
    // Repeats one operation on every screen's overlay, in screen order.
    template <class... Params, class... Args>
    void fanOut(void (SceneWindowController::*operation)(Params...), const Args&... args)
    {
        for (SceneWindowController* controller : std::as_const(sceneWindows_))
            (controller->*operation)(args...);
    }

    void build();
    void watchScreen(class QScreen* screen);

    SceneServices services_;
    QList<SceneWindowController*> sceneWindows_;
    QTimer rebuild_; // coalesces the several signals of one change
};
