#include "PickScnene.h"

#include "UiManager.h"
#include "engine/core/Scene.h"

lw::Scene* PickScnene::createScene() {
    lw::Scene* scene = lw::Scene::create();
    PickScnene* layer = PickScnene::create();
    if (!scene || !layer) return nullptr;
    scene->addChild(layer, 2, TAG_PICK_LAYER);
    return scene;
}

PickScnene* PickScnene::create() {
    auto* layer = new PickScnene();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

PickScnene::PickScnene() = default;
PickScnene::~PickScnene() = default;

bool PickScnene::init() {
    return lw::Layer::init();
}

void PickScnene::reInit() {
    ++reInitCount_;
}

void PickScnene::destroy() {}
