#pragma once
// The engine singletons and game layers that the game's classes look up.
#include "GamePlay.h"
#include "UiManager.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/services/UserDefault.h"

inline lw::UserDefault* settings() {
    return lw::UserDefault::getInstance();
}

inline lw::Size visibleSize() {
    return lw::Director::getInstance()->getVisibleSize();
}

inline lw::Vec2 visibleOrigin() {
    return lw::Director::getInstance()->getVisibleOrigin();
}

/// The play layer on the retained play scene, or null before the scene exists.
inline GamePlay* playLayer() {
    lw::Scene* scene = UiManager::getInstance()->GamePlayScene();
    return scene ? dynamic_cast<GamePlay*>(scene->getChildByTag(TAG_GAMEPLAY_LAYER)) : nullptr;
}
