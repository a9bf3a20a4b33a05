// Special-letter coins, the victory's coin change and the opening of the level-complete popup.
// Requests are read back from the connection's send queue; the popup is a plain layer made by
// the home layer's popup link, which records what it is handed.

#include <string>
#include <vector>

#include "MainScene.h"
#include "UiManager.h"
#include "addressbook.pb.h"
#include "engine/core/Layer.h"
#include "engine/core/Scene.h"
#include "engine/core/TimeSource.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/services/FileUtils.h"
#include "engine/services/UserDefault.h"
#include "net/SyncTimer.h"
#include "net/msgPocket.h"
#include "net/netWork.h"
#include "tests/game_play/play_env.h"

namespace {

using gp::Change;

struct PopupCall {
    int money, score, stage;
    bool event;
};

constexpr int kVersion = 4;
constexpr int kMoney = 100;
constexpr int kScore = 200;

class Victory : public gp::PlayTest {
protected:
    void SetUp() override {
        gp::PlayTest::SetUp();
        injectClock(1'800'000'000'000LL);
        QRTV::syncTimer.reset();
        QRTV::syncTimer.update();

        ui = UiManager::getInstance();
        ui->PlayerMoney(kMoney);
        ui->PlayerScore(kScore);
        ui->ServerVision(kVersion);
        ui->DataLoadingOver(true);
        ui->IsVictory(ATTR_VICTORY);
        netWork::getInstance()->markConnected();
        sent();
        lw::UserDefault::getInstance()->deleteValueForKey("activealreadyfinish");
        gp::clearWordStore();
        savedLinks_ = MainScene::Links();
        MainScene::Links().makeStageClear = [this](int money, int score, int stage, bool event) {
            popups.push_back({money, score, stage, event});
            return lw::Layer::create();
        };
    }

    void TearDown() override {
        MainScene::Links() = savedLinks_;
        if (lw::Node* scene = ui->GetCurentScence()) scene->removeChildByTag(TAG_STAGE_CLEAR);
        ui->RemoveLoadingEffect();
        sent();
        ui->DataLoadingOver(false);
        QRTV::syncTimer.reset();
        gp::PlayTest::TearDown();
    }

    /// The coin changes queued since the last call.
    static std::vector<Change> sent() { return gp::sentChanges(); }

    void find(const std::string& word) {
        play()->currentWord = word;
        ASSERT_TRUE(play()->CheckWord()) << word;
        play()->currentWord.clear();
    }

    void start(int level, int playerLevel, bool event = false) {
        setPlayerLevel(playerLevel);
        gp::open(level, event);
        sent();
        popups.clear();
    }

    /// Coins on their way to the coin box.
    static size_t flyingCoins() {
        size_t n = 0;
        for (lw::Node* child : play()->getChildren())
            n += child->getTag() == GamePlay::kFlyingCoinTag;
        return n;
    }

    static GamePlay* play() { return gp::play(); }

    /// The victory's one coin change, as `want` on the version the game holds, with the status
    /// put back to a victory; or, when it `sends` nothing, no change.
    void expectVictorySent(const std::vector<Change>& changes, bool sends, const Change& want) {
        if (!sends) {
            EXPECT_TRUE(changes.empty());
            return;
        }
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].money, want.money);
        EXPECT_EQ(changes[0].score, want.score);
        EXPECT_EQ(changes[0].level, want.level);
        EXPECT_EQ(changes[0].version, kVersion);
        EXPECT_EQ(ui->IsVictory(), ATTR_VICTORY);
    }
    std::string coinText() const { return play()->coinLabel->getString(); }
    void advanceMs(long long ms) {
        GameHarness::advanceMs(ms);
        QRTV::syncTimer.update();
    }

    UiManager* ui = nullptr;
    std::vector<PopupCall> popups;
    MainSceneLinks savedLinks_;
};

// ---- the victory's request ----

struct VictoryCase {
    const char* name;
    int playerLevel;
    bool event;
    bool eventFinished;
    std::vector<std::string> bonusFound;  // found before the last board word
    const char* scoredBefore;             // word store value under -(level), "" for none
    bool sends;
    Change change;  // when it sends (version is always kVersion)
};

class VictoryRequest : public Victory, public ::testing::WithParamInterface<VictoryCase> {};

