/*
 * Keeps one SceneWindowController per screen and repeats each overlay operation on all of them
 * through fanOut, in the order they were built. init watches screens being added, removed or
 * resized. Each such signal restarts one zero-delay single-shot timer, so the several signals of
 * one change end in a single updateScreen. updateScreen destroys every controller and builds a
 * fresh set from the current screen list, then emits screensChanged. The controllers are owned
 * through sceneWindows_ and deleted by the destructor.
 */
#include "scenes/virtualscene.h"

#include "diag/logwrite.h"
#include "platform/windowstack.h"
#include "scenes/scenewindow.h"
#include "scenes/scenewindowcontroller.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

VirtualScene::VirtualScene(SceneServices services, QObject* parent) : QObject(parent), services_(std::move(services))
{
    // Single shot with no delay: the rebuild runs once the event loop is back, after every signal
    // of the same change has restarted the timer.
    rebuild_.setSingleShot(true);
    rebuild_.setInterval(0);
    connect(&rebuild_, &QTimer::timeout, this, &VirtualScene::updateScreen);
}

VirtualScene::~VirtualScene() { qDeleteAll(sceneWindows_); }

void VirtualScene::init()
{
    // A new screen gets its geometry watch before the rebuild, so that its later resizes also
    // rebuild.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        rebuild_.start();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] { rebuild_.start(); });
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    build();
    hide();
    // Only logged: the overlays are still built and hidden.
    if (!platform::hasCompositingManager())
        logWrite("未检测到合成管理器，叠加层无法透明显示");
}

void VirtualScene::watchScreen(QScreen* screen)
{
    // UniqueConnection stops a screen that is watched twice, by init and by screenAdded, from
    // restarting the timer through two connections.
    connect(screen, &QScreen::geometryChanged, &rebuild_, qOverload<>(&QTimer::start), Qt::UniqueConnection);
}

void VirtualScene::build()
{
    for (QScreen* screen : QGuiApplication::screens()) {
        auto* controller = new SceneWindowController(services_);
        controller->updateScreen(screen);
        sceneWindows_.append(controller);
    }
}

void VirtualScene::updateScreen()
{
    // The windows are closed before deletion, and the list is emptied so that build appends to an
    // empty list.
    for (SceneWindowController* controller : std::as_const(sceneWindows_))
        controller->close();
    qDeleteAll(sceneWindows_);
    sceneWindows_.clear();
    build();
    emit screensChanged();
}

void VirtualScene::hide() { fanOut(&SceneWindowController::hide); }
void VirtualScene::bringToFront() { fanOut(&SceneWindowController::bringToFront); }
void VirtualScene::sceneOpen(qint64 scene, quint32 topApp, QPointF spot)
{
    fanOut(&SceneWindowController::sceneOpen, scene, topApp, spot);
}
void VirtualScene::moveSpot(QPointF spot) { fanOut(&SceneWindowController::moveSpot, spot); }
void VirtualScene::sceneClose() { fanOut(&SceneWindowController::sceneClose); }
void VirtualScene::sceneRefresh() { fanOut(&SceneWindowController::sceneRefresh); }
void VirtualScene::updateScale(qint64 level) { fanOut(&SceneWindowController::updateScale, level); }
void VirtualScene::updateGray(qint64 level) { fanOut(&SceneWindowController::updateGray, level); }
void VirtualScene::updateMagnification(qint64 factor) { fanOut(&SceneWindowController::updateMagnification, factor); }
void VirtualScene::updateCursor(bool show) { fanOut(&SceneWindowController::updateCursor, show); }
void VirtualScene::updateColor(const QColor& color) { fanOut(&SceneWindowController::updateColor, color); }
void VirtualScene::blackScreen(bool on, bool timer, bool immediately) { fanOut(&SceneWindowController::blackScreen, on, timer, immediately); }
void VirtualScene::updateQrCode(bool immediately) { fanOut(&SceneWindowController::updateQrCode, immediately); }

void VirtualScene::topmostCheck()
{
    // One look at the stacking order for all screens.
    QList<const QWindow*> ours;
    for (SceneWindowController* c : std::as_const(sceneWindows_))
        ours.append(c->window()->windowHandle());
    // The answer is read by index: entry i belongs to sceneWindows_[i], and value() yields 0 for
    // any entry the list lacks.
    const QList<int> above = platform::windowsAbove(ours);
    for (qsizetype i = 0; i < sceneWindows_.size(); ++i)
        sceneWindows_[i]->topmostCheck(above.value(i));
}

void VirtualScene::selfMarkupOpen() { fanOut(&SceneWindowController::selfMarkupOpen); }
void VirtualScene::selfMarkupErase() { fanOut(&SceneWindowController::selfMarkupErase); }
void VirtualScene::selfMarkupClose() { fanOut(&SceneWindowController::selfMarkupClose); }
