// Frame cost of the engine core: a frame of 2,000 nodes each running an action, and one touch
// dispatched through 500 listeners.

#include <benchmark/benchmark.h>

#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scene.h"

using namespace lw;

// Times one mainLoop step per iteration. The Director singleton is destroyed before and after, so
// nodes left by another benchmark in this process don't add to the frame.
static void BM_FrameOf2000NodesWithActions(benchmark::State& state) {
    Director::destroyInstance();
    Director* d = Director::getInstance();
    Scene* scene = Scene::create();
    d->runWithScene(scene);
    for (int i = 0; i < 2000; ++i) {
        Node* n = Node::create();
        // The z-orders cycle through 0 to 6, so the order of adding is not the z-order: node 7
        // gets 0 again after node 6 got 6.
        scene->addChild(n, i % 7);
        // The action has to repeat forever: one pass lasts 0.5 + 0.5 = 1 s, about 60 steps, and
        // later iterations would otherwise time idle nodes.
        n->runAction(RepeatForever::create(
            Sequence::create(MoveBy::create(0.5f, Vec2(10.f, 0.f)), RotateBy::create(0.5f, 90.f))));
    }
    // One frame runs untimed, keeping first-frame work out of the measurement.
    d->mainLoop(1.f / 60.f);
    for (auto _ : state) d->mainLoop(1.f / 60.f);
    state.SetItemsProcessed(state.iterations() * 2000);
    Director::destroyInstance();
}
BENCHMARK(BM_FrameOf2000NodesWithActions);

static void BM_TouchThrough500Listeners(benchmark::State& state) {
    Director::destroyInstance();
    Director* d = Director::getInstance();
    Scene* scene = Scene::create();
    d->runWithScene(scene);
    EventDispatcher* ed = d->getEventDispatcher();
    // The listeners hold this local by reference, so no touch may reach them after the function
    // returns.
    int served = 0;
    for (int i = 0; i < 500; ++i) {
        Node* page = Node::create();
        scene->addChild(page, i % 5);
        // Even indices give 250 all-at-once listeners and odd ones 250 one-by-one listeners.
        if (i % 2 == 0) {
            auto* l = EventListenerTouchAllAtOnce::create();
            l->onTouchesBegan = [&served](const std::vector<Touch*>&, Event*) { ++served; };
            l->onTouchesEnded = [&served](const std::vector<Touch*>&, Event*) { ++served; };
            ed->addEventListenerWithSceneGraphPriority(l, page);
        } else {
            auto* l = EventListenerTouchOneByOne::create();
            l->onTouchBegan = [&served](Touch*, Event*) {
                ++served;
                // Returning true claims the touch, which is what lets onTouchEnded follow.
                return true;
            };
            l->onTouchEnded = [&served](Touch*, Event*) { ++served; };
            ed->addEventListenerWithSceneGraphPriority(l, page);
        }
    }
    d->mainLoop(1.f / 60.f);
    for (auto _ : state) {
        ed->dispatchTouch(EventTouch::EventCode::BEGAN, 0, Vec2(100.f, 100.f));
        // Ending the same touch id leaves no touch held for the next iteration.
        ed->dispatchTouch(EventTouch::EventCode::ENDED, 0, Vec2(100.f, 100.f));
    }
    benchmark::DoNotOptimize(served);
    state.SetLabel("began+ended per iteration");
    Director::destroyInstance();
}
BENCHMARK(BM_TouchThrough500Listeners);

BENCHMARK_MAIN();
