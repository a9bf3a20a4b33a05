// The kept draw order and the dispatcher's cached served order: they follow every change of
// the scene graph exactly, and a frame or a touch-moved event on an unchanged scene allocates
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "engine/core/EventDispatcher.h"
#include "tests/support/AllocCount.h"
#include "tests/support/CaseName.h"

using namespace lw;
using lwtest::EngineTest;
using Code = EventTouch::EventCode;

namespace {

// The draw order as a fresh sort of the children would give it.
std::vector<Node*> sortedAfresh(const Node* n) {
    // Sorts a copy, so the node's own child list is left as it was.
    std::vector<Node*> v = n->getChildren();
    // Equal z falls back to the order of arrival, which makes the result independent of how the
    // child list happens to be arranged.
    std::stable_sort(v.begin(), v.end(), [](const Node* a, const Node* b) {
        if (a->getLocalZOrder() != b->getLocalZOrder())
            return a->getLocalZOrder() < b->getLocalZOrder();
        return a->getOrderOfArrival() < b->getOrderOfArrival();
    });
    return v;
}

// Fixture that makes the touch-serving order visible. Nodes made by named() carry a listener that
// writes its name into served, and serve() sends one touch and returns what was written. Tests
// compare that list before and after changing the graph.
class OrderCacheTest : public EngineTest {
protected:
    // The base set-up has to run first, since runScene() and the director are used right after it.
    void SetUp() override {
        EngineTest::SetUp();
        scene = runScene();
        ed = director->getEventDispatcher();
    }
    // The listener returns false, so it never claims the touch and the dispatcher goes on to the
    // next one. A listener returning true could end the round early and hide the rest of the
    // order.
    Node* named(Node* parent, const std::string& name, int z) {
        Node* n = Node::create();
        n->setName(name);
        parent->addChild(n, z);
        auto* l = EventListenerTouchOneByOne::create();
        l->onTouchBegan = [this, name](Touch*, Event*) {
            served.push_back(name);
            return false;
        };
        ed->addEventListenerWithSceneGraphPriority(l, n);
        return n;
    }
    // Sends one complete touch. The closing CANCELLED frees touch id 0, so the next call can begin
    // it afresh, and clearing the list first keeps rounds apart.
    std::vector<std::string> serve() {
        served.clear();
        ed->dispatchTouch(Code::BEGAN, 0, Vec2(1.f, 1.f));
        ed->dispatchTouch(Code::CANCELLED, 0, Vec2(1.f, 1.f));
        return served;
    }
    Scene* scene = nullptr;
    EventDispatcher* ed = nullptr;
    std::vector<std::string> served;
};

}  // namespace

// Applies 2000 pseudo-random edits to one parent and compares its kept order with a full sort
// after each. A shortcut in keeping the order up to date that goes wrong only after some mix of
// edits shows up here.
TEST_F(OrderCacheTest, DrawOrderStaysTheSortedOrderThroughAdditionsRemovalsAndZChanges) {
    Node* parent = Node::create();
    scene->addChild(parent);
    std::vector<Node*> pool;
    for (int i = 0; i < 40; ++i) {
        Node* n = Node::create();
        // The pool's own reference keeps a node alive while it has no parent, so a later step can
        // add it again.
        n->retain();
        pool.push_back(n);
    }
    // A fixed start value gives the same edits on each run, so a failing step number can be
    // reproduced. The unsigned arithmetic may wrap, which is well defined.
    unsigned seed = 12345;
    auto next = [&seed](unsigned mod) {
        seed = seed * 1103515245u + 12345u;
        // Uses the upper bits, because the low bits of such a generator repeat after very short
        // cycles.
        return (seed >> 16) % mod;
    };
    for (int step = 0; step < 2000; ++step) {
        Node* n = pool[next(static_cast<unsigned>(pool.size()))];
        // next(7) gives 0 to 6, so z runs from -3 to 3. With 40 nodes on seven levels, ties are
        // frequent and the arrival rule is tested too.
        const int z = static_cast<int>(next(7)) - 3;
        switch (next(3)) {
            case 0:
                if (!n->getParent()) parent->addChild(n, z);
                break;
            case 1:
                // Clean-up is switched on at random, since the order must come out the same either
                // way.
                if (n->getParent()) n->removeFromParentAndCleanup(next(2) == 0);
                break;
            default:
                // Also reaches nodes that have no parent at the moment, where there is no kept
                // order to update.
                n->setLocalZOrder(z);
                break;
        }
        // ASSERT stops at the first mismatch, so the reported step is the edit that broke the
        // order.
        ASSERT_EQ(parent->drawOrder(), sortedAfresh(parent)) << "after step " << step;
    }
    for (Node* n : pool) n->release();
}

