// Every modal popup takes every touch from the screen below it: the jar, the pause dialog, the
// shop, the level-complete popup and the how-to-play pages, each opened as the game opens it
// over the scene it covers. A probe layer under the popup counts the touches that reach it.

#include <cmath>
#include <functional>
#include <string>

#include "HiddenRewardsLayer.h"
#include "PausedLayer.h"
#include "ShopPopLayer.h"
#include "StageClearLayer.h"
#include "TutorialLayer.h"
#include "tests/game_home/home_env.h"

namespace home_test {
namespace {

constexpr int kStage = 3;  // a shipped level with an empty "HideWord"

class ModalPopup;

/// One popup: what it covers, how the game opens it, and its close button.
struct ModalCase {
    const char* name;
    /// Brings up the screen the popup covers; the node the probe goes on.
    std::function<lw::Node*(ModalPopup&)> below;
    /// The probe's z order in that node, under the popup.
    int probeZ;
    /// Opens the popup as the game does; the popup.
    std::function<lw::Node*(ModalPopup&)> open;
    /// Presses the popup's close button; empty: the popup is left open.
    std::function<void(ModalPopup&, lw::Node*)> close;
};

class ModalPopup : public HomeTest, public ::testing::WithParamInterface<ModalCase> {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        ASSERT_TRUE(lwtest::loadSheets({"sheets/GamePlay.sheet", "sheets/RewardLayer.sheet",
                                        "sheets/ShopScene.sheet", "sheets/PausedLayer.sheet",
                                        "sheets/StageClearLayer.sheet", "sheets/SignLayer.sheet",
                                        "sheets/PickScene.sheet", "sheets/TutorialLayer.sheet"}));
        // The shipped popups, not the fixture's recorders.
        MainScene::Links() = MainScene::DefaultLinks();
        record("ShowApplovinAd", "()V");
        PausedLayer::BgmCounter() = 0;  // as at the start of the app
    }

public:
    using HomeTest::attrReply;
    using HomeTest::deliver;
    using HomeTest::frame;
    using HomeTest::home;
    using HomeTest::play;
    using HomeTest::tap;
    using HomeTest::ui;

    /// On the home scene with the account data loaded.
    lw::Node* atHome() {
        startAtHome();
        advanceMs(1000);
        frame();
        ui()->DataLoadingOver(true);
        return home();
    }

    /// On the play scene at kStage with the account data loaded, as a returning player (the
    /// first play's how-to-play pages would take every touch).
    GamePlay* playing() {
        atHome();
        ui()->PlayerLevel(kStage);
        ui()->PlayerMoney(100);
        ui()->PlayerScore(40);
        store()->setIntegerForKey("first_login", 1);
        store()->setBoolForKey("rateushinted", true);
        ui()->OpenScence(SCENE_GAME, kStage, false);
        frame();
        EXPECT_EQ(ui()->CurentScene(), SCENE_GAME);
        takeSent();
        return play();
    }

    lw::Node* scene() { return ui()->GetCurentScence(); }

    static void press(ModalPopup& t, lw::Node* button) {
        t.tap(button);
        t.frame();
    }
};

TEST_P(ModalPopup, TakesEveryTouchFromTheScreenBelowUntilItCloses) {
    const ModalCase& c = GetParam();
    lw::Node* below = c.below(*this);
    ASSERT_NE(below, nullptr);
    const std::shared_ptr<int> probe = addTouchProbe(below, c.probeZ);
    const int& reached = *probe;
    const lw::Vec2 corner(3.f, 3.f);  // outside every panel
    tapAt(corner);
    ASSERT_EQ(reached, 1) << "the probe receives touches while nothing is open";

    lw::Node* popup = c.open(*this);
    ASSERT_NE(popup, nullptr);
    tapAt(corner);
    EXPECT_EQ(reached, 1) << "modal from the moment it is opened";
    run(1.5f);
    tapAt(corner);
    EXPECT_EQ(reached, 1) << "modal once it has settled";
    EXPECT_NE(popup->getParent(), nullptr) << "a touch outside the buttons closes nothing";

    if (!c.close) return;
    c.close(*this, popup);
    run(0.5f);
    tapAt(corner);
    EXPECT_EQ(reached, 2) << "closed, the screen below has its touches back";
}

INSTANTIATE_TEST_SUITE_P(
    Popups, ModalPopup,
    ::testing::Values(
        ModalCase{"Jar", [](ModalPopup& t) -> lw::Node* { return t.playing(); }, 1,
                  [](ModalPopup& t) -> lw::Node* {
                      // The jar button, as the player presses it.
                      t.play()->bottleClickCallback(nullptr);
                      t.frame();
                      return t.play()->getChildByTag(TAG_HIDDEN_REWARD);
                  },
                  [](ModalPopup& t, lw::Node* p) {
                      ModalPopup::press(t, static_cast<HiddenRewardsLayer*>(p)->CloseButton());
                  }},
        ModalCase{"Pause",
                  [](ModalPopup& t) -> lw::Node* {
                      t.playing();
                      return t.scene();
                  },
                  5,
                  [](ModalPopup& t) -> lw::Node* {
                      // As the play scene's pause button opens it.
                      PausedLayer* d = PausedLayer::create();
                      if (!d) return nullptr;
                      t.scene()->addChild(d, PausedLayer::kZ, TAG_PAUSED);
                      t.ui()->IsPausedLayerOpened(true);
                      return d;
                  },
                  [](ModalPopup& t, lw::Node* p) {
                      ModalPopup::press(t, static_cast<PausedLayer*>(p)->ExitButton());
                  }},
        ModalCase{"Shop", [](ModalPopup& t) -> lw::Node* { return t.playing(); }, 2,
                  [](ModalPopup& t) -> lw::Node* {
                      // As the play layer's plus button opens it.
                      ShopPopLayer* s = ShopPopLayer::create();
                      if (s) t.play()->addChild(s, 3, TAG_SHOP);
                      return s;
                  },
                  [](ModalPopup& t, lw::Node* p) {
                      ModalPopup::press(t, static_cast<ShopPopLayer*>(p)->ExitButton());
                  }},
        ModalCase{"LevelComplete",
                  [](ModalPopup& t) -> lw::Node* {
                      t.playing();
                      return t.scene();
                  },
                  4,
                  [](ModalPopup& t) -> lw::Node* {
                      // The victory's coin-change reply opens it.
                      t.ui()->IsVictory(ATTR_VICTORY);
                      t.deliver(7, ModalPopup::attrReply(0, 80, 104, kStage + 1));
                      return t.scene()->getChildByTag(TAG_STAGE_CLEAR);
                  },
                  {}},
        ModalCase{"HowToPlay", [](ModalPopup& t) -> lw::Node* { return t.atHome(); }, 5,
                  [](ModalPopup& t) -> lw::Node* {
                      // As the openers add the pages over the home layer.
                      TutorialLayer* p = TutorialLayer::create();
                      if (p) t.home()->addChild(p, TutorialLayer::kZ, TAG_TUTORIAL);
                      return p;
                  },
                  [](ModalPopup& t, lw::Node* p) {
                      ModalPopup::press(t, static_cast<TutorialLayer*>(p)->ExitButton());
                  }}),
    [](const ::testing::TestParamInfo<ModalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace home_test
