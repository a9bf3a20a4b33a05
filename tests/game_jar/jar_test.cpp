// The jar popup as the shipped game opens it: the play scene's jar button makes it on the play
// layer under tag 103, and the coin-change reply reaches it through the home layer's default
// link. The jars come from a small table with a gap: jar 3 has no row.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "HiddenRewardsLayer.h"
#include "csvreader/CsvReader.h"
#include "engine/core/EventListener.h"
#include "engine/render/Label.h"
#include "engine/render/ProgressTimer.h"
#include "engine/render/Sprite.h"
#include "tests/game_home/home_env.h"

namespace home_test {
namespace {

// Jars 1, 2 and 19 (rows 0, 1, 18); jar 3 (row 2) is missing.
constexpr const char* kJars =
    "id,word_count,word_counts,reward_coin\n"
    "int,int,int,int\n"
    "ID,need,need so far,coins\n"
    "0,5,5,25\n"
    "1,5,10,30\n"
    "18,4,60,250\n";

// Opens the jar popup from the play scene and drives it through button presses and hand-delivered
// server replies. Each test first calls playing() to fix the level, the coins and the two stored
// jar settings, then openJar() to get the popup. A claim sends a coin request, the reply comes in
// through deliver(), and the tests read the outcome from the stored jar id, the popup's labels and
// bar, and the messages sent. The CSV table is shared through a singleton, so the fixture swaps in
// its own rows and reloads the shipped ones afterwards.
class JarTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        ASSERT_TRUE(lwtest::loadSheets(
            {"sheets/RewardLayer.sheet", "sheets/GamePlay.sheet", "sheets/ShopScene.sheet"}));
        table()->createDBFromMemery(kJars, std::strlen(kJars));
        // The shipped follow-up, not the fixture's recorder.
        MainScene::Links().jarClaimed = MainScene::DefaultLinks().jarClaimed;
    }

    void TearDown() override {
        // The table object outlives the fixture, so without this reload later tests in the process
        // would read the three short rows.
        table()->openFile("config/csv/box/HiddenWord.csv");
        HomeTest::TearDown();
    }

    static HCSVFile* table() {
        return CsvReader::getInstance()->getCSVFileByName("box/HiddenWord");
    }

    /// Frames of 1/128 s (exact in binary); the wall clock moves along.
    void run(float seconds) { runFor(seconds, 128); }

    /// On the play scene of level 5 with 100 coins, the jar settings as given.
    void playing(int jar, int count) {
        startAtHome();
        ui()->DataLoadingOver(true);
        ui()->PlayerLevel(5);
        // The base for the later sums: a paid jar 1 makes 125, a paid last jar 350.
        ui()->PlayerMoney(100);
        ui()->PlayerScore(40);
        // A returning player: the first play's how-to-play pages would take every touch.
        store()->setIntegerForKey("first_login", 1);
        store()->setBoolForKey("rateushinted", true);
        ui()->OpenScence(SCENE_GAME, 5, false);
        frame();
        // A fatal failure here returns from this helper only. The calling test goes on, with the
        // jar settings below not written.
        ASSERT_EQ(ui()->CurentScene(), SCENE_GAME);
        // Written once the scene is open and before the popup exists, so it is the popup that
        // reads these values when openJar() makes it.
        store()->setIntegerForKey("current_reward_id", jar);
        store()->setIntegerForKey("current_unlocked_word_count", count);
        // Drops the messages sent while getting here, so that coinChanges() later counts only what
        // the test itself caused.
        takeSent();
    }

    /// Presses the jar button as the player does; the popup it opens.
    HiddenRewardsLayer* openJar() {
        play()->bottleClickCallback(nullptr);
        frame();
        return popup();
    }

    // Looks the popup up afresh on each call. It gives null when no child has the tag or the child
    // is of another type, which is how the close test sees that the popup is gone.
    HiddenRewardsLayer* popup() {
        return dynamic_cast<HiddenRewardsLayer*>(play()->getChildByTag(TAG_HIDDEN_REWARD));
    }

    int jarSetting() { return store()->getIntegerForKey("current_reward_id"); }

