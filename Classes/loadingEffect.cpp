/*
 * A full-screen layer stamps the game clock when it is set up and compares that stamp with the
 * same clock on every update. init wires everything: a mask with opacity 0, a picture hidden until
 * a delayed action reveals it, a touch listener and the per-frame update. After the time-out,
 * update disconnects first and then asks UiManager for the tip.
 */
#include "loadingEffect.h"

#include "UiManager.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/render/Sprite.h"
#include "net/SyncTimer.h"
#include "net/netWork.h"

loadingEffect* loadingEffect::create() {
    auto* layer = new loadingEffect();
    if (!layer->init()) {
        // Plain delete works here because autorelease has not been called yet.
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

loadingEffect::~loadingEffect() = default;

bool loadingEffect::init() {
    if (!lw::Layer::init()) return false;
    startTime_ = QRTV::syncTimer.seconds();

    const lw::Size win = lw::Director::getInstance()->getWinSize();
    lw::Sprite* mask = lw::Sprite::create("Common/grayMask.png");
    mask->setPosition(win.width / 2, win.height / 2);
    mask->setOpacity(0);
    addChild(mask, 1);

    lw::Sprite* picture = lw::Sprite::createWithSpriteFrameName("Common/huan_cun.png");
    picture->setPosition(win.width / 2, win.height / 2);
    picture->setVisible(false);
    addChild(picture, 2);

    // The delay keeps short waits free of the picture: a layer removed after 0.4 s never shows it.
    // Once visible, it makes one full turn per second.
    runAction(lw::Sequence::create(
        lw::DelayTime::create(kPictureDelay), lw::CallFunc::create([picture]() {
            picture->setVisible(true);
            picture->runAction(lw::RepeatForever::create(lw::RotateBy::create(1.0f, 360.f)));
        })));

    auto* listener = lw::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](lw::Touch* t, lw::Event* e) { return onTouchBegan(t, e); };
    lw::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
        listener, this);

    scheduleUpdate();
    return true;
}

bool loadingEffect::onTouchBegan(lw::Touch*, lw::Event*) {
    return true;
}

void loadingEffect::update(float) {
    // Strictly greater: with a stamp of 12.0, nothing happens at 17.0 exactly.
    if (QRTV::syncTimer.seconds() - startTime_ > kTimeout) {
        netWork::getInstance()->disconnect();
        UiManager* ui = UiManager::getInstance();
        ui->ShowTip(ui->GetCurentScence(), TIP_NET_ERROR, -1, "", false);
    }
}
