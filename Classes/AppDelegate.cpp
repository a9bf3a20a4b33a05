/*
 * Connects the game to the engine's life cycle. Launch attaches a view to the director, sets frame
 * rate and design size, and opens the loading scene, after adding the resource folder so that the
 * scene can find files there. Entering the background stops the director's animation; returning
 * restarts it.
 */
#include "AppDelegate.h"

#include "UiManager.h"
#include "engine/core/Director.h"
#include "engine/core/GLView.h"
#include "engine/services/FileUtils.h"

GameApp::~GameApp() = default;

void GameApp::initGLContextAttrs() {
    lw::GLContextAttrs attrs;
    attrs.redBits = 8;
    attrs.greenBits = 8;
    attrs.blueBits = 8;
    attrs.alphaBits = 8;
    attrs.depthBits = 24;
    attrs.stencilBits = 8;
    lw::GLView::setGLContextAttrs(attrs);
}

bool GameApp::applicationDidFinishLaunching() {
    lw::Director* director = lw::Director::getInstance();
    lw::GLView* view = director->getOpenGLView();
    // A view the director already holds is kept and configured like a new one.
    if (!view) {
        view = lw::GLView::create(kViewName);
        director->setOpenGLView(view);
    }
    director->setDisplayStats(false);
    director->setAnimationInterval(kFrameInterval);
    view->setDesignResolutionSize(kDesignWidth, kDesignHeight, lw::ResolutionPolicy::NO_BORDER);
    lw::FileUtils::getInstance()->addSearchPath(kResourceSearchPath);
    UiManager::getInstance()->OpenScence(SCENE_LOADING, -1, false);
    return true;
}

void GameApp::applicationDidEnterBackground() {
    lw::Director::getInstance()->stopAnimation();
}

void GameApp::applicationWillEnterForeground() {
    lw::Director::getInstance()->startAnimation();
}