    // Empties the sent queue as it reads, messages of other ids included. A second call therefore
    // shows only requests sent since the first, which the resend tests rely on.
    std::vector<tutorial::CG_CHANGE_ATTR> coinChanges() {
        std::vector<tutorial::CG_CHANGE_ATTR> out;
        for (const SentFrame& f : takeSent()) {
            // Id 6 is the coin-change request; its reply is delivered as id 7.
            if (f.id == 6) out.push_back(f.as<tutorial::CG_CHANGE_ATTR>());
        }
        return out;
    }
};

// The cases fill this by position, so a field added or moved here must be added or moved in every
// case below.
struct ProgressCase {
    const char* name;
    int jar;
    int count;
    // expectations
    int storedJar;
    bool claim;  // Claim shown (else Close)
    // Held within 0 to 100 although the label is not: "7/5" goes with 100 and "-2/5" with 0.
    float percent;
    const char* label;
    const char* reward;
    int jarReward;
    // When true the test stops after the congratulation text, so percent, label, reward and
    // jarReward go unchecked.
    bool congratulated;
};

class JarProgressTest : public JarTest, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(JarProgressTest, ShowsTheCurrentJar) {
    const ProgressCase c = GetParam();
    playing(c.jar, c.count);
    HiddenRewardsLayer* jar = openJar();
    ASSERT_NE(jar, nullptr);
    EXPECT_EQ(jar->getLocalZOrder(), 5);
    // Opening the popup may itself write the setting: a stored 0 becomes jar 1.
    EXPECT_EQ(jarSetting(), c.storedJar);

    ASSERT_NE(jar->ClaimButton(), nullptr);
    ASSERT_NE(jar->CloseButton(), nullptr);
    EXPECT_EQ(jar->ClaimButton()->isVisible(), c.claim);
    EXPECT_EQ(jar->CloseButton()->isVisible(), !c.claim);
    EXPECT_EQ(jar->Congratulated(), c.congratulated);
    ASSERT_NE(jar->ProgressBar(), nullptr);
    EXPECT_EQ(jar->ProgressBar()->isVisible(), !c.congratulated);
    EXPECT_EQ(jar->RewardLabel()->isVisible(), !c.congratulated);
    EXPECT_EQ(jar->BarFrame()->isVisible(), !c.congratulated);
    EXPECT_EQ(jar->BarFrame2()->isVisible(), !c.congratulated);
    if (c.congratulated) {
        EXPECT_NE(jar->CongratsLabel()->getString().find("Congratulations!"), std::string::npos);
        EXPECT_NE(jar->CongratsLabel()->getString().find("You've found all the hidden words!"),
                  std::string::npos);
        return;
    }
    EXPECT_FLOAT_EQ(jar->ProgressBar()->getPercentage(), c.percent) << "shown at once";
    EXPECT_EQ(jar->ProgressBar()->getMidpoint(), lw::Vec2(0.f, 0.f));
    // With the midpoint at the left edge and change along x only, the bar fills from left to right
    // at full height.
    EXPECT_EQ(jar->ProgressBar()->getBarChangeRate(), lw::Vec2(1.f, 0.f));
    EXPECT_EQ(jar->ProgressLabel()->getString(), c.label);
    EXPECT_EQ(jar->RewardLabel()->getString(), c.reward);
    EXPECT_EQ(jar->JarReward(), c.jarReward);
    // Long enough for a run-down to show if opening started one; that belongs to a claim's reply
    // only.
    run(1.5f);
    EXPECT_FLOAT_EQ(jar->ProgressBar()->getPercentage(), c.percent) << "no run-down at opening";
    EXPECT_EQ(jar->CoinFlights(), 0);
}

