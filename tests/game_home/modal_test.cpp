// Every modal popup takes every touch from the screen below it: the jar, the pause dialog, the
// shop, the level-complete popup and the how-to-play pages, each opened as the game opens it
// over the scene it covers, by the button or reply the player's own road goes through. A probe
// layer under everything the scene shows counts the touches that reach it.

#include <algorithm>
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

/// One popup: what it covers, how the player opens it, and how the player closes it.
struct ModalCase {
    const char* name;
    /// Brings up the screen the popup covers.
    std::function<void(ModalPopup&)> below;
    /// Opens the popup as the player does; the popup.
    std::function<lw::Node*(ModalPopup&)> open;
    /// Checks what holds while the popup is open (after each touch on it).
    std::function<void(ModalPopup&)> whileOpen;
    /// Closes the popup as the player does.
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
    using HomeTest::run;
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

    /// A probe on the scene the player sees, under every node the scene shows: a touch reaches
    /// it only when nothing on the screen takes it first.
    std::shared_ptr<int> probeUnderTheScene() {
        lw::Node* s = scene();
        if (!s) return nullptr;
        int z = 0;
        for (lw::Node* child : s->getChildren()) z = std::min(z, child->getLocalZOrder() - 1);
        return addTouchProbe(s, z);
    }

    static void press(ModalPopup& t, lw::Node* button) {
        t.tap(button);
        t.frame();
    }
};

TEST_P(ModalPopup, TakesEveryTouchFromTheScreenBelowUntilItCloses) {
    const ModalCase& c = GetParam();
    c.below(*this);
    const std::shared_ptr<int> probe = probeUnderTheScene();
    ASSERT_NE(probe, nullptr);
    const int& reached = *probe;
    const lw::Vec2 corner(3.f, 3.f);  // outside every panel
    tapAt(corner);
    ASSERT_EQ(reached, 1) << "the probe receives touches while nothing is open";

    lw::Node* popup = c.open(*this);
    ASSERT_NE(popup, nullptr);
    tapAt(corner);
    EXPECT_EQ(reached, 1) << "modal from the moment it is opened";
    if (c.whileOpen) c.whileOpen(*this);
    run(1.5f);
    tapAt(corner);
    EXPECT_EQ(reached, 1) << "modal once it has settled";
    EXPECT_NE(popup->getParent(), nullptr) << "a touch outside the buttons closes nothing";
    if (c.whileOpen) c.whileOpen(*this);

    c.close(*this, popup);
    run(0.5f);
    tapAt(corner);
    EXPECT_EQ(reached, 2) << "closed, the screen below has its touches back";
}

INSTANTIATE_TEST_SUITE_P(
    Popups, ModalPopup,
    ::testing::Values(
        ModalCase{"Jar",
                  [](ModalPopup& t) { t.playing(); },
                  [](ModalPopup& t) -> lw::Node* {
                      // The play scene's jar button.
                      ModalPopup::press(t, t.play()->jarButton);
                      return t.play()->getChildByTag(TAG_HIDDEN_REWARD);
                  },
                  {},
                  [](ModalPopup& t, lw::Node* p) {
                      ModalPopup::press(t, static_cast<HiddenRewardsLayer*>(p)->CloseButton());
                  }},
        ModalCase{"Pause", [](ModalPopup& t) { t.playing(); },
                  [](ModalPopup& t) -> lw::Node* {
                      // The play scene's pause button.
                      ModalPopup::press(t, t.play()->pauseButton);
                      return t.scene()->getChildByTag(TAG_PAUSED);
                  },
                  [](ModalPopup& t) {
                      EXPECT_EQ(t.ui()->CurentScene(), SCENE_GAME) << "pausing leaves the game";
                  },
                  [](ModalPopup& t, lw::Node* p) {
                      ModalPopup::press(t, static_cast<PausedLayer*>(p)->ExitButton());
                  }},
        ModalCase{"Shop",
                  [](ModalPopup& t) { t.playing(); },
                  [](ModalPopup& t) -> lw::Node* {
                      // The plus button by the play scene's coins.
                      ModalPopup::press(t, t.play()->shopButton);
                      return t.play()->getChildByTag(TAG_SHOP);
                  },
                  {},
                  [](ModalPopup& t, lw::Node* p) {
                      ModalPopup::press(t, static_cast<ShopPopLayer*>(p)->ExitButton());
                  }},
        ModalCase{"LevelComplete",
                  [](ModalPopup& t) { t.playing(); },
                  [](ModalPopup& t) -> lw::Node* {
                      // The victory's coin-change reply opens it.
                      t.ui()->IsVictory(ATTR_VICTORY);
                      t.deliver(7, ModalPopup::attrReply(0, 80, 104, kStage + 1));
                      return t.scene()->getChildByTag(TAG_STAGE_CLEAR);
                  },
                  {},
                  [](ModalPopup& t, lw::Node* p) {
                      // Next, once it has come in, opens the next level.
                      t.run(3.f);
                      ModalPopup::press(t, static_cast<StageClearLayer*>(p)->NextButton());
                      EXPECT_EQ(t.ui()->CurStage(), kStage + 1);
                  }},
        ModalCase{"HowToPlay",
                  [](ModalPopup& t) { t.atHome(); },
                  [](ModalPopup& t) -> lw::Node* {
                      // The how-to-play button of the home scene's settings fan.
                      ModalPopup::press(t, t.home()->SettingButton());
                      t.run(1.f);
                      ModalPopup::press(t, t.home()->HowToPlayButton());
                      return t.home()->getChildByTag(TAG_TUTORIAL);
                  },
                  {},
                  [](ModalPopup& t, lw::Node* p) {
                      ModalPopup::press(t, static_cast<TutorialLayer*>(p)->ExitButton());
                  }}),
    [](const ::testing::TestParamInfo<ModalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace home_test