TEST_P(VictoryRequest, LastBoardWordSendsOneCoinChangeOrNone) {
    const VictoryCase& c = GetParam();
    if (*c.scoredBefore) {
        std::string words = c.scoredBefore;
        ui->AddPlayerData(-gp::kCat, words);
    }
    lw::UserDefault::getInstance()->setBoolForKey("activealreadyfinish", c.eventFinished);
    const int level = c.event ? static_cast<int>(gp::kSun) : static_cast<int>(gp::kCat);
    start(level, c.playerLevel, c.event);
    for (const std::string& w : c.bonusFound) find(w);
    const std::vector<std::string> words = play()->boardWords;
    ASSERT_EQ(words.size(), 2u);

    find(words[0]);
    EXPECT_TRUE(sent().empty()) << "no special letters: nothing before the last word";
    ui->IsVictory(ATTR_HINT);  // must be set again by the victory when it sends
    find(words[1]);
    const std::vector<Change> changes = sent();
    expectVictorySent(changes, c.sends, c.change);
    EXPECT_EQ(play()->foundBonusWords, c.bonusFound) << "found bonus words stay known";
    EXPECT_EQ(ui->PlayerMoney(), kMoney) << "totals change only by a reply";
    EXPECT_EQ(ui->PlayerScore(), kScore);

    // A second check in the same level start does nothing.
    play()->checkVictory();
    EXPECT_TRUE(sent().empty());

    // Without a reply the popup opens, once, after the box chain and one more second.
    gp::runFor(2.5f);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].money, kMoney);
    EXPECT_EQ(popups[0].score, kScore);
    EXPECT_EQ(popups[0].stage, level);
    EXPECT_EQ(popups[0].event, c.event);
    EXPECT_NE(ui->GetCurentScence()->getChildByTag(TAG_STAGE_CLEAR), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VictoryRequest,
    ::testing::Values(
        VictoryCase{"FirstCompletion", gp::kCat, false, false, {}, "", true, {30, 10, 1}},
        VictoryCase{"PlayerLevelZero", 0, false, false, {}, "", true, {30, 10, 2}},
        VictoryCase{"FirstCompletionWithBonus",
                    gp::kCat,
                    false,
                    false,
                    {"at", "sat"},
                    "",
                    true,
                    {30, 20, 1}},
        VictoryCase{"ReplayWithoutBonus", gp::kCat + 2, false, false, {}, "", false, {}},
        VictoryCase{
            "ReplayWithNewBonus", gp::kCat + 2, false, false, {"at", "sat"}, "at", true, {0, 5, 0}},
        VictoryCase{"ReplayWithScoredBonus", gp::kCat + 2, false, false, {"at"}, "at", false, {}},
        VictoryCase{"EventLevel", gp::kCat + 2, true, false, {}, "", true, {100, 10, 0}},
        VictoryCase{"EventLevelFinished", gp::kCat + 2, true, true, {}, "", false, {}}),
    [](const ::testing::TestParamInfo<VictoryCase>& info) { return std::string(info.param.name); });

TEST_F(Victory, BonusScoreIsRecordedOnceTheVictoryIsConfirmed) {
    start(gp::kCat, gp::kCat);
    play()->foundBonusWords = {"sat", "at"};
    EXPECT_EQ(play()->CheckHindScore(), 10);
    EXPECT_EQ(ui->queryDd(-gp::kCat), "") << "not scored before the server confirms";
    EXPECT_EQ(play()->CheckHindScore(), 10) << "a victory sent again carries the same score";
    play()->RecordVictoryBonus();
    EXPECT_EQ(ui->queryDd(-gp::kCat), "sat|at");
    EXPECT_EQ(play()->CheckHindScore(), 0);
    play()->foundBonusWords = {"at", "as"};  // one new, appended behind the scored ones
    EXPECT_EQ(play()->CheckHindScore(), 5);
    play()->RecordVictoryBonus();
    EXPECT_EQ(ui->queryDd(-gp::kCat), "sat|at|as");
}

