/*
 * The root view of one overlay window: it creates the five effect views as its children and keeps
 * which scene is open (1 spotlight, 2 magnifier, 3 laser) and whether black screen or self markup
 * is on. Settings go only to the views that take them, some to hidden views too. sceneRefresh
 * serves one view in priority order: black screen, then self markup, then the open scene's view.
 * The spot is always passed before a view opens or refreshes, since those views draw where it is.
 */
#include "scenes/sceneviewcontroller.h"

#include "scenes/blackscreenview.h"
#include "scenes/laserview.h"
#include "scenes/magnifierview.h"
#include "scenes/selfmarkupview.h"
#include "scenes/spotlightview.h"

#include <QScreen>

SceneViewController::SceneViewController(const SceneServices& services, QWidget* parent)
    : QWidget(parent),
      spotlightView_(new SpotlightView(services, this)),
      magnifierView_(new MagnifierView(services, this)),
      laserView_(new LaserView(services, this)),
      blackScreenView_(new BlackScreenView(services, this)),
      selfMarkupView_(new SelfMarkupView(services, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    // Starts with every view reset and hidden.
    reset();
}

void SceneViewController::reset()
{
    blackScreenEnabled_ = selfMarkupEnabled_ = false;
    scene_ = 0;
    // Each view reads its settings again and is hidden, so nothing shows until an open call.
    for (SceneEffectView* view : std::initializer_list<SceneEffectView*>{
             spotlightView_, magnifierView_, laserView_, blackScreenView_, selfMarkupView_}) {
        view->reset();
        view->hide();
    }
}

SceneEffectView* SceneViewController::sceneView(qint64 scene) const
{
    // Callers check for null: scene 0 or any other number has no view.
    switch (scene) {
    case 1: return spotlightView_;
    case 2: return magnifierView_;
    case 3: return laserView_;
    default: return nullptr;
    }
}

void SceneViewController::updateScale(qint64 level)
{
    // Only the open scene's view takes the size level; with scene 0 the call does nothing.
    if (SceneEffectView* view = sceneView(scene_))
        view->updateScale(level);
}

void SceneViewController::updateGray(qint64 level)
{
    // The three scene views take the level whether shown or hidden.
    spotlightView_->updateGray(level);
    magnifierView_->updateGray(level);
    laserView_->updateGray(level);
}

void SceneViewController::updateMagnification(qint64 factor) { magnifierView_->updateMagnification(factor); }

void SceneViewController::updateCursor(bool show)
{
    spotlightView_->updateCursor(show);
    magnifierView_->updateCursor(show);
    laserView_->updateCursor(show);
}

void SceneViewController::updateColor(const QColor& color)
{
    // The laser and self markup share one colour.
    laserView_->updateColor(color);
    selfMarkupView_->updateColor(color);
}

void SceneViewController::updateScreen(QScreen* screen)
{
    // The controller fills its window from the origin; a null screen gives it an empty size.
    setGeometry(QRect(QPoint(0, 0), screen ? screen->size() : QSize()));
    for (SceneEffectView* view : std::initializer_list<SceneEffectView*>{
             spotlightView_, magnifierView_, laserView_, blackScreenView_, selfMarkupView_})
        view->updateScreen(screen);
}

void SceneViewController::sceneRefresh()
{
    // Example: with black screen on and scene 1 open, only the black screen view refreshes.
    if (blackScreenEnabled_)
        blackScreenView_->sceneRefresh();
    else if (selfMarkupEnabled_)
        selfMarkupView_->sceneRefresh();
    else if (SceneEffectView* view = sceneView(scene_))
        view->sceneRefresh();
}

void SceneViewController::setSpot(QPointF spot)
{
    // Only the three scene views follow the spot; black screen and self markup ignore it.
    for (SceneEffectView* view : std::initializer_list<SceneEffectView*>{spotlightView_, magnifierView_, laserView_})
        view->setSpot(spot);
}

void SceneViewController::moveSpot(QPointF spot)
{
    // The spot is stored before the refresh so the view draws at the new point.
    setSpot(spot);
    sceneRefresh();
}

void SceneViewController::sceneOpen(qint64 scene, QPointF spot)
{
    // Set first because a view's sceneOpen reads the spot, as the spotlight's circle does.
    setSpot(spot);
    blackScreenView_->hide();
    selfMarkupView_->hide();
    SceneEffectView* shown = sceneView(scene);
    // The other scene views are hidden; for scene 4 all three are hidden, nothing opens, and
    // scene_ still becomes 4.
    for (qint64 n : {1, 2, 3}) {
        if (sceneView(n) != shown)
            sceneView(n)->hide();
    }
    if (shown) {
        shown->show();
        shown->sceneOpen(scene);
    }
    scene_ = scene;
}

void SceneViewController::sceneClose()
{
    // scene_ and both flags keep their values here, so scene() still reports the last scene.
    spotlightView_->sceneClose();
    magnifierView_->sceneClose();
    laserView_->sceneClose();
    for (QWidget* view : std::initializer_list<QWidget*>{spotlightView_, magnifierView_, laserView_,
                                                         blackScreenView_, selfMarkupView_})
        view->hide();
}

void SceneViewController::blackScreen(bool on, bool timer, bool immediately)
{
    // Shown before its own call so that call already acts on a visible view.
    blackScreenView_->setVisible(on);
    // The flag routes sceneRefresh to the black screen ahead of everything else.
    blackScreenEnabled_ = on;
    blackScreenView_->blackScreen(on, timer, immediately);
}

void SceneViewController::updateQrCode(bool immediately) { blackScreenView_->updateQrCode(immediately); }

void SceneViewController::selfMarkupOpen()
{
    selfMarkupEnabled_ = true;
    selfMarkupView_->show();
    selfMarkupView_->open();
}

void SceneViewController::selfMarkupErase()
{
    // Erase also shows the view and sets the flag, so it works without a prior open.
    selfMarkupEnabled_ = true;
    selfMarkupView_->show();
    selfMarkupView_->erase();
}

void SceneViewController::selfMarkupClose()
{
    // close clears the strokes and the cursor after the view is hidden.
    selfMarkupEnabled_ = false;
    selfMarkupView_->hide();
    selfMarkupView_->close();
}
