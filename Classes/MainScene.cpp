#include "MainScene.h"

#include "UiManager.h"
#include "addressbook.pb.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/Sprite.h"
#include "engine/services/UserDefault.h"
#include "net/netWork.h"

lw::Scene* MainScene::createScene() {
    lw::Scene* scene = lw::Scene::create();
    MainScene* layer = MainScene::create();
    if (!scene || !layer) return nullptr;
    scene->addChild(layer, 2, TAG_MAIN_LAYER);
    return scene;
}

MainScene* MainScene::create() {
    auto* layer = new MainScene();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

MainScene::MainScene() = default;
MainScene::~MainScene() = default;

bool MainScene::init() {
    if (!lw::Layer::init()) return false;
    lw::Director* director = lw::Director::getInstance();
    const lw::Size visible = director->getVisibleSize();
    const lw::Vec2 origin = director->getVisibleOrigin();
    lw::Sprite* background = lw::Sprite::create("Common/welcomeBg.jpg");
    background->setPosition(origin.x + visible.width / 2, origin.y + visible.height / 2);
    addChild(background, 1);
    return true;
}

void MainScene::update(float) {
    // The account road's one-shot step (role reply -> account data request) is built with the
    // login road; until then an armed step has nothing to ask for.
}

void MainScene::initData() {
    dataInited_ = true;
}

void MainScene::playAnimAgain() {}

void MainScene::MainSceneDestroy() {}

void MainScene::InitIsOver(bool v) {
    armed_ = v;
    scheduleUpdate();
}

void MainScene::SendLogin() {
    UiManager* ui = UiManager::getInstance();
    ui->ServerVision(0);
    const std::string saved = lw::UserDefault::getInstance()->getStringForKey("UserId");
    const std::string account = saved.empty() ? std::string("0") : saved;
    tutorial::CG_LOGIN request;
    request.set_account(account);
    unsigned char buffer[256];
    const int size = static_cast<int>(request.ByteSizeLong());
    if (size > static_cast<int>(sizeof buffer) || !request.SerializeToArray(buffer, size)) return;
    netWork::getInstance()->createMsgAndSend(size, 257, buffer);
}