TEST_F(Victory, VictorySentAgainCarriesTheBonusScoreUntilTheReplyConfirmsIt) {
    start(gp::kCat, gp::kCat);
    find("at");
    find("cat");
    find("act");
    std::vector<Change> changes = sent();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].score, 10 + 5);

    // The reply is lost; the account data reloads on the play scene and sends it again.
    play()->IsVictory(false);
    play()->checkVictory();
    changes = sent();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].money, 30);
    EXPECT_EQ(changes[0].score, 10 + 5) << "the same score as the first";
    EXPECT_EQ(changes[0].level, 1);
    EXPECT_EQ(ui->queryDd(-gp::kCat), "");

    // The reply confirms it (what the coin-change reply handler does for a victory).
    play()->RecordVictoryBonus();
    EXPECT_EQ(ui->queryDd(-gp::kCat), "at");
    EXPECT_EQ(play()->CheckHindScore(), 0) << "scored once";
}

// ---- a complete board restored ----

struct RestoredCase {
    const char* name;
    int level;
    int playerLevel;
    std::vector<std::string> saved;  // the saved found words, in the order found
    const char* bonusFound;          // word store value under the level
    bool sends;
    Change change;
};

class RestoredBoard : public Victory, public ::testing::WithParamInterface<RestoredCase> {};

TEST_P(RestoredBoard, WinsTheLevelOnceAsIfTheLastWordHadJustBeenFound) {
    const RestoredCase& c = GetParam();
    if (*c.bonusFound) {
        std::string words = c.bonusFound;
        ui->AddPlayerData(c.level, words);
    }
    auto* settings = lw::UserDefault::getInstance();
    settings->setIntegerForKey("curhistory", c.playerLevel);
    ui->ClearGamePlayRightWord();
    for (std::string w : c.saved) {
        std::vector<std::string> one{w};
        ui->PushSaveGamePlayRightWord(one.begin());
    }
    setPlayerLevel(c.playerLevel);
    gp::open(c.level, false, false);
    const std::vector<Change> changes = sent();
    expectVictorySent(changes, c.sends, c.change);
    gp::runFor(4.f);
    EXPECT_TRUE(sent().empty()) << "once";
    EXPECT_EQ(popups.size(), c.sends ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoredBoard,
    ::testing::Values(
        RestoredCase{"CompleteBoard", gp::kCat, gp::kCat, {"cat", "act"}, "", true, {30, 10, 1}},
        RestoredCase{
            "WithItsBonusWord", gp::kCat, gp::kCat, {"act", "cat"}, "sat", true, {30, 15, 1}},
        RestoredCase{"LastWordPaysItsLetters",
                     gp::kCoins,
                     gp::kCoins,
                     {"cat", "sat", "act"},
                     "",
                     true,
                     {30 + 10, 10, 1}},
        RestoredCase{"BoardNotComplete", gp::kCat, gp::kCat, {"cat"}, "", false, {}},
        RestoredCase{"TheServerHasIt", gp::kCat, gp::kCat + 1, {"cat", "act"}, "", false, {}}),
    [](const ::testing::TestParamInfo<RestoredCase>& info) {
        return std::string(info.param.name);
    });

// ---- special letters ----

TEST_F(Victory, SpecialLettersPayTheirCoinsAndFlyToTheCoinBox) {
    start(gp::kCoins, gp::kCoins);
    std::vector<lw::Vec2> letters;
    for (size_t j : {0u, 1u})  // c and a of cat
        letters.push_back(
            play()->board->convertToWorldSpace(play()->wordBoxes["cat"][j]->getPosition()));

    find("cat");
    const std::vector<Change> changes = sent();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].money, 10);
    EXPECT_EQ(changes[0].score, 0);
    EXPECT_EQ(changes[0].level, 0);
    EXPECT_EQ(ui->IsVictory(), ATTR_SPECIAL_WORD);
    EXPECT_TRUE(play()->IsPlaySpecilEffect());
    EXPECT_FALSE(play()->SpecialWordIsEmpty());
    EXPECT_EQ(play()->specialCoinPoints, letters);

    // Each coin starts on its letter and lands two coin widths left of the coin box.
    ASSERT_EQ(flyingCoins(), 2u);
    std::vector<lw::Node*> coins;
    for (lw::Node* child : play()->getChildren())
        if (child->getTag() == GamePlay::kFlyingCoinTag) coins.push_back(child);
    EXPECT_EQ(coins[0]->getPosition(), letters[0]);
    EXPECT_EQ(coins[1]->getPosition(), letters[1]);
    const lw::Vec2 target = play()->coinBox->getPosition() - lw::Vec2(2.f * gp::kCoinSize, 0.f);
    gp::runFor(0.8f);  // the first coin has arrived and is popping, the second still flies
    EXPECT_LT(coins[0]->getPosition().distance(target), 0.01f);
    EXPECT_GT(coins[1]->getPosition().distance(target), 1.f);
    EXPECT_EQ(coinText(), std::to_string(kMoney));

    gp::runFor(0.2f);  // 0.91 s: the first has landed, 0.2 s before the second
    EXPECT_EQ(flyingCoins(), 1u);
    EXPECT_EQ(coinText(), std::to_string(kMoney + 5));
    EXPECT_TRUE(play()->IsPlaySpecilEffect());
    gp::runFor(0.25f);
    EXPECT_EQ(flyingCoins(), 0u);
    EXPECT_EQ(coinText(), std::to_string(kMoney + 10));
    EXPECT_EQ(play()->OldMoney(), kMoney + 10);
    EXPECT_FALSE(play()->IsPlaySpecilEffect());
    EXPECT_TRUE(play()->SpecialWordIsEmpty());
    EXPECT_EQ(ui->PlayerMoney(), kMoney) << "the total is set only by the reply";
    EXPECT_TRUE(popups.empty());

    // A later check (the account data reloading on this scene) pays nothing again.
    play()->checkVictory();
    EXPECT_TRUE(sent().empty());
}