// The words shown are the count less those used by earlier jars, that is count - (word_counts -
// word_count). For jar 19 with 57 words this is 57 - (60 - 4) = 1 of 4, or 25 percent. Jar 3 lies
// in the gap and still offers Claim, while 20 and 27 lie past the last id and congratulate.
INSTANTIATE_TEST_SUITE_P(
    Jars, JarProgressTest,
    ::testing::Values(
        ProgressCase{"Empty", 0, 0, 1, false, 0.f, "0/5", "25", 25, false},
        ProgressCase{"PartlyFull", 1, 3, 1, false, 60.f, "3/5", "25", 25, false},
        ProgressCase{"FullAboveNeed", 1, 7, 1, true, 100.f, "7/5", "25", 25, false},
        ProgressCase{"SecondJarCountsFromTheFirstsEnd", 2, 7, 2, false, 40.f, "2/5", "30", 30,
                     false},
        ProgressCase{"SecondJarBehindItsStart", 2, 3, 2, false, 0.f, "-2/5", "30", 30, false},
        ProgressCase{"LastJarPartly", 19, 57, 19, false, 25.f, "1/4", "250", 250, false},
        ProgressCase{"LastJarFull", 19, 60, 19, true, 100.f, "4/4", "250", 250, false},
        ProgressCase{"MissingRowIsFullAndPaysNothing", 3, 12, 3, true, 100.f, "12/0", "", 0, false},
        ProgressCase{"AllClaimed", 20, 80, 20, false, 0.f, "", "", 0, true},
        ProgressCase{"BeyondTheLastId", 27, 80, 27, false, 0.f, "", "", 0, true}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) { return info.param.name; });

TEST_F(JarTest, ClaimSendsItsCoinsOnceAndOnlyTheReplyAdvancesTheJar) {
    playing(1, 7);
    HiddenRewardsLayer* jar = openJar();
    ASSERT_NE(jar, nullptr);
    run(1.f);  // slid in
    // Sets a different value first, so that the check after the tap proves the claim changed it.
    ui()->IsVictory(ATTR_VICTORY);

    tap(jar->ClaimButton());
    frame();
    EXPECT_EQ(jarSetting(), 1) << "not advanced before the reply";
    EXPECT_EQ(ui()->IsVictory(), ATTR_HIDDEN_REWARD);
    EXPECT_TRUE(jar->ClaimPending());
    EXPECT_EQ(jar->ClaimedCoins(), 25);
    const std::vector<std::string> events = analytics();
    // The claim event carries 2 while the stored jar is still 1; the close event for the same jar
    // carries 1.
    EXPECT_NE(std::find(events.begin(), events.end(), "hidden_words/claim/2"), events.end());

    tap(jar->ClaimButton());  // again before the reply
    // Calls the handler directly as well, so the guard against a second claim must hold there and
    // not just in the button's touch handling.
    jar->obtainBtnCallBack(nullptr);
    frame();
    EXPECT_EQ(jarSetting(), 1) << "a second press skips no jar";

    const std::vector<tutorial::CG_CHANGE_ATTR> sent = coinChanges();
    ASSERT_EQ(sent.size(), 1u);
    // The request carries the amount to add, not the new total, and leaves score and level at 0
    // although the player has 40 and 5.
    EXPECT_EQ(sent[0].money(), 25);
    EXPECT_EQ(sent[0].score(), 0);
    EXPECT_EQ(sent[0].level(), 0);

    deliver(7, attrReply(0, 125, 40, 5));
    EXPECT_EQ(jarSetting(), 2) << "the confirming reply advances the jar";
    deliver(7, attrReply(0, 125, 40, 5));  // a stray second reply
    EXPECT_EQ(jarSetting(), 2) << "a jar advances once";
}

TEST_F(JarTest, AClaimWhoseReplyWasLostIsNotPaidTwice) {
    playing(1, 7);
    HiddenRewardsLayer* jar = openJar();
    ASSERT_NE(jar, nullptr);
    run(1.f);
    jar->obtainBtnCallBack(nullptr);
    frame();
    ASSERT_EQ(coinChanges().size(), 1u);
    EXPECT_EQ(jarSetting(), 1);
    // The reply never comes; the account data, reloaded, shows the coins; the jar is opened
    // again.
    ui()->DataLoadingOver(true);
    // 100 + 25: the reloaded balance is the one sign that the first claim was paid, and the only
    // difference in set-up from the next test.
    ui()->PlayerMoney(125);
    jar->updateRewordWindow(true);
    ASSERT_TRUE(jar->ClaimButton()->isVisible()) << "the jar still shows full";
    jar->obtainBtnCallBack(nullptr);
    frame();
    EXPECT_TRUE(coinChanges().empty()) << "paid already: nothing is sent again";
    // Here the jar advances without a reply, because the balance already holds its coins.
    EXPECT_EQ(jarSetting(), 2);
}

