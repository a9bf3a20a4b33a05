/*
 * Pins down when callbacks run, counted in frames of 1/60 s. Timers are registered through a node
 * or directly with the scheduler, then the fixture steps a number of frames and the test checks
 * counters or recorded frame numbers. Several tests compare with the director's absolute frame
 * count, so they depend on the fixture starting it at zero. Others look at changes made from
 * inside a running callback, and at pausing while a scene is not on stage.
 */
#include "engine/core/Scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Actions.h"
#include "tests/engine/EngineTestUtil.h"

using namespace lw;
using lwtest::EngineTest;
using lwtest::kDt;
using lwtest::Probe;

using SchedulerTest = EngineTest;

TEST_F(SchedulerTest, UpdateStepsRunBeforeTimersAndTimersRunInRegistrationOrder) {
    std::vector<std::string> log;
    Scene* scene = runScene();
    // A manager node that is never in a scene registers straight with the scheduler, unpaused.
    Node* manager = Node::create();
    // No scene holds this node, so without its own reference it would be gone when the pool drains
    // after the first frame.
    manager->retain();
    director->getScheduler()->schedule([&](float) { log.push_back("manager"); }, manager, 0.f,
                                       false, "Update");
    Probe* layer = Probe::make("layer");
    scene->addChild(layer);
    layer->schedule([&](float) { log.push_back("layerTimer"); }, "tick");
    Probe* spinner = Probe::make("spinner");
    spinner->onUpdate = [&](float) { log.push_back("spinnerUpdate"); };
    scene->addChild(spinner);
    spinner->scheduleUpdate();
    spinner->scheduleUpdate();  // no further effect

    // The spinner registered last yet comes first, since update steps precede timers. A second
    // frame shows that the order is stable and that the repeated scheduleUpdate added no extra
    // call.
    frames(2);
    EXPECT_EQ(log, (std::vector<std::string>{"spinnerUpdate", "manager", "layerTimer",
                                             "spinnerUpdate", "manager", "layerTimer"}));
    manager->release();
}

TEST_F(SchedulerTest, SubFrameIntervalFiresSeveralTimesPerFrame) {
    Scene* scene = runScene();
    int fires = 0;
    scene->schedule([&](float) { ++fires; }, 0.01f, "fast");
    frames(1);
    EXPECT_EQ(fires, 1);  // 16.7 ms hold one 10 ms step
    // The 6.7 ms left from the first frame carry over, so some frames fire twice. Dropping the
    // remainder would give 60 calls instead of 100.
    frames(59);
    EXPECT_EQ(fires, 100);  // one second
}

TEST_F(SchedulerTest, SchedulingTheSameKeyAgainOnlyChangesItsInterval) {
    Scene* scene = runScene();
    int fires = 0;
    auto cb = [&](float) { ++fires; };
    scene->schedule(cb, 0.5f, "k");
    scene->schedule(cb, 0.5f, "k");
    scene->schedule(cb, 0.1f, "k");
    frames(60);
    // One second at 0.1 s gives ten calls. Leftover timers from the first two calls would add to
    // that.
    EXPECT_EQ(fires, 10);
}

TEST_F(SchedulerTest, TimerMayUnscheduleItselfAndOthersInsideItsCallback) {
    Scene* scene = runScene();
    int self = 0, other = 0;
    scene->schedule(
        [&](float) {
            ++self;
            scene->unschedule("self");
            scene->unschedule("other");
        },
        0.1f, "self");
    scene->schedule([&](float) { ++other; }, 0.f, "other");
    frames(30);
    EXPECT_EQ(self, 1);
    EXPECT_EQ(other, 5);  // frames 1-5: at frame 6 "self" runs first and stops it
    EXPECT_FALSE(scene->isScheduled("self"));
}

TEST_F(SchedulerTest, FirstDelayThenRepeatInterval) {
    Scene* scene = runScene();
    std::vector<unsigned long> at;
    // First 0.3 s after, then every 0.1 s, three runs in all.
    scene->schedule([&](float) { at.push_back(director->getTotalFrames()); }, 0.1f, 2, 0.3f, "r");
    frames(60);
    EXPECT_EQ(at, (std::vector<unsigned long>{18, 24, 30}));
}