TEST_F(Victory, LastWordPaysItsLettersInTheVictory) {
    start(gp::kCoins, gp::kCoins);
    find("sat");
    EXPECT_TRUE(sent().empty()) << "sat has no special letter";
    find("cat");
    ASSERT_EQ(sent().size(), 1u);
    gp::runFor(1.5f);
    find("act");  // two special letters, and the last board word
    const std::vector<Change> changes = sent();
    ASSERT_EQ(changes.size(), 1u) << "no separate special-letter request";
    EXPECT_EQ(changes[0].money, 30 + 10);
    EXPECT_EQ(changes[0].score, 10);
    EXPECT_EQ(changes[0].level, 1);
    EXPECT_EQ(ui->IsVictory(), ATTR_VICTORY);
    EXPECT_EQ(flyingCoins(), 2u) << "its coins still fly";

    // The reply arrived while the coins fly: the last coin opens the popup.
    play()->OldScore(kScore);
    play()->ShowNext(true);
    gp::runFor(1.0f);
    EXPECT_TRUE(popups.empty());
    gp::runFor(0.3f);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].money, kMoney + 10) << "the coins counted up while they landed";
    EXPECT_EQ(popups[0].score, kScore);
    gp::runFor(1.5f);
    EXPECT_EQ(popups.size(), 1u) << "the one-second check finds it there";
}

TEST_F(Victory, SecondWordWhileCoinsFlyPaysOnlyItsOwnLetters) {
    start(gp::kCoins, gp::kCoins);
    find("cat");
    gp::runFor(0.3f);
    find("act");  // sat is still on the board: no victory yet
    const std::vector<Change> changes = sent();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].money, 10);
    EXPECT_EQ(changes[1].money, 10) << "act's two letters only";
    EXPECT_EQ(flyingCoins(), 4u) << "cat's two coins still fly with act's two";
    gp::runFor(0.85f);  // cat's coins have landed, act's have not
    EXPECT_EQ(flyingCoins(), 2u);
    EXPECT_TRUE(play()->IsPlaySpecilEffect()) << "cat's coins do not end act's flight";
    EXPECT_FALSE(play()->SpecialWordIsEmpty());
    EXPECT_EQ(coinText(), std::to_string(kMoney + 10));
    gp::runFor(0.45f);
    EXPECT_EQ(flyingCoins(), 0u);
    EXPECT_EQ(coinText(), std::to_string(kMoney + 20));
    EXPECT_FALSE(play()->IsPlaySpecilEffect());
    EXPECT_TRUE(play()->SpecialWordIsEmpty());
    EXPECT_EQ(ui->PlayerMoney(), kMoney);
}

