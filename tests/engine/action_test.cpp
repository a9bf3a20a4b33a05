/*
 * Runs actions frame by frame through the director and compares the node's position, scale,
 * rotation or opacity with values worked out by hand. The fixture supplies a running scene with
 * one node in it, because actions are ticked only for nodes inside the running scene. The first
 * tick of an action applies time 0, so n frames carry it n - 1 steps of 1/60 s, and half a second
 * needs 31 frames. An action or scene needed beyond its first run is retained by the test and
 * released at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/ActionEase.h"
#include "engine/core/Actions.h"
#include "tests/engine/EngineTestUtil.h"

using namespace lw;
using lwtest::EngineTest;
using lwtest::kDt;

class ActionTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene = runScene();
        node = Node::create();
        scene->addChild(node);
    }
    // Neither pointer is retained here: the director keeps the scene and the scene keeps the node,
    // so a test that removes the node must not use it afterwards.
    Scene* scene = nullptr;
    Node* node = nullptr;
};

TEST_F(ActionTest, StartValuesAreReadOnTheFirstTickNotAtRunAction) {
    // The scale of 3 must leave no trace. Read at runAction it would give 2.5 half way to 2; read
    // on the first tick, after the scale became 1, it gives 1.5.
    node->setScale(3.f);
    node->runAction(ScaleTo::create(1.f, 2.f));
    node->setScale(1.f);  // set after running: the action starts from here
    frames(31);           // first tick applies 0, then 30 frames = half way
    EXPECT_NEAR(node->getScale(), 1.5f, 1e-3);
}

TEST_F(ActionTest, SequenceElementsReadTheirStartWhenTheyBegin) {
    node->setPosition(0.f, 0.f);
    node->runAction(Sequence::create(MoveBy::create(0.5f, Vec2(100.f, 0.f)),
                                     CallFunc::create([this] { node->setPositionY(50.f); }),
                                     MoveBy::create(0.5f, Vec2(0.f, 10.f)), nullptr));
    frames(62);
    EXPECT_NEAR(node->getPositionX(), 100.f, 1e-3);
    // The second move adds 10 to the 50 written by the call in between; a start read when the
    // whole sequence began would have given 10.
    EXPECT_NEAR(node->getPositionY(), 60.f, 1e-3);
}

TEST_F(ActionTest, ZeroDelayThenCallRunsOnTheNextFrame) {
    std::vector<unsigned long> at;
    // Run from inside a timer of frame 1 (as a popup built during the frame would).
    scene->scheduleOnce(
        [&](float) {
            node->runAction(Sequence::create(DelayTime::create(0.f), CallFunc::create([&] {
                                                 at.push_back(director->getTotalFrames());
                                             })));
        },
        0.f, "build");
    // The timer fires in frame 1 and builds the sequence there. Although actions are ticked after
    // timers, the new one waits for frame 2, and its zero delay then adds no frame of its own.
    frames(1);
    EXPECT_TRUE(at.empty());
    frames(1);
    EXPECT_EQ(at, (std::vector<unsigned long>{2}));
    frames(3);
    EXPECT_EQ(at.size(), 1u);
}

TEST_F(ActionTest, CallInSequenceSeesTheEndValueOfTheStepBefore) {
    float seen = -1.f;
    node->setScale(0.f);
    node->runAction(Sequence::create(ScaleTo::create(0.16f, 1.f),
                                     CallFunc::create([&] { seen = node->getScale(); })));
    // A large step overshoots the end: the call still sees exactly the end value.
    frames(1);
    // The first tick left the action at time 0, so this single step takes in the whole 0.16 s
    // scale and the call. The end value has to be applied before the call runs.
    director->mainLoop(1.f);
    EXPECT_FLOAT_EQ(seen, 1.f);
}

TEST_F(ActionTest, DurationsChainExactly) {
    // 1 + 0.2 + 1.2 = 2.4 s: the call comes 144 frames after the first tick.
    unsigned long calledAt = 0;
    node->runAction(
        Sequence::create(MoveTo::create(1.f, Vec2(1.f, 0.f)), MoveTo::create(0.2f, Vec2(2.f, 0.f)),
                         MoveTo::create(1.2f, Vec2(3.f, 0.f)),
                         CallFunc::create([&] { calledAt = director->getTotalFrames(); })));
    frames(200);
    // Exact to the frame: rounding in the sum of 144 small steps must not leave the action just
    // short of 2.4 s, which would move the call to frame 146.
    EXPECT_EQ(calledAt, 145u);
    EXPECT_EQ(node->getPosition(), Vec2(3.f, 0.f));
}

TEST_F(ActionTest, RetainedActionCanBeRunAgainAfterItFinished) {
    int calls = 0;
    Action* reset = Sequence::create(DelayTime::create(0.3f), CallFunc::create([&] { ++calls; }));
    // The extra reference keeps the sequence alive once the node drops it on finishing. 0.3 s is
    // 18 steps plus the first tick, so 19 of the 30 frames are enough for one run.
    reset->retain();
    node->runAction(reset);
    frames(30);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    node->runAction(reset);
    frames(30);
    EXPECT_EQ(calls, 2);
    // Held actions can be run later on another node.
    Node* other = Node::create();
    scene->addChild(other);
    Action* jump = MoveBy::create(0.1f, Vec2(0.f, 10.f));
    jump->retain();
    node->runAction(jump);
    frames(10);
    other->runAction(jump);
    frames(10);
    EXPECT_NEAR(node->getPositionY(), 10.f, 1e-4);
    EXPECT_NEAR(other->getPositionY(), 10.f, 1e-4);
    reset->release();
    jump->release();
}

TEST_F(ActionTest, SequenceListsMayEndWithNullOrNothing) {
    // NULL may be a plain integer constant instead of a pointer, so it can reach create as another
    // type than nullptr does; both have to end the list without counting as an element.
    auto* a = Sequence::create(DelayTime::create(0.1f), DelayTime::create(0.2f), NULL);
    auto* b = Sequence::create(DelayTime::create(0.1f), DelayTime::create(0.2f));
    auto* c = Spawn::create(DelayTime::create(0.1f), DelayTime::create(0.4f), nullptr);
    EXPECT_FLOAT_EQ(a->getDuration(), 0.3f);
    EXPECT_FLOAT_EQ(b->getDuration(), 0.3f);
    EXPECT_FLOAT_EQ(c->getDuration(), 0.4f);
}

TEST_F(ActionTest, SpawnOfUnequalLengthsLastsAsLongAsTheLongest) {
    // Praise: scale 0.5 together with (delay 0.3, fade 0.5).
    node->setOpacity(255);
    node->setScale(1.f);
    int done = 0;
    node->runAction(Sequence::create(
        Spawn::create(ScaleTo::create(0.5f, 0.5f),
                      Sequence::create(DelayTime::create(0.3f), FadeOut::create(0.5f))),
        CallFunc::create([&] { ++done; })));
    frames(31);  // 0.5 s
    EXPECT_FLOAT_EQ(node->getScale(), 0.5f);
    // At 0.5 s the fade has run for 0.2 of its 0.5 s, so the opacity is near 255 * 0.6 = 153. The
    // finished scale must hold while the spawn goes on to 0.3 + 0.5 = 0.8 s.
    EXPECT_GT(node->getOpacity(), 0);
    EXPECT_EQ(done, 0);
    frames(18);  // 0.8 s
    EXPECT_EQ(node->getOpacity(), 0);
    EXPECT_EQ(done, 1);
}

TEST_F(ActionTest, RepeatAndRepeatForever) {
    Node* other = Node::create();
    scene->addChild(other);
    node->runAction(Repeat::create(RotateBy::create(0.1f, 10.f), 3));
    other->runAction(RepeatForever::create(RotateBy::create(0.1f, 10.f)));
    frames(61);  // one second after the first tick
    EXPECT_NEAR(node->getRotation(), 30.f, 1e-3);
    // Ten turns of 10 degrees fit into the second. One frame is worth about 1.67 degrees, so the
    // 0.5 tolerance allows rounding but not a frame lost between two repetitions.
    EXPECT_NEAR(other->getRotation(), 100.f, 0.5f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(other->getNumberOfRunningActions(), 1u);
}

struct EndCase {
    const char* name;
    std::function<FiniteTimeAction*()> make;
    std::function<void(Node*)> check;
};

TEST_F(ActionTest, EveryKindReachesItsEndValue) {
    const EndCase cases[] = {
        {"MoveTo", [] { return MoveTo::create(0.2f, Vec2(30.f, 40.f)); },
         [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(30.f, 40.f)); }},
        {"MoveBy", [] { return MoveBy::create(0.2f, Vec2(0.f, 180.f)); },
         [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(10.f, 190.f)); }},
        {"ScaleXY", [] { return ScaleTo::create(0.2f, 2.f, 3.f); },
         [](Node* n) {
             EXPECT_FLOAT_EQ(n->getScaleX(), 2.f);
             EXPECT_FLOAT_EQ(n->getScaleY(), 3.f);
         }},
        {"RotateBy", [] { return RotateBy::create(0.3f, 250.f); },
         [](Node* n) { EXPECT_FLOAT_EQ(n->getRotation(), 360.f); }},
        {"RotateTo", [] { return RotateTo::create(0.2f, 0.f); },
         [](Node* n) { EXPECT_NEAR(n->getRotation(), 0.f, 1e-4); }},
        {"FadeTo", [] { return FadeTo::create(0.2f, 70); },
         [](Node* n) { EXPECT_EQ(n->getOpacity(), 70); }},
        {"FadeIn", [] { return FadeIn::create(0.2f); },
         [](Node* n) { EXPECT_EQ(n->getOpacity(), 255); }},
        {"FadeOut", [] { return FadeOut::create(0.2f); },
         [](Node* n) { EXPECT_EQ(n->getOpacity(), 0); }},
        {"Bezier",
         [] {
             return EaseSineInOut::create(BezierTo::create(
                 0.5f, BezierConfig{Vec2(0.f, 300.f), Vec2(200.f, 300.f), Vec2(200.f, 0.f)}));
         },
         [](Node* n) {
             // The last of the three points is the end of the curve and is absolute: the start of
             // (10, 10) is not added to it.
             EXPECT_NEAR(n->getPositionX(), 200.f, 1e-3);
             EXPECT_NEAR(n->getPositionY(), 0.f, 1e-3);
         }},
        {"BackOut", [] { return EaseBackOut::create(ScaleTo::create(0.2f, 2.f)); },
         [](Node* n) { EXPECT_FLOAT_EQ(n->getScale(), 2.f); }},
        {"InOut", [] { return EaseInOut::create(MoveTo::create(0.2f, Vec2(0.f, 0.f)), 2.f); },
         [](Node* n) { EXPECT_EQ(n->getPosition(), Vec2(0.f, 0.f)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node* n = Node::create();
        // These starts make relative and absolute kinds differ: MoveBy ends at 10 + 180 = 190, and
        // RotateBy at 110 + 250 = 360, which must stay 360 and not wrap to 0.
        n->setPosition(10.f, 10.f);
        n->setRotation(110.f);
        n->setOpacity(170);
        scene->addChild(n);
        n->runAction(c.make());
        frames(40);
        c.check(n);
        EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
    }
}

TEST_F(ActionTest, RotateToTakesTheShortWay) {
    node->setRotation(350.f);
    node->runAction(RotateTo::create(1.f, 10.f));
    frames(31);
    EXPECT_NEAR(node->getRotation(), 360.f, 0.2f);  // through 360, not back through 180
}

struct EaseCase {
    const char* name;
    std::function<ActionInterval*(ActionInterval*)> wrap;
    float atQuarter;  // the eased progress at t = 0.25
};

TEST_F(ActionTest, EasingCurves) {
    // The expected values are written out from the curve formulas. At t = 0.25 the in-out curve of
    // rate 2 gives 0.5 * (2 * 0.25)^2 = 0.125, so x is 12.5; back-in gives about -0.064, so x is
    // -6.4, behind the start.
    const EaseCase cases[] = {
        {"SineIn", [](ActionInterval* a) { return EaseSineIn::create(a); },
         1.f - std::cos(0.25f * 3.14159265f / 2.f)},
        {"SineOut", [](ActionInterval* a) { return EaseSineOut::create(a); },
         std::sin(0.25f * 3.14159265f / 2.f)},
        {"SineInOut", [](ActionInterval* a) { return EaseSineInOut::create(a); },
         0.5f * (1.f - std::cos(0.25f * 3.14159265f))},
        {"BackIn", [](ActionInterval* a) { return EaseBackIn::create(a); },
         0.0625f * (2.70158f * 0.25f - 1.70158f)},
        {"BackOut", [](ActionInterval* a) { return EaseBackOut::create(a); },
         0.5625f * (2.70158f * -0.75f + 1.70158f) + 1.f},
        {"InOut2", [](ActionInterval* a) { return EaseInOut::create(a, 2.f); }, 0.125f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Node* n = Node::create();
        scene->addChild(n);
        n->setPosition(0.f, 0.f);
        n->runAction(c.wrap(MoveTo::create(1.f, Vec2(100.f, 0.f))));
        frames(16);  // first tick + 15 frames = 0.25 s
        EXPECT_NEAR(n->getPositionX(), 100.f * c.atQuarter, 1e-2);
    }
    // Back-out overshoots past the end before settling.
    Node* n = Node::create();
    scene->addChild(n);
    n->runAction(EaseBackOut::create(MoveTo::create(1.f, Vec2(100.f, 0.f))));
    frames(46);
    // 45 steps are t = 0.75, where the curve gives 0.0625 * (2.70158 * -0.25 + 1.70158) + 1, about
    // 1.064, so x is near 106.4.
    EXPECT_GT(n->getPositionX(), 100.f);
}

TEST_F(ActionTest, CloneIsIndependentOfTheOriginal) {
    Action* original = Sequence::create(MoveBy::create(0.1f, Vec2(5.f, 0.f)),
                                        MoveBy::create(0.1f, Vec2(5.f, 0.f)));
    original->retain();
    Node* other = Node::create();
    scene->addChild(other);
    node->runAction(original);
    // The copy must have steps and progress of its own: each node moves 5 + 5 = 10 while both
    // sequences run side by side.
    other->runAction(original->clone());
    frames(20);
    EXPECT_NEAR(node->getPositionX(), 10.f, 1e-4);
    EXPECT_NEAR(other->getPositionX(), 10.f, 1e-4);
    original->release();
}

TEST_F(ActionTest, CallFuncNRemovingItsNodeWithCleanupIsSafe) {
    int reached = 0;
    // The first call removes the node, and with it the running sequence, while that sequence is
    // still being stepped. The second call would raise reached to 11.
    node->runAction(Sequence::create(CallFuncN::create([&](Node* n) {
                                         ++reached;
                                         n->removeFromParentAndCleanup(true);
                                     }),
                                     CallFunc::create([&] { reached += 10; })));
    frames(3);
    EXPECT_EQ(reached, 1);  // clean-up stopped the rest of the sequence
    EXPECT_TRUE(scene->getChildren().empty());
}

TEST_F(ActionTest, StopAllActionsStopsAndTaggedLookupWorks) {
    Action* a = MoveBy::create(1.f, Vec2(100.f, 0.f));
    a->setTag(7);
    node->runAction(a);
    EXPECT_EQ(node->getActionByTag(7), a);
    frames(11);
    node->stopAllActions();
    // 10 steps after the first tick put x near 100 / 6 = 16.7; left running, 10 more frames would
    // double it.
    const float x = node->getPositionX();
    frames(10);
    EXPECT_FLOAT_EQ(node->getPositionX(), x);
    EXPECT_EQ(node->getActionByTag(7), nullptr);
}

TEST_F(ActionTest, ActionsOfNodesOutsideTheRunningSceneWaitForEntry) {
    Scene* next = Scene::create();
    next->retain();
    Node* wheel = Node::create();
    next->addChild(wheel);
    wheel->runAction(MoveTo::create(1.f, Vec2(0.f, 500.f)));
    wheel->setPosition(0.f, 100.f);
    frames(30);
    EXPECT_EQ(wheel->getPosition(), Vec2(0.f, 100.f));
    director->replaceScene(next);
    frames(31);
    // The start is read on entry, not at runAction: half way from 100 to 500 is 300, whereas a
    // start of 0 would give 250.
    EXPECT_NEAR(wheel->getPositionY(), 300.f, 1e-2);
    next->release();
}