TEST_F(OrderCacheTest, VisitDrawsInTheKeptOrderBehindAndInFront) {
    Node* root = Node::create();
    scene->addChild(root);
    // The children are added out of z order, so the expected list can only come from sorting.
    for (const auto& [name, z] : std::vector<std::pair<std::string, int>>{
             {"front", 1}, {"back", -1}, {"mid", 0}, {"front2", 1}, {"back2", -2}}) {
        root->addChild(lwtest::Probe::make(name), z);
    }
    root->getChildByName("back")->setLocalZOrder(-3);  // now behind back2
    Renderer r;
    scene->visit(r, AffineTransform::IDENTITY, 255);
    // The scene and root are plain nodes and leave no name. The z values now read -3, -2, 0, 1, 1,
    // with "front" ahead of "front2" because it arrived first.
    EXPECT_EQ(r.names(), (std::vector<std::string>{"back", "back2", "mid", "front", "front2"}));
}

// Each case changes the graph after the order has been served (and cached) once.
struct OrderChange {
    const char* name;
    // Receives the scene and the nodes a, b and c, which start at z 0, 1 and 2.
    std::function<void(Scene*, Node* a, Node* b, Node* c)> change;
    std::vector<std::string> expected;
};

class OrderChangeTest : public OrderCacheTest, public ::testing::WithParamInterface<OrderChange> {};

TEST_P(OrderChangeTest, ServedOrderFollowsAChangeMadeAfterAnEvent) {
    Node* a = named(scene, "a", 0);
    Node* b = named(scene, "b", 1);
    Node* c = named(scene, "c", 2);
    // This first round fills the cache. Without it the round after the change would work out the
    // order from scratch, and a stale cache would go unnoticed.
    ASSERT_EQ(serve(), (std::vector<std::string>{"c", "b", "a"}));
    GetParam().change(scene, a, b, c);
    EXPECT_EQ(serve(), GetParam().expected);
}

// Expected lists run from the topmost node down, the reverse of drawing. For instance, b moved to
// z 2 arrives after c there, is drawn over it and so is served first.
INSTANTIATE_TEST_SUITE_P(
    Changes, OrderChangeTest,
    ::testing::Values(OrderChange{"RaiseZ",
                                  [](Scene*, Node* a, Node*, Node*) { a->setLocalZOrder(5); },
                                  {"a", "c", "b"}},
                      OrderChange{"SameZGoesLastAmongEquals",
                                  [](Scene*, Node*, Node* b, Node*) { b->setLocalZOrder(2); },
                                  {"b", "c", "a"}},
                      OrderChange{"RemovedWithoutCleanupIsNotServed",
                                  [](Scene*, Node*, Node* b, Node*) {
                                      // Removal drops the scene's reference, so b is retained
                                      // first. Autorelease then gives that reference back later,
                                      // leaving b and its listener in existence while the second
                                      // round runs.
                                      b->retain();
                                      b->removeFromParentAndCleanup(false);
                                      b->autorelease();
                                  },
                                  {"c", "a"}},
                      OrderChange{"ReaddedIsServedAgainAtItsPlace",
                                  [](Scene* s, Node*, Node* b, Node*) {
                                      b->retain();
                                      b->removeFromParentAndCleanup(false);
                                      // b now shares z 0 with a but arrived later, so it is still
                                      // served before a. The expected list equals the first one,
                                      // although b left the scene in between.
                                      s->addChild(b, 0);
                                      b->release();
                                  },
                                  {"c", "b", "a"}},
                      OrderChange{"MovedUnderAnotherNodeFollowsIt",
                                  [](Scene*, Node* a, Node*, Node* c) {
                                      a->retain();
                                      a->removeFromParentAndCleanup(false);
                                      c->addChild(a, -1);  // behind c, so served after it
                                      a->release();
                                  },
                                  {"c", "a", "b"}},
                      OrderChange{"SceneReplacedStopsServingAll",
                                  [](Scene*, Node*, Node*, Node*) {
                                      // No frame runs between this call and the next round, so the
                                      // old scene's listeners have to fall silent at once.
                                      Director::getInstance()->replaceScene(Scene::create());
                                  },
                                  {}}),
    lwtest::caseName);