TEST_F(Victory, SpecialLettersPayOnlyOnThePlayersOwnLevel) {
    start(gp::kCoins, gp::kCoins + 1);  // a replay
    EXPECT_TRUE(play()->specialLetters.empty());
    find("cat");
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(flyingCoins(), 0u);
    EXPECT_FALSE(play()->IsPlaySpecilEffect());
}

TEST_F(Victory, LevelStartDropsCoinsAndThePopupDelayOfTheLastOne) {
    start(gp::kCoins, gp::kCoins);
    find("cat");
    ASSERT_EQ(flyingCoins(), 2u);
    start(gp::kCoins, gp::kCoins);
    EXPECT_EQ(flyingCoins(), 0u);
    EXPECT_EQ(coinText(), std::to_string(kMoney));
    gp::runFor(1.5f);
    EXPECT_EQ(coinText(), std::to_string(kMoney)) << "no coin of the last start lands";

    start(gp::kCat, gp::kCat);
    find("cat");
    find("act");
    gp::runFor(0.6f);  // the chain is over: the popup waits its second
    ASSERT_NE(play()->getActionByTag(GamePlay::kPopupDelayTag), nullptr);
    start(gp::kCat, gp::kCat);
    gp::runFor(1.5f);
    EXPECT_TRUE(popups.empty());
}

// ---- effect time-outs and the per-frame order ----

TEST_F(Victory, EffectsHoldThePopupBackForAtMostTwoSeconds) {
    start(gp::kCoins, gp::kCoins);
    find("sat");
    find("cat");
    gp::runFor(1.5f);
    // The last word's box chain and coin flight stall (their actions never end).
    find("act");
    for (lw::Sprite* box : play()->wordBoxes["act"]) box->stopAllActions();
    for (lw::Node* child : play()->getChildren())
        if (child->getTag() == GamePlay::kFlyingCoinTag) child->stopAllActions();
    gp::runFor(3.f);
    EXPECT_TRUE(play()->IsPlayEffect());
    EXPECT_TRUE(play()->IsPlaySpecilEffect());
    EXPECT_TRUE(play()->PopupPending());
    EXPECT_TRUE(popups.empty());

    advanceMs(1900);
    play()->update(0.f);
    EXPECT_TRUE(play()->IsPlayEffect());
    EXPECT_TRUE(play()->IsPlaySpecilEffect());
    advanceMs(200);  // 2.1 s of game clock since both started
    // One frame: the time-outs run first, so the same frame's popup check already schedules
    // the popup's second.
    play()->update(0.f);
    EXPECT_FALSE(play()->IsPlayEffect());
    EXPECT_FALSE(play()->IsPlaySpecilEffect());
    EXPECT_FALSE(play()->PopupPending());
    EXPECT_NE(play()->getActionByTag(GamePlay::kPopupDelayTag), nullptr);
    gp::runFor(0.9f);
    EXPECT_TRUE(popups.empty());
    gp::runFor(0.2f);
    EXPECT_EQ(popups.size(), 1u);
}

TEST_F(Victory, ReplyDuringTheBoxChainOpensThePopupAtItsEndOnly) {
    start(gp::kCat, gp::kCat);
    find("cat");
    gp::runFor(1.f);
    find("act");
    // What the victory reply does while the boxes still fill.
    play()->ShowNext(true);
    play()->OldMoney(kMoney);
    play()->OldScore(kScore);
    gp::runFor(0.3f);
    EXPECT_TRUE(popups.empty()) << "three boxes of 0.16 s";
    gp::runFor(0.3f);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_FALSE(play()->ShowNext());
    gp::runFor(2.f);
    EXPECT_EQ(popups.size(), 1u);
}

TEST_F(Victory, APopupAlreadyThereIsNotAddedAgain) {
    start(gp::kCat, gp::kCat + 2);  // a replay without a request: the popup follows the chain
    lw::Node* earlier = lw::Layer::create();
    ui->GetCurentScence()->addChild(earlier, 5, TAG_STAGE_CLEAR);
    find("cat");
    find("act");
    gp::runFor(2.5f);
    EXPECT_TRUE(popups.empty());
    EXPECT_FALSE(play()->PopupPending());
    EXPECT_EQ(ui->GetCurentScence()->getChildByTag(TAG_STAGE_CLEAR), earlier);
}

}  // namespace
