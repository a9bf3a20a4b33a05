// The coin-change replies (id 7): the server's totals replace the local ones, then the
// follow-up of the pending status runs on the scene that shows.

#include "engine/render/Sprite.h"
#include "tests/game_home/home_env.h"

namespace home_test {
namespace {

// The scene that shows when the reply arrives; it decides whether a follow-up runs at all.
enum class Where { Home, Play, Pick };

// One row of the table: the state before the reply, then what must hold after it. The player
// starts with money 100, score 50, level 7 and server version 4; the reply carries 130, 80,
// newLevel and 11.
struct AttrCase {
    const char* name;
    Where where;
    SendAttrStatus status;
    int result;
    int newLevel;        // the reply's level; the player starts at 7
    bool effectPlaying;  // a found word's boxes still pop
    bool popupThere;     // a level-complete popup is already on the scene
    bool jar;            // the jar popup is on the play layer
    bool shopOnPlay;     // a shop on the play layer
    bool shopOnPick;     // a shop on the level-select layer
    // expectations
    bool totalsTaken;
    // ATTR_VICTORY after an accepted reply on the play or level-select scene; on the home scene,
    // or when refused, the pending status stays as it was.
    SendAttrStatus statusAfter;
    bool popupOpened;
    // The popup has to wait for the word animation, so the play layer keeps a flag and the old
    // totals for it.
    bool deferred;
    // Covers both hint keys and the saved words. In the table they go only when a victory on the
    // play scene raises the level, 7 to 8; a replay that stays at 7 keeps them.
    bool progressCleared;
    int buymoneyAfter;  // "buymoney" starts at 240
    // Calls of the jar link; a claim whose popup has already gone must make none.
    int jarCalls;
    int shopCalls;  // calls for the shop of the showing scene's layer
    bool netError;
};

class AttrReplyTest : public HomeTest, public ::testing::WithParamInterface<AttrCase> {};

TEST_P(AttrReplyTest, TakesTheTotalsAndRunsThePendingFollowUp) {
    const AttrCase c = GetParam();
    startAtHome();
    ui()->DataLoadingOver(true);
    ui()->PlayerMoney(100);
    ui()->PlayerScore(50);
    ui()->PlayerLevel(7);
    ui()->ServerVision(4);
    // These three keys start away from 0, so a key that was cleared can be told from one left
    // alone.
    store()->setIntegerForKey("buymoney", 240);
    store()->setIntegerForKey("hintindex", 3);
    store()->setIntegerForKey("hintnum", 2);

    if (c.where == Where::Play) {
        // Stage 5 comes back as the third number handed to the stage-clear popup.
        ui()->OpenScence(SCENE_GAME, 5, false);
        ASSERT_EQ(ui()->CurentScene(), SCENE_GAME);
        ASSERT_EQ(ui()->CurStage(), 5);
    } else if (c.where == Where::Pick) {
        ui()->OpenScence(SCENE_PICK, -1, false);
        ASSERT_EQ(ui()->CurentScene(), SCENE_PICK);
    }
    frame();
    // Leaves exactly one saved word, so an empty list afterwards can only mean that the reply
    // cleared it.
    ui()->ClearGamePlayRightWord();
    std::vector<std::string> words{"tea"};
    ui()->PushSaveGamePlayRightWord(words.begin());

    lw::Node* existing = nullptr;
    if (c.popupThere) {
        // Sits on the scene itself, under the tag that is looked up after the reply; the pointer
        // is kept to prove that the same node is still there.
        existing = lw::Layer::create();
        ui()->GetCurentScence()->addChild(existing, 5, TAG_STAGE_CLEAR);
    }
    if (c.effectPlaying) {
        lw::Sprite* box = lw::Sprite::create();
        play()->addChild(box);
        play()->PlayVicAni({box}, false);
        // Without a running effect the case would test the immediate popup instead of the deferred
        // one.
        ASSERT_TRUE(play()->IsPlayEffect());
    }
    lw::Node* jar = nullptr;
    if (c.jar) {
        // A plain layer is enough, since the test only compares the node handed to the link.
        jar = lw::Layer::create();
        play()->addChild(jar, 6, TAG_HIDDEN_REWARD);
    }
    lw::Node* playShop = nullptr;
    if (c.shopOnPlay) {
        playShop = lw::Layer::create();
        play()->addChild(playShop, 6, TAG_SHOP);
    }
    lw::Node* pickShop = nullptr;
    // The row HomeCreditsThePurchase also sets this while the home scene shows: "buymoney" is
    // cleared, but no shop call may follow.
    if (c.shopOnPick) {
        pickShop = lw::Layer::create();
        pick()->addChild(pickShop, 6, TAG_SHOP);
    }
    // With the flag off and both old totals at -1, any value written by the follow-up stands out;
    // only a deferred popup may store 100 and 50.
    play()->ShowNext(false);
    play()->OldMoney(-1);
    play()->OldScore(-1);

    // Brings the coin box to the old total first, so that "130" later can only come from the
    // reply.
    play()->UpdateMoney(0);
    ASSERT_EQ(play()->coinLabel->getString(), "100");
    // With an argument this sets the pending status; without one, as in the checks below, it reads
    // it.
    ui()->IsVictory(c.status);
    ui()->ShowLoadingEffect();
    ASSERT_TRUE(spinnerUp());
    // Queues the reply and runs the frame that hands it out, so all effects checked below happen
    // within one frame. A result other than 0 is a refusal.
    deliver(7, attrReply(c.result, 130, 80, c.newLevel, 11));

    EXPECT_FALSE(spinnerUp()) << "every reply removes the spinner";
    if (c.totalsTaken) {
        EXPECT_EQ(ui()->PlayerMoney(), 130);
        EXPECT_EQ(ui()->PlayerScore(), 80);
        EXPECT_EQ(ui()->PlayerLevel(), c.newLevel);
        EXPECT_EQ(ui()->ServerVision(), 11);
    } else {
        EXPECT_EQ(ui()->PlayerMoney(), 100);
        EXPECT_EQ(ui()->PlayerScore(), 50);
        EXPECT_EQ(ui()->PlayerLevel(), 7);
        EXPECT_EQ(ui()->ServerVision(), 4);
    }
    EXPECT_EQ(ui()->IsVictory(), c.statusAfter);
    EXPECT_EQ(play()->coinLabel->getString(), c.totalsTaken ? "130" : "100")
        << "the play scene's coin box shows the total of every reply";

    const std::vector<PopupCall> opened = popupsOf("stage_clear");
    ASSERT_EQ(opened.size(), c.popupOpened ? 1u : 0u);
    lw::Node* onScene = ui()->GetCurentScence()->getChildByTag(TAG_STAGE_CLEAR);
    if (c.popupOpened) {
        // The totals are already 130 and 80 by now, so the old ones must be saved before they are
        // replaced. The 5 is the stage, the 0 means no event.
        EXPECT_EQ(opened[0].ints, (std::vector<int>{100, 50, 5, 0})) << "old money and score";
        ASSERT_NE(onScene, nullptr);
        EXPECT_EQ(onScene->getLocalZOrder(), 5);
    } else if (c.popupThere) {
        EXPECT_EQ(onScene, existing) << "the popup on screen stays untouched";
    } else {
        EXPECT_EQ(onScene, nullptr);
    }

    // True only for the victory during the word animation: there no popup opens yet, and the old
    // totals wait on the play layer.
    EXPECT_EQ(play()->ShowNext(), c.deferred);
    EXPECT_EQ(play()->OldMoney(), c.deferred ? 100 : -1);
    EXPECT_EQ(play()->OldScore(), c.deferred ? 50 : -1);

    EXPECT_EQ(store()->getIntegerForKey("hintindex"), c.progressCleared ? 0 : 3);
    EXPECT_EQ(store()->getIntegerForKey("hintnum"), c.progressCleared ? 0 : 2);
    EXPECT_EQ(ui()->SaveGamePlayRightWord().empty(), c.progressCleared);
    EXPECT_EQ(store()->getIntegerForKey("buymoney"), c.buymoneyAfter);

    EXPECT_EQ(popupsOf("jar").size(), static_cast<size_t>(c.jarCalls));
    if (c.jarCalls) {
        // The link must receive the very node found on the play layer.
        EXPECT_EQ(popupsOf("jar")[0].node, jar);
    }
    const std::vector<PopupCall> shops = popupsOf("shop");
    EXPECT_EQ(shops.size(), static_cast<size_t>(c.shopCalls));
    // No row sets both shops, so accepting either pointer still pins the call to the one that
    // exists.
    for (const PopupCall& s : shops) EXPECT_TRUE(s.node == playShop || s.node == pickShop);

    // A refusal on an open scene shows the network error tip and marks the return to the main
    // scene; the two go together in each row.
    EXPECT_EQ(ui()->isCurExist(TIP_NET_ERROR), c.netError);
    EXPECT_EQ(ui()->IsGotoMainScene(), c.netError);
}

// Names each case after its row instead of its index. GoogleTest needs these names unique and made
// of letters, digits or underscores.
std::string caseName(const ::testing::TestParamInfo<AttrCase>& info) {
    return info.param.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, AttrReplyTest, ::testing::Values(
    //        name                       where        status              res lvl effect popup  jar    shopP  shopK  totals statusAfter        opened defer  clear  buy  jar shop netErr
    AttrCase{"VictoryOpensThePopup",     Where::Play, ATTR_VICTORY,       0,  8,  false, false, false, false, false, true,  ATTR_VICTORY,       true,  false, true,  240, 0,  0,   false},
    AttrCase{"VictoryDuringTheWordAnim", Where::Play, ATTR_VICTORY,       0,  8,  true,  false, false, false, false, true,  ATTR_VICTORY,       false, true,  true,  240, 0,  0,   false},
    AttrCase{"VictoryWithPopupOnScreen", Where::Play, ATTR_VICTORY,       0,  8,  false, true,  false, false, false, true,  ATTR_VICTORY,       false, false, true,  240, 0,  0,   false},
    AttrCase{"ReplayKeepsTheProgress",   Where::Play, ATTR_VICTORY,       0,  7,  false, false, false, false, false, true,  ATTR_VICTORY,       true,  false, false, 240, 0,  0,   false},
    AttrCase{"SpecialLetterCoins",       Where::Play, ATTR_SPECIAL_WORD,  0,  7,  false, false, false, false, false, true,  ATTR_VICTORY,       false, false, false, 240, 0,  0,   false},
    AttrCase{"JarClaimWithThePopup",     Where::Play, ATTR_HIDDEN_REWARD, 0,  7,  false, false, true,  false, false, true,  ATTR_VICTORY,       false, false, false, 240, 1,  0,   false},
    AttrCase{"JarClaimAfterItWent",      Where::Play, ATTR_HIDDEN_REWARD, 0,  7,  false, false, false, false, false, true,  ATTR_VICTORY,       false, false, false, 240, 0,  0,   false},
    AttrCase{"ShopOnThePlayLayer",       Where::Play, ATTR_SHOP,          0,  7,  false, false, false, true,  false, true,  ATTR_VICTORY,       false, false, false, 0,   0,  1,   false},
    AttrCase{"ShopOnTheLevelSelect",     Where::Pick, ATTR_SHOP,          0,  7,  false, false, false, false, true,  true,  ATTR_VICTORY,       false, false, false, 0,   0,  1,   false},
    AttrCase{"PaidHint",                 Where::Play, ATTR_HINT,          0,  7,  false, false, false, false, false, true,  ATTR_VICTORY,       false, false, false, 240, 0,  0,   false},
    AttrCase{"HomeOnlyTakesTheTotals",   Where::Home, ATTR_HINT,          0,  8,  false, false, false, false, false, true,  ATTR_HINT,          false, false, false, 240, 0,  0,   false},
    AttrCase{"HomeVictoryOpensNothing",  Where::Home, ATTR_VICTORY,       0,  8,  false, false, false, false, false, true,  ATTR_VICTORY,       false, false, false, 240, 0,  0,   false},
    AttrCase{"HomeCreditsThePurchase",   Where::Home, ATTR_SHOP,          0,  7,  false, false, false, false, true,  true,  ATTR_SHOP,          false, false, false, 0,   0,  0,   false},
    AttrCase{"RefusedOnThePlayScene",    Where::Play, ATTR_VICTORY,       1,  8,  false, false, false, false, false, false, ATTR_VICTORY,       false, false, false, 240, 0,  0,   true},
    AttrCase{"RefusedKeepsThePending",   Where::Pick, ATTR_SHOP,          1,  8,  false, false, false, false, true,  false, ATTR_SHOP,          false, false, false, 240, 0,  0,   true}),
    caseName);
// clang-format on

TEST_F(HomeTest, ARefusedReplyWithNoSceneOnlyRemovesTheSpinner) {
    // With no scene open there is nowhere to show an error, so neither the tip nor the return to
    // the main scene may be set off.
    installScenes();  // nothing opened yet
    ui()->ShowLoadingEffect();
    ASSERT_TRUE(ui()->PendingLoadingEffect());
    receive(7, attrReply(1, 5, 5, 5));
    frame();
    EXPECT_FALSE(ui()->PendingLoadingEffect());
    EXPECT_FALSE(ui()->isCurExist(TIP_NET_ERROR));
    EXPECT_FALSE(ui()->IsGotoMainScene());
    // The refused reply carried 5, so the 0 shows that its totals were dropped here too.
    EXPECT_EQ(ui()->PlayerMoney(), 0);
}

}  // namespace
}  // namespace home_test
