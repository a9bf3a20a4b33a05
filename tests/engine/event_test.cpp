/*
 * Feeds touches, keys and custom events straight into the dispatcher and checks which listeners
 * hear them and in what order. Many handlers append to one shared log, so a sequence of calls can
 * be compared as a whole. A one-by-one listener claims a touch by returning true from its began
 * handler, and later phases of that touch go only to those that claimed it; one that also swallows
 * keeps the touch from the listeners after it. Dispatch is immediate, so no frame has to run
 * before the log is read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/EventDispatcher.h"
#include "engine/core/Layer.h"
#include "tests/engine/EngineTestUtil.h"

using namespace lw;
using lwtest::EngineTest;
using Code = EventTouch::EventCode;

class EventTest : public EngineTest {
protected:
    void SetUp() override {
        // The base call makes a new director, so the dispatcher is fetched after it; one fetched
        // earlier would belong to a destroyed director.
        EngineTest::SetUp();
        scene = runScene();
        ed = director->getEventDispatcher();
    }
    // A one-by-one listener that logs every phase under `name`.
    EventListenerTouchOneByOne* oneByOne(const std::string& name, bool claims, bool swallows) {
        auto* l = EventListenerTouchOneByOne::create();
        l->setSwallowTouches(swallows);
        // name and claims are captured by value, because the handlers outlive this call. The
        // return value is the claim.
        l->onTouchBegan = [this, name, claims](Touch*, Event*) {
            log.push_back(name + ":began");
            return claims;
        };
        l->onTouchMoved = [this, name](Touch*, Event*) { log.push_back(name + ":moved"); };
        l->onTouchEnded = [this, name](Touch*, Event*) { log.push_back(name + ":ended"); };
        l->onTouchCancelled = [this, name](Touch*, Event*) { log.push_back(name + ":cancelled"); };
        return l;
    }
    EventListenerTouchAllAtOnce* allAtOnce(const std::string& name) {
        auto* l = EventListenerTouchAllAtOnce::create();
        // Only this phase logs the touch count, so one finger gives began1. The handlers of this
        // kind return nothing and so cannot claim a touch.
        l->onTouchesBegan = [this, name](const std::vector<Touch*>& t, Event*) {
            log.push_back(name + ":began" + std::to_string(t.size()));
        };
        l->onTouchesMoved = [this, name](const std::vector<Touch*>&, Event*) {
            log.push_back(name + ":moved");
        };
        l->onTouchesEnded = [this, name](const std::vector<Touch*>&, Event*) {
            log.push_back(name + ":ended");
        };
        return l;
    }
    Node* child(Node* parent, int z) {
        Node* n = Node::create();
        parent->addChild(n, z);
        return n;
    }
    void tap(int id = 0) {
        ed->dispatchTouch(Code::BEGAN, id, Vec2(10.f, 10.f));
        ed->dispatchTouch(Code::ENDED, id, Vec2(10.f, 10.f));
    }
    Scene* scene = nullptr;
    EventDispatcher* ed = nullptr;
    std::vector<std::string> log;
};

TEST_F(EventTest, SceneGraphListenersAreServedTopmostFirstThenFixedPriorities) {
    Node* layer = child(scene, 2);
    Node* spinner = child(layer, 101);
    Node* dialog = child(layer, 1000);
    Node* below = child(layer, -1);
    Node* laterSibling = child(layer, 1000);  // equal z, added later: drawn above the dialog
    // The listeners are added in an order unlike the expected one. Negative fixed priorities come
    // before the scene graph and positive ones after it. A parent ranks between its children of
    // negative z and the others, so layer follows spinner and precedes below. None of them
    // swallows, so the touch gets to all seven.
    ed->addEventListenerWithFixedPriority(oneByOne("catchAll", true, false), 1000);
    ed->addEventListenerWithFixedPriority(oneByOne("early", false, false), -5);
    ed->addEventListenerWithSceneGraphPriority(oneByOne("layer", false, false), layer);
    ed->addEventListenerWithSceneGraphPriority(oneByOne("spinner", false, false), spinner);
    ed->addEventListenerWithSceneGraphPriority(oneByOne("dialog", false, false), dialog);
    ed->addEventListenerWithSceneGraphPriority(oneByOne("below", false, false), below);
    ed->addEventListenerWithSceneGraphPriority(oneByOne("later", false, false), laterSibling);
    ed->dispatchTouch(Code::BEGAN, 0, Vec2(1.f, 1.f));
    EXPECT_EQ(log, (std::vector<std::string>{"early:began", "later:began", "dialog:began",
                                             "spinner:began", "layer:began", "below:began",
                                             "catchAll:began"}));
}

TEST_F(EventTest, OnlyAClaimedTouchGetsMovedAndEnded) {
    Node* a = child(scene, 1);
    Node* b = child(scene, 0);
    ed->addEventListenerWithSceneGraphPriority(oneByOne("declines", false, false), a);
    ed->addEventListenerWithSceneGraphPriority(oneByOne("claims", true, false), b);
    // a has the higher z and is asked first. Its refusal only takes itself out of the touch, and
    // id 3 carries b's claim through the later phases.
    ed->dispatchTouch(Code::BEGAN, 3, Vec2(1.f, 1.f));
    ed->dispatchTouch(Code::MOVED, 3, Vec2(2.f, 1.f));
    ed->dispatchTouch(Code::ENDED, 3, Vec2(2.f, 1.f));
    EXPECT_EQ(log, (std::vector<std::string>{"declines:began", "claims:began", "claims:moved",
                                             "claims:ended"}));
}

TEST_F(EventTest, SwallowedTouchReachesNoLaterListenerOfEitherKind) {
    Node* layer = child(scene, 2);
    Node* popup = child(layer, 10);
    // One-by-one listeners are served before all-at-once ones, even where their priority ranks
    // later. This is why the popup can swallow a touch from the swipe, and why catchAll at fixed
    // 1000 is later logged ahead of swipe, which sits in the scene graph.
    ed->addEventListenerWithSceneGraphPriority(allAtOnce("swipe"), layer);
    ed->addEventListenerWithSceneGraphPriority(oneByOne("popup", true, true), popup);
    ed->addEventListenerWithFixedPriority(oneByOne("catchAll", true, false), 1000);
    ed->dispatchTouch(Code::BEGAN, 0, Vec2(1.f, 1.f));
    ed->dispatchTouch(Code::MOVED, 0, Vec2(5.f, 1.f));
    ed->dispatchTouch(Code::ENDED, 0, Vec2(5.f, 1.f));
    EXPECT_EQ(log, (std::vector<std::string>{"popup:began", "popup:moved", "popup:ended"}));

    // Once the popup is gone (removed with clean-up), the swipe and the catch-all see touches.
    popup->removeFromParentAndCleanup(true);
    log.clear();
    tap();
    EXPECT_EQ(log, (std::vector<std::string>{"catchAll:began", "swipe:began1", "catchAll:ended",
                                             "swipe:ended"}));
}

TEST_F(EventTest, ADeclinedTouchIsNotSwallowedEvenByASwallowingListener) {
    Node* popup = child(scene, 10);
    // The swallow flag counts only together with a claim: menu sets it but returns false, so
    // catchAll still gets the touch and claims it.
    ed->addEventListenerWithSceneGraphPriority(oneByOne("menu", false, true), popup);
    ed->addEventListenerWithFixedPriority(oneByOne("catchAll", true, false), 1000);
    tap();
    EXPECT_EQ(log, (std::vector<std::string>{"menu:began", "catchAll:began", "catchAll:ended"}));
}

TEST_F(EventTest, EveryAllAtOnceListenerSeesEveryTouchEvent) {
    Node* page = child(scene, 0);
    std::vector<int> seen(40, 0);
    for (int i = 0; i < 40; ++i) {
        Node* button = child(page, 0);
        auto* l = EventListenerTouchAllAtOnce::create();
        l->onTouchesBegan = [&seen, i](const std::vector<Touch*>&, Event*) { ++seen[i]; };
        l->onTouchesMoved = [&seen, i](const std::vector<Touch*>&, Event*) { ++seen[i]; };
        l->onTouchesEnded = [&seen, i](const std::vector<Touch*>&, Event*) { ++seen[i]; };
        ed->addEventListenerWithSceneGraphPriority(l, button);
    }
    ed->dispatchTouch(Code::BEGAN, 0, Vec2(1.f, 1.f));
    ed->dispatchTouch(Code::MOVED, 0, Vec2(2.f, 1.f));
    ed->dispatchTouch(Code::ENDED, 0, Vec2(2.f, 1.f));
    for (int i = 0; i < 40; ++i) EXPECT_EQ(seen[i], 3) << i;
}

TEST_F(EventTest, ClonedListenersAreIndependentRegistrations) {
    Node* top = child(scene, 1);
    Node* bottom = child(scene, 0);
    auto* original = oneByOne("shared", true, true);
    ed->addEventListenerWithSceneGraphPriority(original, bottom);
    // The copy takes over the handlers and the swallow flag but not the registration, so it
    // outlasts the removal of the original. Both log under one name; a single pair in the log
    // shows that one remained.
    auto* copy = original->clone();
    EXPECT_FALSE(copy->isRegistered());
    EXPECT_TRUE(copy->isSwallowTouches());
    ed->addEventListenerWithSceneGraphPriority(copy, top);
    ed->removeEventListener(original);
    tap();
    EXPECT_EQ(log, (std::vector<std::string>{"shared:began", "shared:ended"}));
    EXPECT_EQ(ed->getListenersForTarget(top).size(), 1u);
    EXPECT_TRUE(ed->getListenersForTarget(bottom).empty());
}

TEST_F(EventTest, MultiTouchCarriesIdsAndWorldLocations) {
    Node* layer = child(scene, 0);
    std::vector<std::pair<int, Vec2>> got;
    auto* l = EventListenerTouchAllAtOnce::create();
    l->onTouchesMoved = [&](const std::vector<Touch*>& touches, Event*) {
        for (Touch* t : touches) got.emplace_back(t->getID(), t->getLocation());
    };
    ed->addEventListenerWithSceneGraphPriority(l, layer);
    // Both fingers must be down first, since a move of an unknown id is dropped. The two moves
    // then go out in one call, and the touches are expected in the order given.
    ed->dispatchTouch(Code::BEGAN, 0, Vec2(10.f, 10.f));
    ed->dispatchTouch(Code::BEGAN, 1, Vec2(50.f, 60.f));
    ed->dispatchTouches(Code::MOVED, {{0, Vec2(11.f, 12.f)}, {1, Vec2(51.f, 62.f)}});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::make_pair(0, Vec2(11.f, 12.f)));
    EXPECT_EQ(got[1], std::make_pair(1, Vec2(51.f, 62.f)));
    // A move of a finger that is not down is dropped.
    got.clear();
    ed->dispatchTouch(Code::MOVED, 9, Vec2(1.f, 1.f));
    EXPECT_TRUE(got.empty());
}

TEST_F(EventTest, ListenersOfNodesOutsideTheRunningSceneAreNotServed) {
    Scene* other = Scene::create();
    other->retain();
    Node* offScreen = child(other, 0);
    Node* detached = Node::create();
    // Neither tree has an owner here, as other is not running and detached has no parent, so the
    // test holds both until the releases below.
    detached->retain();
    ed->addEventListenerWithSceneGraphPriority(oneByOne("offScreen", true, false), offScreen);
    ed->addEventListenerWithSceneGraphPriority(oneByOne("detached", true, false), detached);
    ed->addEventListenerWithFixedPriority(oneByOne("fixed", true, false), 1);
    tap();
    EXPECT_EQ(log, (std::vector<std::string>{"fixed:began", "fixed:ended"}));
    other->release();
    detached->release();
}

TEST_F(EventTest, ListenersOfNodesRemovedWithCleanupAreRemovedWithoutCleanupKept) {
    Node* kept = child(scene, 0);
    Node* gone = child(scene, 0);
    Node* goneChild = child(gone, 0);
    kept->retain();
    ed->addEventListenerWithSceneGraphPriority(oneByOne("kept", true, false), kept);
    ed->addEventListenerWithSceneGraphPriority(oneByOne("goneChild", true, false), goneChild);
    gone->removeFromParentAndCleanup(true);
    kept->removeFromParentAndCleanup(false);
    EXPECT_TRUE(ed->getListenersForTarget(goneChild).empty());
    EXPECT_EQ(ed->getListenersForTarget(kept).size(), 1u);
    // Removal without clean-up kept the registration, and adding the node back is enough to have
    // its listener served again.
    scene->addChild(kept);
    tap();
    EXPECT_EQ(log, (std::vector<std::string>{"kept:began", "kept:ended"}));
    kept->release();
}

TEST_F(EventTest, AddingAndRemovingListenersDuringDispatchIsSafe) {
    Node* top = child(scene, 2);
    Node* mid = child(scene, 1);
    auto* victim = oneByOne("victim", true, false);
    auto* self = EventListenerTouchOneByOne::create();
    self->onTouchBegan = [&, self](Touch*, Event*) {
        log.push_back("self:began");
        // The handler unregisters the listener whose function is running, so that function has to
        // stay alive until it returns. victim is next in line and must be skipped; added must wait
        // for a touch that begins later, even though fixed 5 would come after both.
        ed->removeEventListener(self);
        ed->removeEventListener(victim);
        ed->addEventListenerWithFixedPriority(oneByOne("added", true, false), 5);
        return true;
    };
    ed->addEventListenerWithSceneGraphPriority(self, top);
    ed->addEventListenerWithSceneGraphPriority(victim, mid);
    ed->dispatchTouch(Code::BEGAN, 0, Vec2(1.f, 1.f));
    EXPECT_EQ(log, (std::vector<std::string>{"self:began"}));
    ed->dispatchTouch(Code::ENDED, 0, Vec2(1.f, 1.f));
    log.clear();
    tap(1);
    EXPECT_EQ(log, (std::vector<std::string>{"added:began", "added:ended"}));
}

TEST_F(EventTest, ListenerNodeDestroyedInsideItsOwnHandlerIsSafe) {
    Node* popup = child(scene, 10);
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(true);
    // popup is captured by value. After its removal the body still uses its captures, so the
    // listener has to be kept alive until the return.
    l->onTouchBegan = [&, popup](Touch*, Event*) {
        popup->removeFromParentAndCleanup(true);
        log.push_back("closed");
        return true;
    };
    ed->addEventListenerWithSceneGraphPriority(l, popup);
    // This one would log if the touch got past the popup: the claim and the swallow flag still
    // count for a listener removed during its own call.
    ed->addEventListenerWithFixedPriority(oneByOne("after", true, false), 1000);
    tap();
    frames(1);
    // The claimed, swallowed touch ends nowhere: its listener is gone and nobody else claimed it.
    EXPECT_EQ(log, (std::vector<std::string>{"closed"}));
}

TEST_F(EventTest, KeyboardBackKeyIsCodeSixAndReachesSceneGraphListeners) {
    Node* layer = child(scene, 0);
    std::vector<int> released;
    int pressed = 0;
    auto* k = EventListenerKeyboard::create();
    k->onKeyReleased = [&](EventKeyboard::KeyCode code, Event*) {
        // Kept as a plain number, because the value 6 itself is what the test fixes.
        released.push_back(static_cast<int>(code));
    };
    k->onKeyPressed = [&](EventKeyboard::KeyCode, Event*) { ++pressed; };
    ed->addEventListenerWithSceneGraphPriority(k, layer);
    ed->dispatchKey(EventKeyboard::KeyCode::KEY_BACK, true);
    ed->dispatchKey(EventKeyboard::KeyCode::KEY_BACK, false);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(released, (std::vector<int>{6}));
}

TEST_F(EventTest, CustomEventsGoByNameWithUserData) {
    int hits = 0;
    void* seen = nullptr;
    int payload = 42;
    ed->addCustomEventListener("a", [&](EventCustom* e) {
        ++hits;
        // Compared below with the address of payload, so user data must arrive as the same
        // pointer, not as a copy. Had b been called as well, hits would be 101.
        seen = e->getUserData();
    });
    ed->addCustomEventListener("b", [&](EventCustom*) { hits += 100; });
    ed->dispatchCustomEvent("a", &payload);
    EXPECT_EQ(hits, 1);
    EXPECT_EQ(seen, &payload);
    ed->removeCustomEventListeners("a");
    ed->dispatchCustomEvent("a");
    EXPECT_EQ(hits, 1);
}

TEST_F(EventTest, ClaimOfATouchThatEndedOffScreenDoesNotCarryOverToTheNextTouch) {
    Scene* play = Scene::create();
    play->retain();
    Node* layer = child(play, 0);
    bool claim = true;
    auto* l = oneByOne("play", true, false);
    // Replaces the began handler so that the answer can change between touches; the other phases
    // keep logging, so a leftover claim would show as moved or ended.
    l->onTouchBegan = [&](Touch*, Event*) {
        log.push_back("play:began");
        return claim;
    };
    ed->addEventListenerWithSceneGraphPriority(l, layer);
    director->replaceScene(play);
    ed->dispatchTouch(Code::BEGAN, 0, Vec2(1.f, 1.f));
    director->replaceScene(Scene::create());  // switched away mid-touch
    // The listener's scene is off screen, so it does not hear this end. The claim must be dropped
    // all the same, because the next touch reuses id 0 and is declined: only the two began entries
    // may remain.
    ed->dispatchTouch(Code::ENDED, 0, Vec2(1.f, 1.f));
    director->replaceScene(play);
    claim = false;
    ed->dispatchTouch(Code::BEGAN, 0, Vec2(1.f, 1.f));
    ed->dispatchTouch(Code::MOVED, 0, Vec2(2.f, 1.f));
    ed->dispatchTouch(Code::ENDED, 0, Vec2(2.f, 1.f));
    EXPECT_EQ(log, (std::vector<std::string>{"play:began", "play:began"}));
    play->release();
}