TEST_F(JarTest, AClaimWhoseReplyWasLostAndNotPaidIsSentAgain) {
    playing(1, 7);
    HiddenRewardsLayer* jar = openJar();
    ASSERT_NE(jar, nullptr);
    run(1.f);
    jar->obtainBtnCallBack(nullptr);
    frame();
    ASSERT_EQ(coinChanges().size(), 1u);
    // No reply; the account data reloads and shows no coins; the jar is opened again.
    ui()->DataLoadingOver(true);
    jar->updateRewordWindow(true);
    // Without a reload a second press sends nothing; after one that still shows 100 coins, the
    // same press sends the claim again.
    jar->obtainBtnCallBack(nullptr);
    frame();
    EXPECT_EQ(coinChanges().size(), 1u) << "the coins are claimed again";
    EXPECT_EQ(jarSetting(), 1);
    deliver(7, attrReply(0, 125, 40, 5));
    EXPECT_EQ(jarSetting(), 2);
}

TEST_F(JarTest, ReplyShowsTheNextJarRunsItsBarDownAndFliesTheCoins) {
    playing(1, 7);
    HiddenRewardsLayer* jar = openJar();
    ASSERT_NE(jar, nullptr);
    run(1.f);
    ASSERT_NE(jar->MoneyLabel(), nullptr);
    EXPECT_EQ(jar->MoneyLabel()->getString(), "100");
    ASSERT_NE(play()->jarRay, nullptr);
    play()->jarRay->setVisible(true);  // the full jar's ray
    jar->obtainBtnCallBack(nullptr);
    frame();
    takeSent();
    EXPECT_TRUE(play()->jarRay->isVisible()) << "the ray stays until the reply";

    deliver(7, attrReply(0, 125, 40, 5));
    // The reply refreshes the open popup in place, so the pointer taken before it stays valid.
    ASSERT_EQ(popup(), jar);
    EXPECT_FALSE(play()->jarRay->isVisible());
    EXPECT_EQ(ui()->PlayerMoney(), 125);
    EXPECT_EQ(ui()->IsVictory(), ATTR_VICTORY);
    EXPECT_FALSE(jar->ClaimPending());
    // Jar 2: 7 - (10 - 5) = 2 of 5.
    EXPECT_FALSE(jar->ClaimButton()->isVisible());
    EXPECT_TRUE(jar->CloseButton()->isVisible());
    EXPECT_EQ(jar->ProgressLabel()->getString(), "2/5");
    EXPECT_EQ(jar->RewardLabel()->getString(), "30");
    EXPECT_FLOAT_EQ(jar->BarTarget(), 40.f);
    EXPECT_GT(jar->ProgressBar()->getPercentage(), 90.f) << "starts from full";
    EXPECT_EQ(jar->CoinFlights(), 1);
    // The player's total is already 125 here; the label lags behind until the flying coins land.
    EXPECT_EQ(jar->MoneyLabel()->getString(), "100") << "the box counts on landing";

    // The run-down must still be under way at this point, so the bounds are loose: somewhere
    // between the full bar and the target of 40.
    run(0.3f);
    const float midway = jar->ProgressBar()->getPercentage();
    EXPECT_LT(midway, 90.f);
    EXPECT_GT(midway, 40.f);

    run(1.5f);
    EXPECT_FLOAT_EQ(jar->ProgressBar()->getPercentage(), 40.f);
    EXPECT_FLOAT_EQ(jar->BarShown(), 40.f) << "the run-down stops at the target";
    EXPECT_EQ(jar->CoinLandings(), 1);
    EXPECT_EQ(jar->MoneyLabel()->getString(), "125");
}

