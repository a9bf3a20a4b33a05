/*
 * Checks how the director switches scenes, orders the work of a frame, takes work from another
 * thread and fits the design area to the frame of the view. Frames are driven by hand, so a test
 * can look at the state between two of them. A switch made between frames takes effect at once,
 * while one made inside a callback must leave the old scene alive until that frame ends. Scenes
 * that are used again after a switch are therefore retained by the test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Actions.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/GLView.h"
#include "engine/core/Layer.h"
#include "engine/core/Scheduler.h"
#include "tests/engine/EngineTestUtil.h"

using namespace lw;
using lwtest::EngineTest;
using lwtest::Probe;

using DirectorTest = EngineTest;

TEST_F(DirectorTest, ReplacementStopsTheOldScenesActionsAndTimersButKeepsNodesAndListeners) {
    Scene* play = Scene::create();
    play->retain();
    Layer* layer = Layer::create();
    play->addChild(layer, 2, 1);
    Node* deep = Node::create();
    layer->addChild(deep);
    int timer = 0, touches = 0;
    layer->schedule([&](float) { ++timer; }, "wiggle");
    deep->runAction(RepeatForever::create(RotateBy::create(1.f, 90.f)));
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](Touch*, Event*) {
        ++touches;
        return true;
    };
    director->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, layer);

    director->runWithScene(play);
    frames(3);
    EXPECT_EQ(timer, 3);
    director->getEventDispatcher()->dispatchTouch(EventTouch::EventCode::BEGAN, 0, Vec2(1, 1));
    EXPECT_EQ(touches, 1);

    Scene* home = Scene::create();
    home->retain();
    director->replaceScene(home);
    EXPECT_EQ(director->getRunningScene(), home);
    EXPECT_EQ(deep->getNumberOfRunningActions(), 0u);
    EXPECT_FALSE(layer->isScheduled("wiggle"));
    // Listeners stay registered but are not served while their scene is off screen.
    director->getEventDispatcher()->dispatchTouch(EventTouch::EventCode::BEGAN, 1, Vec2(1, 1));
    EXPECT_EQ(touches, 1);
    frames(3);

    // Coming back: nodes and the listener are still there; stopped work does not resume.
    director->replaceScene(play);
    frames(3);
    // Still the 3 from before the switch: the timer was removed on leaving the scene, not paused.
    // The listener, in contrast, needs no new registration.
    EXPECT_EQ(timer, 3);
    EXPECT_EQ(play->getChildByTag(1), layer);
    EXPECT_EQ(director->getEventDispatcher()->getListenersForTarget(layer).size(), 1u);
    director->getEventDispatcher()->dispatchTouch(EventTouch::EventCode::BEGAN, 2, Vec2(1, 1));
    EXPECT_EQ(touches, 2);
    play->release();
    home->release();
}

TEST_F(DirectorTest, WorkStartedOnTheIncomingSceneBeforeTheSwitchBeginsOnEntry) {
    runScene();
    Scene* play = Scene::create();
    play->retain();
    Node* wheel = Node::create();
    play->addChild(wheel);
    int timer = 0;
    wheel->setPosition(0.f, 0.f);
    wheel->runAction(MoveTo::create(1.f, Vec2(100.f, 0.f)));
    play->schedule([&](float) { ++timer; }, "t");
    director->replaceScene(play);  // the intro is started before the switch
    frames(61);
    // The timer fires on all 61 frames. The move spends the first of them applying time 0, so its
    // 60 steps make exactly 1 s.
    EXPECT_EQ(timer, 61);
    EXPECT_EQ(wheel->getPosition(), Vec2(100.f, 0.f));
    play->release();
}

TEST_F(DirectorTest, ReplacedSceneIsReleasedAtTheEndOfTheFrameNotInsideTheCallback) {
    struct Tracked : Scene {
        explicit Tracked(bool* d) : dead(d) {}
        ~Tracked() override { *dead = true; }
        bool* dead;
    };
    bool dead = false;
    auto* loading = new Tracked(&dead);
    loading->init();
    director->runWithScene(loading);
    loading->release();  // the director holds the only reference now
    bool stillAlive = false;
    loading->scheduleOnce(
        [&, loading](float) {
            director->replaceScene(Scene::create());
            // dead is tested first, so the reference count is not read from a scene that no longer
            // exists. A release inside replaceScene would destroy the scene whose own timer is
            // running this lambda.
            stillAlive = !dead && loading->getReferenceCount() > 0;
        },
        0.f, "switch");
    frames(1);
    EXPECT_TRUE(stillAlive);
    EXPECT_TRUE(dead);
}

TEST_F(DirectorTest, FrameRunsTimersThenActionsThenTasksThenQueuedWork) {
    Scene* scene = runScene();
    std::vector<std::string> order;
    scene->schedule([&](float) { order.push_back("timer"); }, "t");
    // The repeated sequence has no length, yet it must give one entry per frame and not loop
    // inside a single tick.
    scene->runAction(RepeatForever::create(Sequence::create(
        DelayTime::create(0.f), CallFunc::create([&] { order.push_back("action"); }))));
    director->addFrameTask("textures", [&] { order.push_back("task"); });
    frames(1);
    order.clear();
    director->runOnEngineThread([&] { order.push_back("queued"); });
    frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"timer", "action", "task", "queued"}));
    director->removeFrameTask("textures");
    // The queued function does not come back in the next frame: queued work runs once, while a
    // frame task stays until it is removed.
    order.clear();
    frames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"timer", "action"}));
}

TEST_F(DirectorTest, WorkQueuedFromOtherThreadsRunsOnTheNextFrameInOrder) {
    runScene();
    std::vector<int> seen;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            director->runOnEngineThread([&seen, i] { seen.push_back(i); });
    });
    // Joined before seen is read, so the two threads do not touch it at the same time. It is still
    // empty then, because the worker only queues; the functions run inside the main loop, in the
    // order they were queued.
    worker.join();
    EXPECT_TRUE(seen.empty());
    frames(1);
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

TEST_F(DirectorTest, StoppedAnimationFreezesEverythingAndEndStopsTheLoop) {
    Scene* scene = runScene();
    int timer = 0;
    scene->schedule([&](float) { ++timer; }, "t");
    director->stopAnimation();
    EXPECT_TRUE(director->isAnimationStopped());
    frames(5);
    EXPECT_EQ(timer, 0);
    director->startAnimation();
    // Frames passed while stopped are not made up for: 2 frames give 2 calls, not 7.
    frames(2);
    EXPECT_EQ(timer, 2);
    // end drops the running scene, so scene is not used from here on; the later mainLoop calls
    // tick nothing.
    director->end();
    EXPECT_TRUE(director->isEnded());
    EXPECT_EQ(director->getRunningScene(), nullptr);
    frames(2);
    EXPECT_EQ(timer, 2);
}

TEST_F(DirectorTest, BackgroundAndForegroundHelpersRaiseTheCustomEvents) {
    std::vector<std::string> got;
    auto* ed = director->getEventDispatcher();
    ed->addEventListenerWithFixedPriority(
        EventListenerCustom::create("event_come_to_background",
                                    [&](EventCustom* e) { got.push_back(e->getEventName()); }),
        1000);
    ed->addEventListenerWithFixedPriority(
        EventListenerCustom::create("event_come_to_foreground",
                                    [&](EventCustom* e) { got.push_back(e->getEventName()); }),
        1000);
    director->raiseComeToBackground();
    director->raiseComeToForeground();
    EXPECT_EQ(got,
              (std::vector<std::string>{"event_come_to_background", "event_come_to_foreground"}));
}

// A frame size, then the visible size and the visible origin expected for it, both in design
// units.
struct FitCase {
    float fw, fh;
    float vw, vh, ox, oy;
};

TEST_F(DirectorTest, NoBorderVisibleSizeAndOrigin) {
    // The larger of the two ratios sets the scale, and the other axis is cropped evenly on both
    // sides. For 1080 x 1920 they are about 1080 / 870 = 1.241 and 1920 / 1430 = 1.343, so the
    // visible width is 1080 * 1430 / 1920 = 804.375 and the origin (870 - 804.375) / 2 = 32.8125.
    const FitCase cases[] = {
        {870.f, 1430.f, 870.f, 1430.f, 0.f, 0.f},
        {1080.f, 1920.f, 804.375f, 1430.f, 32.8125f, 0.f},  // slimmer: sides cropped
        {1080.f, 1440.f, 870.f, 1160.f, 0.f, 135.f},        // wider: top and bottom cropped
        {1430.f, 1430.f, 870.f, 870.f, 0.f, 280.f},         // square: height cropped
        {435.f, 1430.f, 435.f, 1430.f, 217.5f, 0.f},        // narrow: width cropped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fw);
        GLView* view = GLView::create("Lorwick");
        view->setFrameSize(c.fw, c.fh);
        view->setDesignResolutionSize(870.f, 1430.f, ResolutionPolicy::NO_BORDER);
        director->setOpenGLView(view);
        EXPECT_EQ(director->getWinSize(), Size(870.f, 1430.f));
        EXPECT_NEAR(director->getVisibleSize().width, c.vw, 1e-2);
        EXPECT_NEAR(director->getVisibleSize().height, c.vh, 1e-2);
        EXPECT_NEAR(director->getVisibleOrigin().x, c.ox, 1e-2);
        EXPECT_NEAR(director->getVisibleOrigin().y, c.oy, 1e-2);
        // The visible area's corners land on the frame's corners.
        const AffineTransform t = view->getDesignToFrameTransform();
        const Vec2 lo = t.apply(director->getVisibleOrigin());
        const Vec2 hi =
            t.apply(director->getVisibleOrigin() +
                    Vec2(director->getVisibleSize().width, director->getVisibleSize().height));
        EXPECT_NEAR(lo.x, 0.f, 1e-2);
        EXPECT_NEAR(lo.y, 0.f, 1e-2);
        EXPECT_NEAR(hi.x, c.fw, 1e-2);
        EXPECT_NEAR(hi.y, c.fh, 1e-2);
    }
}

TEST_F(DirectorTest, FramePointsFromTheTopLeftMapToWorld) {
    GLView* view = GLView::create("Lorwick");
    view->setFrameSize(1430.f, 1430.f);
    view->setDesignResolutionSize(870.f, 1430.f, ResolutionPolicy::NO_BORDER);
    // Frame points have y running down and world points have y running up, so the frame's top edge
    // maps to the larger y. The scale is 1430 / 870; it crops the height to 870 and leaves (1430 -
    // 870) / 2 = 280 below.
    const Vec2 topLeft = view->convertFramePointToWorld(0.f, 0.f);
    EXPECT_NEAR(topLeft.x, 0.f, 1e-3);
    EXPECT_NEAR(topLeft.y, 1150.f, 1e-3);  // origin 280 + visible height 870
    const Vec2 bottomRight = view->convertFramePointToWorld(1430.f, 1430.f);
    EXPECT_NEAR(bottomRight.x, 870.f, 1e-3);
    EXPECT_NEAR(bottomRight.y, 280.f, 1e-3);
}

TEST_F(DirectorTest, DrawSceneVisitsTheRunningSceneThroughTheViewTransform) {
    GLView* view = GLView::create("Lorwick");
    view->setFrameSize(435.f, 715.f);  // half size
    view->setDesignResolutionSize(870.f, 1430.f, ResolutionPolicy::NO_BORDER);
    director->setOpenGLView(view);
    Scene* scene = runScene();
    Probe* p = Probe::make("p");
    p->setPosition(100.f, 200.f);
    scene->addChild(p);
    Renderer r;
    // Draws without a main loop step. Only the probe writes to the recorder, so one entry is
    // expected. The scale is 435 / 870 = 715 / 1430 = 0.5 with nothing cropped, which takes (100,
    // 200) to (50, 100).
    director->drawScene(r);
    ASSERT_EQ(r.drawn.size(), 1u);
    EXPECT_EQ(r.drawn[0].world.apply(Vec2(0.f, 0.f)), Vec2(50.f, 100.f));
}