TEST_F(SchedulerTest, ZeroFirstDelayRunsOnTheNextFrameThenEveryInterval) {
    Scene* scene = runScene();
    std::vector<unsigned long> at;
    const unsigned long start = director->getTotalFrames();
    // First on the next frame, then every 0.1 s after scheduling (6 frames of 1/60 s).
    scene->schedule([&](float) { at.push_back(director->getTotalFrames() - start); }, 0.1f, 2, 0.f,
                    "z");
    frames(30);
    // The repeats are measured from the moment of scheduling, not from the early first run, which
    // would give 1, 7 and 13.
    EXPECT_EQ(at, (std::vector<unsigned long>{1, 6, 12}));
}

TEST_F(SchedulerTest, IntervalOnlyTimerFirstRunsOneIntervalLater) {
    Scene* scene = runScene();
    std::vector<unsigned long> at;
    const unsigned long start = director->getTotalFrames();
    scene->schedule([&](float) { at.push_back(director->getTotalFrames() - start); }, 0.1f, "i");
    // Thirteen frames cover the runs at 6 and 12 and end before the next one at 18.
    frames(13);
    EXPECT_EQ(at, (std::vector<unsigned long>{6, 12}));
}

TEST_F(SchedulerTest, OneShotRunsOnceAfterItsDelay) {
    Scene* scene = runScene();
    std::vector<unsigned long> at;
    scene->scheduleOnce([&](float) { at.push_back(director->getTotalFrames()); }, 0.5f, "once");
    // Runs far beyond the 30 frames that make up 0.5 s, so a second firing would be recorded.
    frames(120);
    EXPECT_EQ(at, (std::vector<unsigned long>{30}));
    EXPECT_FALSE(scene->isScheduled("once"));
}

TEST_F(SchedulerTest, TimersOfNodesOutsideTheRunningScenePauseUntilTheyEnter) {
    runScene();
    Scene* later = Scene::create();
    // The scene waits five frames before it goes on stage, and this reference keeps it alive
    // through the pool drains until then.
    later->retain();
    Node* layer = Node::create();
    later->addChild(layer);
    int timer = 0, steps = 0;
    layer->schedule([&](float) { ++timer; }, "t");
    auto* probe = Probe::make("p");
    probe->onUpdate = [&](float) { ++steps; };
    later->addChild(probe);
    probe->scheduleUpdate();
    frames(5);
    EXPECT_EQ(timer, 0);
    EXPECT_EQ(steps, 0);
    director->replaceScene(later);
    frames(3);
    // Three frames give exactly three calls: the five frames spent waiting are not made up for on
    // entry.
    EXPECT_EQ(timer, 3);
    EXPECT_EQ(steps, 3);
    later->release();
}

TEST_F(SchedulerTest, StoppingEveryTimerOfALayerLeavesItsActionsRunning) {
    Scene* scene = runScene();
    Node* layer = Node::create();
    scene->addChild(layer);
    int timer = 0;
    bool called = false;
    layer->schedule([&](float) { ++timer; }, "t");
    layer->scheduleUpdate();
    frames(1);
    layer->unscheduleAllCallbacks();
    // The action needs 0.1 s, about six frames, and gets ten. It must finish although the layer
    // has no timer or update step left. The nullptr ends the argument list.
    layer->runAction(Sequence::create(DelayTime::create(0.1f),
                                      CallFunc::create([&] { called = true; }), nullptr));
    frames(10);
    EXPECT_EQ(timer, 1);
    EXPECT_FALSE(director->getScheduler()->isUpdateScheduled(layer));
    EXPECT_TRUE(called);
}

TEST_F(SchedulerTest, TimerAddedDuringAFrameStartsOnTheNextFrame) {
    Scene* scene = runScene();
    std::vector<unsigned long> at;
    scene->scheduleOnce(
        [&](float) {
            scene->schedule([&](float) { at.push_back(director->getTotalFrames()); }, "inner");
        },
        0.f, "outer");
    frames(3);
    // "outer" fires in frame 1 and adds "inner" while the timers are being run, so "inner" must
    // wait for frame 2.
    EXPECT_EQ(at, (std::vector<unsigned long>{2, 3}));
}

TEST_F(SchedulerTest, NodeRemovingItselfInsideItsTimerIsSafe) {
    Scene* scene = runScene();
    Node* toast = Node::create();
    scene->addChild(toast);
    int fires = 0;
    toast->schedule(
        [&, toast](float) {
            ++fires;
            // Drops the node and its timers while one of those timers is still executing. The
            // remaining frames show that it does not fire again.
            toast->removeFromParent();
        },
        "bye");
    frames(5);
    EXPECT_EQ(fires, 1);
    EXPECT_TRUE(scene->getChildren().empty());
}
