#pragma once
// Shared helpers of the engine tests: a fresh director per test and a recording renderer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Director.h"
#include "engine/core/Node.h"
#include "engine/core/Ref.h"
#include "engine/core/Scene.h"

namespace lw {

// The core only forwards Renderer&; the tests supply a recorder in its place.
class Renderer {
public:
    struct Drawn {
        std::string name;
        uint8_t opacity;
        AffineTransform world;
    };
    std::vector<Drawn> drawn;
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        for (const auto& d : drawn) v.push_back(d.name);
        return v;
    }
};

}  // namespace lw

namespace lwtest {

constexpr float kDt = 1.f / 60.f;

// A node that records its draw calls under its name.
class Probe : public lw::Node {
public:
    static Probe* make(const std::string& name) {
        auto* p = new Probe();
        p->setName(name);
        p->autorelease();
        return p;
    }
    void draw(lw::Renderer& r, const lw::AffineTransform& world, uint8_t opacity) override {
        r.drawn.push_back({getName(), opacity, world});
    }
    void update(float dt) override {
        if (onUpdate) onUpdate(dt);
    }
    std::function<void(float)> onUpdate;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        lw::Director::destroyInstance();
        director = lw::Director::getInstance();
    }
    void TearDown() override {
        lw::Director::destroyInstance();
        lw::AutoreleasePool::getInstance().clear();
    }
    void frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) director->mainLoop(dt);
    }
    // A scene made running, with the pool drained so only the tree holds references.
    lw::Scene* runScene() {
        lw::Scene* s = lw::Scene::create();
        director->runWithScene(s);
        return s;
    }
    lw::Director* director = nullptr;
};

}  // namespace lwtest