TEST_F(JarTest, ClaimingTheLastJarCongratulatesWithoutCoins) {
    playing(19, 60);
    HiddenRewardsLayer* jar = openJar();
    ASSERT_NE(jar, nullptr);
    run(0.1f);
    ASSERT_TRUE(jar->ClaimButton()->isVisible());
    jar->obtainBtnCallBack(nullptr);
    frame();
    EXPECT_EQ(coinChanges().at(0).money(), 250);
    deliver(7, attrReply(0, 350, 40, 5));

    // One past the last jar's id, the same state as the "AllClaimed" case above.
    EXPECT_EQ(jarSetting(), 20);
    EXPECT_TRUE(jar->Congratulated());
    EXPECT_FALSE(jar->ClaimButton()->isVisible());
    EXPECT_TRUE(jar->CloseButton()->isVisible());
    EXPECT_FALSE(jar->ProgressBar()->isVisible());
    EXPECT_FALSE(jar->RewardLabel()->isVisible());
    run(2.f);
    // The 250 coins are paid all the same; only their flight is left out.
    EXPECT_EQ(jar->CoinFlights(), 0);
}

TEST_F(JarTest, RefusedReplyLeavesTheJarToClaimAgainAndCloseToLeave) {
    playing(1, 5);
    HiddenRewardsLayer* jar = openJar();
    ASSERT_NE(jar, nullptr);
    jar->obtainBtnCallBack(nullptr);
    frame();
    takeSent();
    // A non-zero first value refuses the claim. The odd 999s would show up in the player's coins
    // if a refused reply were still applied.
    deliver(7, attrReply(1, 999, 999, 9));
    run(0.1f);

    EXPECT_EQ(ui()->PlayerMoney(), 100) << "no coins";
    EXPECT_EQ(jarSetting(), 1) << "the jar is still to be claimed";
    EXPECT_EQ(jar->CoinFlights(), 0);
    EXPECT_EQ(jar->ProgressLabel()->getString(), "5/5") << "not refreshed";
    // Claim stays hidden in this popup although the jar is unclaimed, so Close is the way out.
    EXPECT_FALSE(jar->ClaimButton()->isVisible());
    EXPECT_TRUE(jar->CloseButton()->isVisible());
    // The claim itself was taken from the queue before the reply, so this shows that a refusal
    // triggers no resend.
    EXPECT_TRUE(coinChanges().empty());
}

TEST_F(JarTest, CloseRemovesThePopupAndALaterReplyOnlyRefreshesTheCoins) {
    playing(1, 2);
    HiddenRewardsLayer* jar = openJar();
    ASSERT_NE(jar, nullptr);
    run(1.f);
    tap(jar->CloseButton());
    frame();
    EXPECT_EQ(popup(), nullptr);
    const std::vector<std::string> events = analytics();
    EXPECT_NE(std::find(events.begin(), events.end(), "hidden_words/close/1"), events.end());

    // Nothing was claimed, so the mode is set by hand to send the reply down the jar path with no
    // popup there to receive it.
    ui()->IsVictory(ATTR_HIDDEN_REWARD);
    deliver(7, attrReply(0, 130, 40, 5));
    EXPECT_EQ(ui()->PlayerMoney(), 130);
    EXPECT_EQ(jarSetting(), 1);
}

TEST_F(JarTest, PlusOpensOneShopOnThePopup) {
    playing(1, 2);
    HiddenRewardsLayer* jar = openJar();
    ASSERT_NE(jar, nullptr);
    run(1.f);
    ASSERT_NE(jar->PlusButton(), nullptr);
    tap(jar->PlusButton());
    frame();
    // The shop is a child of the popup, not of the play layer, so it is looked up on the jar.
    lw::Node* shop = jar->getChildByTag(TAG_SHOP);
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->getLocalZOrder(), 11);
    const std::vector<std::string> events = analytics();
    EXPECT_NE(std::find(events.begin(), events.end(), "coin_shop/coin_add/5"), events.end());
}

}  // namespace
}  // namespace home_test
