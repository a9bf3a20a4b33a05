/*
 * Builds the shared parts of a popup as free functions that keep no state of their own. A caller
 * adds the mask, then the panel, which waits above the view, fills it and lets SlideIn() bring it
 * down. The z orders stack the parts within one parent: mask 2, panel 3, money box 6. Positions
 * use the visible origin as well as the size, so they hold when the visible area does not start at
 * 0.
 */
#include "PopupFrame.h"

#include <algorithm>
#include <vector>

#include "engine/core/ActionEase.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Layer.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"

namespace popup_frame {

lw::Vec2 VisibleCentre() {
    lw::Director* director = lw::Director::getInstance();
    const lw::Size v = director->getVisibleSize();
    const lw::Vec2 o = director->getVisibleOrigin();
    return lw::Vec2(v.width / 2 + o.x, v.height / 2 + o.y);
}

// On a visible 1080 by 1920 the ratios are 1.241 and 1.343, so the width decides and a full-size
// panel fits both ways.
float PanelScale() {
    const lw::Size v = lw::Director::getInstance()->getVisibleSize();
    return std::min(v.width / kDesignWidth, v.height / kDesignHeight);
}

lw::Sprite* AddGrayMask(lw::Node* parent) {
    lw::Sprite* mask = lw::Sprite::create("Common/grayMask.png");
    if (!mask) return nullptr;
    mask->setPosition(VisibleCentre());
    parent->addChild(mask, 2);
    return mask;
}

lw::Sprite* AddPanelAbove(lw::Node* parent, const char* file) {
    lw::Sprite* panel = lw::Sprite::create(file);
    if (!panel) return nullptr;
    lw::Director* director = lw::Director::getInstance();
    const lw::Size v = director->getVisibleSize();
    const lw::Vec2 o = director->getVisibleOrigin();
    panel->setScale(PanelScale());
    // In a view 1430 high with origin 0 this is y 2145, so a panel 1430 high at scale 1 rests just
    // on the top edge.
    panel->setPosition(v.width / 2 + o.x, 1.5f * v.height + o.y);
    parent->addChild(panel, 3);
    return panel;
}

void SlideIn(lw::Node* panel) {
    panel->runAction(lw::EaseBackOut::create(lw::MoveTo::create(kSlideTime, VisibleCentre())));
}

void MakeModal(lw::Layer* layer) {
    layer->setTouchEnabled(true);
    auto* listener = lw::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    // Only a true result claims the touch, so the layer's onTouchBegan must return true for the
    // swallowing to work.
    listener->onTouchBegan = [layer](lw::Touch* t, lw::Event* e) {
        return layer->onTouchBegan(t, e);
    };
    lw::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
        listener, layer);
}

lw::Vec2 FromTopRight(const lw::Size& size, float fx, float fy) {
    lw::Director* director = lw::Director::getInstance();
    const lw::Size v = director->getVisibleSize();
    const lw::Vec2 o = director->getVisibleOrigin();
    return lw::Vec2(v.width - fx * size.width + o.x, v.height - fy * size.height + o.y);
}

MoneyBox AddMoneyBox(lw::Node* parent, const char* font, const std::string& money) {
    MoneyBox m;
    m.box = lw::Sprite::createWithSpriteFrameName("GamePlay/gold_box.png");
    if (!m.box) return m;
    const lw::Size g = m.box->getContentSize();
    // With 0.55 a box 200 wide has its centre 110 from the right edge, which leaves a gap of 10.
    m.box->setPosition(FromTopRight(g, 0.55f, 0.65f));
    m.box->setVisible(true);
    parent->addChild(m.box, 6);

    m.label = lw::Label::createWithTTF("0", font, 30);
    if (m.label) {
        m.label->setString(money);
        m.label->setAnchorPoint(lw::Vec2(0.5f, 0.5f));
        m.label->setPosition(g.width / 2, g.height / 2);
        m.box->addChild(m.label);
    }
    m.coinTarget = FromTopRight(g, 0.85f, 0.5f);
    m.amountTarget = FromTopRight(g, 0.55f, 0.5f);
    return m;
}

// The six steps take 1.41 seconds together, so `then` runs once the node has shrunk to nothing.
lw::Action* CoinFlight(const lw::Vec2& target, lw::FiniteTimeAction* then) {
    std::vector<lw::FiniteTimeAction*> moves = {
        lw::ScaleTo::create(0.1f, 2.f),
        lw::ScaleTo::create(0.1f, 1.5f),
        lw::EaseSineIn::create(lw::MoveTo::create(1.f, target)),
        lw::ScaleTo::create(0.1f, 2.f),
        lw::ScaleTo::create(0.1f, 1.5f),
        lw::ScaleTo::create(0.01f, 0.f)};
    if (then) moves.push_back(then);
    return lw::Sequence::createWithVector(moves);
}

}  // namespace popup_frame
