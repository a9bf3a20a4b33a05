/*
 * Sets up scenes and layers the same way: the constructor moves the anchor to the bottom left, and
 * init takes the director's window size as the content size.
 */
#include "engine/core/Scene.h"

#include "engine/core/Director.h"
#include "engine/core/Layer.h"

namespace lw {

Scene::Scene() {
    setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
}

bool Scene::init() {
    // Read once, at init; nothing here follows a later change of the window size.
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

Layer::Layer() {
    setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
}

bool Layer::init() {
    setContentSize(Director::getInstance()->getWinSize());
    return true;
}

bool Layer::onTouchBegan(Touch*, Event*) {
    return true;
}
void Layer::onTouchMoved(Touch*, Event*) {}
void Layer::onTouchEnded(Touch*, Event*) {}
void Layer::onTouchCancelled(Touch*, Event*) {}
void Layer::onTouchesBegan(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesMoved(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesEnded(const std::vector<Touch*>&, Event*) {}
void Layer::onTouchesCancelled(const std::vector<Touch*>&, Event*) {}

}  // namespace lw