TEST_F(OrderCacheTest, ANewListenerOnAnUnchangedSceneIsServedInItsPlace) {
    named(scene, "a", 0);
    Node* b = named(scene, "b", 1);
    ASSERT_EQ(serve(), (std::vector<std::string>{"b", "a"}));
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [this](Touch*, Event*) {
        served.push_back("b2");
        return false;
    };
    // The tree itself does not change here, so adding the listener must by itself refresh the
    // cached order. Two listeners on one node are served in the order they were added.
    ed->addEventListenerWithSceneGraphPriority(l, b);
    EXPECT_EQ(serve(), (std::vector<std::string>{"b", "b2", "a"}));
    ed->removeEventListener(l);
    EXPECT_EQ(serve(), (std::vector<std::string>{"b", "a"}));
}

TEST_F(OrderCacheTest, TouchMovedEventsAndIdleFramesAllocateNothingOnceWarm) {
    int moved = 0, updates = 0, ticks = 0;
    // Builds 60 pairs of nodes over five z levels, each pair carrying one listener of either touch
    // kind. That gives a cached order of 120 listeners with many ties.
    for (int i = 0; i < 60; ++i) {
        Node* n = Node::create();
        scene->addChild(n, i % 5);
        Node* inner = Node::create();
        n->addChild(inner, -1);
        auto* one = EventListenerTouchOneByOne::create();
        // Returning true claims the touch, and only a listener that claimed it is sent the moves
        // counted below.
        one->onTouchBegan = [](Touch*, Event*) { return true; };
        one->onTouchMoved = [&moved](Touch*, Event*) { ++moved; };
        ed->addEventListenerWithSceneGraphPriority(one, n);
        auto* all = EventListenerTouchAllAtOnce::create();
        all->onTouchesMoved = [&moved](const std::vector<Touch*>&, Event*) { ++moved; };
        ed->addEventListenerWithSceneGraphPriority(all, inner);
    }
    auto* ticker = lwtest::Probe::make("ticker");
    ticker->onUpdate = [&updates](float) { ++updates; };
    scene->addChild(ticker);
    ticker->scheduleUpdate();
    // An interval of 0 fires on each frame, so the timer path is measured along with the update
    // step.
    ticker->schedule([&ticks](float) { ++ticks; }, 0.f, "tick");
    Renderer r;
    ed->dispatchTouch(Code::BEGAN, 3, Vec2(5.f, 5.f));
    // Warm-up rounds: caches and buffers grow to their working size here, so the counted rounds
    // see only the steady state.
    for (int i = 0; i < 3; ++i) {
        ed->dispatchTouch(Code::MOVED, 3, Vec2(6.f, 6.f));
        director->mainLoop(lwtest::kDt);
        r.drawn.clear();
        scene->visit(r, AffineTransform::IDENTITY, 255);
    }
    moved = updates = ticks = 0;
    unsigned long long moveAllocs = 0, frameAllocs = 0;
    for (int i = 0; i < 20; ++i) {
        {
            // The inner braces end this count before the frame is measured, keeping the two totals
            // separate.
            lwtest::ThreadAllocCount count;
            ed->dispatchTouch(Code::MOVED, 3, Vec2(7.f + static_cast<float>(i), 6.f));
            moveAllocs += count.made();
        }
        r.drawn.clear();
        lwtest::ThreadAllocCount count;
        director->mainLoop(lwtest::kDt);
        scene->visit(r, AffineTransform::IDENTITY, 255);
        // Totals are added up and checked after the loop, so the test framework's own allocations
        // stay out of them.
        frameAllocs += count.made();
    }
    ed->dispatchTouch(Code::ENDED, 3, Vec2(7.f, 6.f));
    // 60 single-touch and 60 all-touches listeners hear each of the 20 moves, 2400 calls in all.
    // This proves the rounds without allocations did real work.
    EXPECT_EQ(moved, 20 * 120) << "every listener saw every move";
    EXPECT_EQ(updates, 20);
    EXPECT_EQ(ticks, 20);
    // The list is cleared before each visit, so it holds one frame: the ticker alone, as plain
    // nodes record nothing.
    EXPECT_EQ(r.names(), std::vector<std::string>{"ticker"});
    EXPECT_EQ(moveAllocs, 0u);
    EXPECT_EQ(frameAllocs, 0u);
}
