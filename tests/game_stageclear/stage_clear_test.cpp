// The level-complete popup as the shipped game opens it: a victory reply on the play scene
// makes it through the home layer's default link, on the current scene under tag 102.

#include <algorithm>
#include <cmath>
#include <functional>

#include "ShopPopLayer.h"
#include "StageClearLayer.h"
#include "csvreader/CsvReader.h"
#include "engine/core/EventListener.h"
#include "engine/core/GLView.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "tests/game_home/home_env.h"
#include "tip.h"

namespace home_test {
namespace {

// Drives the level-complete popup through the running play scene: a stage is opened with known
// totals, a victory reply with new totals is delivered, and the popup that appears is stepped
// through game time. Old totals must be in place before the reply, because the popup counts from
// them to the new ones. Tables of cases cover stars, score count-up, coin flight, the Next button,
// the feedback question and the interstitial. Single tests cover sparkle timing, layout on a
// cropped view, duplicate openings and the shop. Timing is part of what is checked, so the lengths
// passed to run() matter.
constexpr int kLastStage = 165;      // rows of "Stage/StageLevel"
constexpr int kLastEventStage = 12;  // rows of "Stage/ActiveMap"
// With no bonus words to find, this stage gives three stars, so tests that are not about stars use
// it to get the same star timing without storing found words.
constexpr int kNoBonusStage = 3;     // an empty "HideWord"

// Shared steps for the popup tests: playing() sets the old totals and opens a stage,
// victoryReply() brings the new totals, and popup() looks up the result. They are meant to be
// called in that order.
class StageClearTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        ASSERT_TRUE(lwtest::loadSheets(
            {"sheets/StageClearLayer.sheet", "sheets/GamePlay.sheet", "sheets/SignLayer.sheet"}));
        // The shipped popup, not the fixture's recorder.
        MainScene::Links().makeStageClear = MainScene::DefaultLinks().makeStageClear;
        // Registers the ad call with the recorder so that callsOf("ShowApplovinAd") can count it
        // in the interstitial cases.
        record("ShowApplovinAd", "()V");
    }

    /// On the play scene at `stage` (an event level when `event`), with the given totals.
    void playing(int stage, bool event, int money, int score) {
        startAtHome();
        advanceMs(1000);
        frame();
        ui()->DataLoadingOver(true);
        // Level and totals are set before the scene opens. An event run keeps the ordinary player
        // level at 1, since its stage number travels separately.
        ui()->PlayerLevel(event ? 1 : stage);
        ui()->PlayerMoney(money);
        ui()->PlayerScore(score);
        if (event) {
            // An event stage is passed through the saved "activelevel" and not as an argument, so
            // OpenScence gets -1 and the value has to be stored first.
            store()->setIntegerForKey("activelevel", stage);
            ui()->OpenScence(SCENE_GAME, -1, true);
        } else {
            ui()->OpenScence(SCENE_GAME, stage, false);
        }
        frame();
        ASSERT_EQ(ui()->CurentScene(), SCENE_GAME);
        ASSERT_EQ(ui()->CurStage(), stage);
        ASSERT_EQ(play()->IsActive(), event);
        // Drops the requests sent while the stage was opening, so that a later takeSent() returns
        // just what the test itself caused.
        takeSent();
    }

    /// The victory's coin-change reply with the new totals; it opens the popup.
    void victoryReply(int money, int score, int level) {
        // The reply holds only totals and a level, so the victory mark has to be set before it is
        // delivered.
        ui()->IsVictory(ATTR_VICTORY);
        deliver(7, attrReply(0, money, score, level));
    }

    // Returns null both when no child has the tag and when the tagged child is of another type.
    // Tests ask again after closing, because an earlier pointer may refer to a removed popup.
    StageClearLayer* popup() {
        lw::Node* scene = ui()->GetCurentScence();
        return scene ? dynamic_cast<StageClearLayer*>(scene->getChildByTag(TAG_STAGE_CLEAR))
                     : nullptr;
    }

    // getChildByTag() stops at one match and would hide a duplicate, so this walks the children
    // and counts the tag. A current scene must exist.
    int popupsOnScene() {
        int n = 0;
        for (lw::Node* child : ui()->GetCurentScence()->getChildren()) {
            if (child->getTag() == TAG_STAGE_CLEAR) ++n;
        }
        return n;
    }

    // Counts coin sounds among the effects the audio engine lists as active, so it reads the
    // engine's state and not a log of play calls.
    static int coinSounds() {
        int n = 0;
        for (const auto& [id, effect] : lw::SimpleAudio::getInstance()->activeEffects()) {
            if (effect.path == "Audio/addCoinSound.mp3") ++n;
        }
        return n;
    }

    // Accepts a dialog that the manager reports as existing as well as one already on screen, so a
    // check does not depend on which of the two states it has reached.
    bool tipAsked(TipType kind) { return ui()->isCurExist(kind) || ui()->ShownTipType() == kind; }

    /// The popup fully shown: stars, count-up, Next and the coin flight are over.
    void runToTheEnd() { run(8.f); }
};

// ---- stars ----

enum class Found { None, First, All };

// One star scenario. With bonus words in the stage, none found gives one star, some give two and
// all give three; a stage without them and an event level give three outright.
struct StarCase {
    const char* name;
    int stage;  // 0: the first stage of the shipped table with two or more bonus words
    bool event;
    Found found;  // which of the stage's bonus words were found
    int stars;
};

// Stages count from 1 and sheet rows from 0, so stage 3 reads row 2. A sheet that is not loaded
// yields an empty string.
std::string hideWords(int stage) {
    const auto* row = CsvReader::getInstance()->getCSVFileByName("Stage/StageLevel");
    return row ? row->getRowData(stage - 1)["HideWord"].asString() : std::string();
}

// Two words are the least that can tell "some found" from "all found". Returns 0 when no stage
// qualifies, which the star test rejects before opening anything.
int stageWithBonusWords() {
    for (int stage = 1; stage <= kLastStage; ++stage) {
        if (UiManager::split(hideWords(stage), "|").size() >= 2) return stage;
    }
    return 0;
}

class StarTest : public StageClearTest, public ::testing::WithParamInterface<StarCase> {};

// Checks the star count at the build, then steps one interval at a time to see that each star
// lights in its turn and that no extra one follows.
TEST_P(StarTest, CountsTheFoundBonusWordsAndLightsThatManyStarsOneEvery300ms) {
    StarCase c = GetParam();
    if (c.stage == 0) c.stage = stageWithBonusWords();
    ASSERT_GT(c.stage, 0);
    playing(c.stage, c.event, 50, 100);
    const auto bonus = UiManager::split(hideWords(c.stage), "|");
    // The event level and the stage without bonus words make no promise about this row, so the
    // requirement of two words is limited to the other cases.
    if (!c.event && c.stage != kNoBonusStage) {
        ASSERT_GE(bonus.size(), 2u);
    }
    std::string found;
    if (c.found == Found::First) found = bonus.at(0);
    // The whole cell is passed on unsplit, so several found words are stored with the same "|"
    // separator that the sheet uses.
    if (c.found == Found::All) found = hideWords(c.stage);
    // Stored before the reply, so the words are in place whenever the popup reads them.
    if (!found.empty()) ui()->AddPlayerData(c.stage, found);
    victoryReply(80, 100, c.event ? 1 : c.stage + 1);
    StageClearLayer* p = popup();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->StageNumber(), c.stage);
    EXPECT_EQ(p->EventFlag(), c.event ? 1 : 0);
    EXPECT_EQ(p->Panel(), nullptr) << "built only after half a second";

    run(0.5f);
    ASSERT_NE(p->Panel(), nullptr);
    EXPECT_EQ(p->StarCount(), c.stars);
    // At the build the star count is already known but no star is lit; the lighting is a separate,
    // timed step.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(p->LightStar(i)->isVisible());

    for (int shown = 1; shown <= 3; ++shown) {
        run(StageClearLayer::kStarInterval);
        // With two stars the expected count runs 1, 2, 2: the third interval must not light
        // another.
        const int expected = std::min(shown, c.stars);
        EXPECT_EQ(p->StarsShown(), expected) << "after star step " << shown;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(p->LightStar(i)->isVisible(), i < expected) << "star " << i;
        }
    }
    // Gives the last star time to finish its animation before the resting opacity, scale and angle
    // are read.
    run(1.f);
    for (int i = 0; i < c.stars; ++i) {
        EXPECT_EQ(p->LightStar(i)->getOpacity(), 255);
        EXPECT_NEAR(p->LightStar(i)->getScaleX(), 1.f, 1e-4);
        // The angle is reduced modulo 360 because whole turns leave the star upright: 720 counts
        // the same as 0.
        EXPECT_NEAR(std::fmod(p->LightStar(i)->getRotation(), 360.f), 0.f, 1e-3) << "upright";
    }
    // By now 1.9 s have passed since the build, three intervals of 0.3 s plus one second, and the
    // full set of sparkles has been made.
    EXPECT_EQ(p->SparklesMade(), StageClearLayer::kSparkles);
}

// Finds the exact build frame by small steps, then checks that the first sparkle does not wait a
// full 100 ms.
TEST_F(StageClearTest, FirstSparkleComesOnTheFrameAfterTheBuildThenOneEvery100ms) {
    playing(kNoBonusStage, false, 50, 100);
    victoryReply(80, 100, kNoBonusStage + 1);
    StageClearLayer* p = popup();
    ASSERT_NE(p, nullptr);
    // Half a second takes 32 steps of 1/64 s. The limit of 100 ends the loop if the panel is not
    // built, and the assertion after it then reports the failure.
    int guard = 0;
    while (!p->Panel() && ++guard < 100) run(1.f / 64.f);
    ASSERT_NE(p->Panel(), nullptr);
    EXPECT_EQ(p->SparklesMade(), 0) << "the build frame makes none";
    run(1.f / 64.f);
    EXPECT_EQ(p->SparklesMade(), 1) << "the first sparkle comes on the next frame";
    run(0.1f);
    EXPECT_EQ(p->SparklesMade(), 2);
    run(0.1f);
    EXPECT_EQ(p->SparklesMade(), 3);
}

// GoogleTest needs unique suffixes of letters, digits and underscores, which the case names are
// chosen to satisfy.
std::string starName(const ::testing::TestParamInfo<StarCase>& info) {
    return info.param.name;
}

// Stage 0 in a row is replaced inside the test by the found stage, since the sheet is not loaded
// yet when these values are created.
INSTANTIATE_TEST_SUITE_P(Cases, StarTest,
                         ::testing::Values(StarCase{"NoBonusWords", kNoBonusStage, false,
                                                    Found::None, 3},
                                           StarCase{"NoneFound", 0, false, Found::None, 1},
                                           StarCase{"SomeFound", 0, false, Found::First, 2},
                                           StarCase{"AllFound", 0, false, Found::All, 3},
                                           StarCase{"EventLevel", 5, true, Found::None, 3}),
                         starName);

// ---- score, Next and the coin flight ----

struct CountCase {
    const char* name;
    // Old values are set before the stage opens, and new ones arrive with the reply.
    int oldScore, newScore, oldMoney, newMoney;
    bool nextFadesIn;
    bool coinFlies;
};

// Runs the part after the stars: score count-up, then Next, then the coin flight. Each step
// depends on the one before it.
class CountTest : public StageClearTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountTest, CountsTheScoreUpThenShowsNextAndFliesTheCoinIntoTheMoneyBox) {
    const CountCase c = GetParam();
    playing(kNoBonusStage, false, c.oldMoney, c.oldScore);
    victoryReply(c.newMoney, c.newScore, kNoBonusStage + 1);
    StageClearLayer* p = popup();
    ASSERT_NE(p, nullptr);
    run(0.6f);
    ASSERT_NE(p->ScoreLabel(), nullptr);
    EXPECT_EQ(p->ScoreLabel()->getString(), std::to_string(c.oldScore));
    ASSERT_NE(p->MoneyLabel(), nullptr) << "the money box follows the build by one frame";
    EXPECT_EQ(p->MoneyLabel()->getString(), std::to_string(c.oldMoney));
    // The ordinary reward text does not follow the money difference: it reads 30 even in the case
    // where money stays at 50.
    EXPECT_EQ(p->CoinAmount()->getString(), "30");

    // Three stars end 1.4 s after the reply; the count-up starts 0.3 s later and moves by one
    // per 0.1 s.
    const int gain = c.newScore - c.oldScore;
    // A small gain would be finished before the midway look, so only the case from 100 to 112 is
    // checked there.
    if (gain >= 10) {
        // This stops 2.1 s after the reply. Counting began at about 1.7 s, so about four steps
        // have been made and the label is near 104, between 100 and 112.
        run(2.1f - 0.6f);
        const int midway = std::stoi(p->ScoreLabel()->getString());
        EXPECT_GT(midway, c.oldScore);
        EXPECT_LT(midway, c.newScore) << "one step per 0.1 s, not at once";
    }

    runToTheEnd();
    // A new score below the old one leaves the label alone: from 100 to 90 it still reads 100.
    EXPECT_EQ(p->ScoreLabel()->getString(), std::to_string(std::max(c.oldScore, c.newScore)));
    // With the lower score the count-up does not complete, so Next stays transparent and the coin
    // stays put although money rose from 50 to 80. An equal score counts as complete.
    EXPECT_EQ(p->NextButton()->getOpacity(), c.nextFadesIn ? 255 : 0);
    if (c.coinFlies) {
        EXPECT_EQ(p->MoneyLabel()->getString(), std::to_string(c.newMoney));
        EXPECT_NEAR(p->Coin()->getPosition().x, p->CoinTarget().x, 1e-3);
        EXPECT_NEAR(p->Coin()->getPosition().y, p->CoinTarget().y, 1e-3);
        EXPECT_NEAR(p->CoinAmount()->getPosition().x, p->AmountTarget().x, 1e-3);
        EXPECT_NEAR(p->CoinAmount()->getPosition().y, p->AmountTarget().y, 1e-3);
        // The coin shrinks away as it reaches the box, so its final scale is zero.
        EXPECT_FLOAT_EQ(p->Coin()->getScaleX(), 0.f);
        EXPECT_EQ(coinSounds(), 1);
    } else {
        EXPECT_EQ(p->MoneyLabel()->getString(), std::to_string(c.oldMoney));
        EXPECT_EQ(p->Coin()->getOpacity(), 0);
        // Without a flight the coin still stands at its starting place.
        EXPECT_EQ(p->Coin()->getPosition(), lw::Vec2(410.f, 540.f));
    }
    EXPECT_EQ(ui()->PlayerMoney(), c.newMoney) << "the popup changes no totals";
    EXPECT_EQ(ui()->PlayerScore(), c.newScore);
}

std::string countName(const ::testing::TestParamInfo<CountCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, CountTest,
                         ::testing::Values(CountCase{"GainOfTwelve", 100, 112, 50, 80, true, true},
                                           CountCase{"NoScoreGain", 100, 100, 50, 80, true, true},
                                           CountCase{"NoCoinGain", 100, 104, 50, 50, true, false},
                                           CountCase{"ScoreBelowTheOldOne", 100, 90, 50, 80, false,
                                                     false}),
                         countName);

// Event levels show 100 where ordinary levels show 30.
TEST_F(StageClearTest, AnEventLevelShowsTheFixedAmountOfAHundred) {
    playing(5, true, 50, 100);
    victoryReply(150, 110, 1);
    run(0.6f);
    ASSERT_NE(popup(), nullptr);
    EXPECT_EQ(popup()->CoinAmount()->getString(), "100");
}

TEST_F(StageClearTest, ClosingWhileTheCoinFliesTakesTheFlightAlong) {
    playing(kNoBonusStage, false, 50, 100);
    victoryReply(80, 100, kNoBonusStage + 1);
    run(3.f);  // the coin is in the air
    ASSERT_NE(popup(), nullptr);
    // Closes the popup before the coin lands. The landing plays the sound, so silence during the
    // following three seconds shows that the flight ended with the popup.
    ui()->removeTipLayer();
    EXPECT_EQ(popup(), nullptr);
    run(3.f);
    EXPECT_EQ(coinSounds(), 0);
}

// The one test that starts from the board itself: emptying the words makes the play scene send its
// own request, and the reply is computed from that request.
TEST_F(StageClearTest, AClearedLevelLeadsToTheNextLevelThroughThePopup) {
    playing(1, false, 50, 0);
    ui()->PlayerLevel(1);
    play()->boardWords.clear();  // the last board word was found
    play()->checkVictory();
    const std::vector<SentFrame> sent = takeSent();
    // Exactly one request is expected; playing() has already drained those from opening the stage.
    ASSERT_EQ(ids(sent), std::vector<int>{6});
    const auto request = sent[0].as<tutorial::CG_CHANGE_ATTR>();
    // The server applies the deltas and raises the level.
    deliver(7, attrReply(0, 50 + request.money(), request.score(), 1 + request.level()));
    run(2.f);
    StageClearLayer* p = popup();
    ASSERT_NE(p, nullptr) << "the victory opens the shipped popup";
    EXPECT_EQ(popupsOnScene(), 1);
    EXPECT_EQ(p->StageNumber(), 1);
    // At one point per 0.1 s, eight seconds are enough for a gain of about 80 points, so a larger
    // stage score would need a longer run.
    runToTheEnd();
    EXPECT_EQ(p->ScoreLabel()->getString(), std::to_string(request.score()));
    tap(p->NextButton());
    frame();
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(ui()->CurentScene(), SCENE_GAME);
    EXPECT_EQ(ui()->CurStage(), 2);
    // The list was cleared by hand above, so words in it now can only come from loading a level.
    EXPECT_FALSE(play()->boardWords.empty()) << "level 2 is on the board";
}

TEST_F(StageClearTest, OnAnOffsetViewOnlyTheMaskLeavesTheOriginOut) {
    // The window is resized before the stage opens, so the popup is laid out for the cropped view
    // from the start.
    lwtest::openWindow(lw::Size(870.f, 1800.f));
    const lw::Size v = lw::Director::getInstance()->getVisibleSize();
    const lw::Vec2 o = lw::Director::getInstance()->getVisibleOrigin();
    ASSERT_GT(o.x, 1.f) << "the view crops the sides";

    playing(kNoBonusStage, false, 50, 100);
    victoryReply(80, 104, kNoBonusStage + 1);
    run(0.5f);
    StageClearLayer* p = popup();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->Panel(), nullptr);
    // The panel starts one visible height above its resting place: its centre moves from 1.5 to
    // 0.5 of the height.
    EXPECT_EQ(p->Panel()->getPosition(), lw::Vec2(0.5f * v.width + o.x, 1.5f * v.height + o.y))
        << "the panel starts above the visible area";
    // Width and height are scaled separately, so the panel fills the visible area even when its
    // proportions change.
    EXPECT_FLOAT_EQ(p->Panel()->getScaleX(), v.width / 870.f);
    EXPECT_FLOAT_EQ(p->Panel()->getScaleY(), v.height / 1430.f);
    run(1.f);
    EXPECT_EQ(p->GrayMask()->getPosition(), lw::Vec2(v.width / 2, v.height / 2));
    EXPECT_EQ(p->Panel()->getPosition(), lw::Vec2(0.5f * v.width + o.x, 0.5f * v.height + o.y));
    const lw::Size g = p->MoneyBox()->getContentSize();
    EXPECT_EQ(p->MoneyBox()->getPosition(),
              lw::Vec2(v.width - 0.55f * g.width + o.x, v.height - 0.65f * g.height + o.y));
    // Both flight targets share a height and are measured from the right edge: the coin ends at
    // 0.85 of the box width and the amount at 0.55, so the coin lies 0.30 of a box width further
    // left.
    EXPECT_EQ(p->AmountTarget(),
              lw::Vec2(v.width - 0.55f * g.width + o.x, v.height - 0.5f * g.height + o.y));
    EXPECT_EQ(p->CoinTarget(),
              lw::Vec2(v.width - 0.85f * g.width + o.x, v.height - 0.5f * g.height + o.y));
}

// ---- Next ----

struct NextCase {
    const char* name;
    int stage;
    bool event;
    bool levelRaised;  // the reply raised the player's level
    // expectations
    int stageAfter;      // 0: no level opens
    TipType dialog;      // TIP_NONE: none
    int activeLevel;     // "activelevel" afterwards
    bool eventFinished;  // "activealreadyfinish"
};

// Covers where Next leads for ordinary and event levels, including both ends of the level lists.
class NextTest : public StageClearTest, public ::testing::WithParamInterface<NextCase> {};

TEST_P(NextTest, OpensTheNextLevelOrTheEndOfLevelsDialog) {
    const NextCase c = GetParam();
    playing(c.stage, c.event, 50, 100);
    // An event leaves the ordinary level at 1. An ordinary win on stage 3 replies with 4 when
    // raised and 3 when not, and in the second case Next opens stage 3 again.
    const int level = c.event ? 1 : (c.levelRaised ? c.stage + 1 : c.stage);
    victoryReply(80, 104, level);
    run(1.5f);
    StageClearLayer* p = popup();
    ASSERT_NE(p, nullptr);
    tap(p->NextButton());  // still transparent: it reacts all the same
    frame();

    EXPECT_EQ(popup(), nullptr) << "Next removes the popup";
    EXPECT_EQ(ui()->CurentScene(), SCENE_GAME);
    if (c.stageAfter != 0) {
        EXPECT_EQ(ui()->CurStage(), c.stageAfter);
        EXPECT_EQ(play()->IsActive(), c.event);
    } else {
        EXPECT_EQ(ui()->CurStage(), c.stage) << "no level opens";
    }
    if (c.dialog != TIP_NONE) {
        EXPECT_TRUE(tipAsked(c.dialog));
    }
    // Checks that the wrong end dialog is absent: the event one when sharing is expected, the
    // share one in the other cases.
    EXPECT_FALSE(tipAsked(c.dialog == TIP_SHARE ? TIP_EVENT_ONE_BUTTON : TIP_SHARE));
    // Event 5 advances the saved number to 6. After event 12 it goes back to 0 and the finished
    // mark is set.
    EXPECT_EQ(store()->getIntegerForKey("activelevel"), c.activeLevel);
    EXPECT_EQ(store()->getBoolForKey("activealreadyfinish"), c.eventFinished);
    const std::string label =
        c.event ? "IndependenceDay_" + std::to_string(c.stage) : std::to_string(c.stage);
    const std::vector<std::string> sent = analytics();
    // Looks for the entry anywhere in the list, because other reports may be sent around it.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "next/next/" + label), sent.end());
}

std::string nextName(const ::testing::TestParamInfo<NextCase>& info) {
    return info.param.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, NextTest, ::testing::Values(
    //     name                 stage            event  raised stageAfter         dialog                 active finished
    NextCase{"NextLevel",        kNoBonusStage,   false, true,  kNoBonusStage + 1, TIP_NONE,             0,     false},
    NextCase{"BeforeTheRaise",   kNoBonusStage,   false, false, kNoBonusStage,     TIP_NONE,             0,     false},
    NextCase{"LastLevelShares",  kLastStage,      false, true,  0,                 TIP_SHARE,            0,     false},
    NextCase{"NextEventLevel",   5,               true,  true,  6,                 TIP_NONE,             6,     false},
    NextCase{"LastEventLevel",   kLastEventStage, true,  true,  0,                 TIP_EVENT_ONE_BUTTON, 0,     true}),
    nextName);
// clang-format on

TEST_F(StageClearTest, TheShareDialogCarriesTheEndOfLevelsText) {
    playing(kLastStage, false, 50, 100);
    // The level is not raised here, while the table above raises it to 166; the last stage leads
    // to the share dialog either way.
    victoryReply(80, 104, kLastStage);
    run(1.5f);
    ASSERT_NE(popup(), nullptr);
    tap(popup()->NextButton());
    run(0.1f);
    ASSERT_EQ(ui()->ShownTipType(), TIP_SHARE);
    tip* dialog = dynamic_cast<tip*>(ui()->SceneMap().at(SCENE_TIP));
    ASSERT_NE(dialog, nullptr);
    bool found = false;
    // The dialog breaks its text into lines, so each is searched; the phrase has to fit within one
    // of them.
    for (int i = 0; i < dialog->VisibleLines(); ++i) {
        found = found || dialog->Line(i).find("You cleared every level!") != std::string::npos;
    }
    EXPECT_TRUE(found) << "row 18 of the tip table";
}

struct FeedbackCase {
    int stage;
    int saved;  // "feedback" before Next
    bool asks;
};

class FeedbackTest : public StageClearTest, public ::testing::WithParamInterface<FeedbackCase> {};

// Asks when the stage is a multiple of 30 and differs from the saved one. Stage 60 with 30 saved
// asks and stores 60; stage 30 with 30 saved stays quiet.
TEST_P(FeedbackTest, EveryThirtiethStageAsksForFeedbackOnce) {
    const FeedbackCase c = GetParam();
    store()->setIntegerForKey("feedback", c.saved);
    playing(c.stage, false, 50, 100);
    victoryReply(80, 104, c.stage + 1);
    run(1.5f);
    ASSERT_NE(popup(), nullptr);
    tap(popup()->NextButton());
    frame();
    EXPECT_EQ(tipAsked(TIP_FEEDBACK), c.asks);
    EXPECT_EQ(store()->getIntegerForKey("feedback"), c.asks ? c.stage : c.saved);
    EXPECT_EQ(ui()->CurStage(), c.stage + 1) << "the dialog shows over the next level";
}

std::string feedbackName(const ::testing::TestParamInfo<FeedbackCase>& info) {
    // The stage alone would repeat, since 30 appears twice, so the saved value is part of the
    // name: Stage30Saved0.
    return "Stage" + std::to_string(info.param.stage) + "Saved" + std::to_string(info.param.saved);
}

INSTANTIATE_TEST_SUITE_P(Cases, FeedbackTest,
                         ::testing::Values(FeedbackCase{30, 0, true}, FeedbackCase{30, 30, false},
                                           FeedbackCase{60, 30, true}, FeedbackCase{31, 0, false}),
                         feedbackName);

// ---- the interstitial ----

struct AdCase {
    const char* name;
    // Only zero or non-zero matters here; the actual time is worked out from the clock inside the
    // test.
    float last;       // LastRequestAppLovin before Next (0: never)
    float sinceLast;  // game seconds between `last` and Next
    int playerLevel;
    bool adsOff;
    bool restamped;
    bool shows;
};

class AdTest : public StageClearTest, public ::testing::WithParamInterface<AdCase> {};

// Separates two decisions: whether the gap has passed, which restamps the clock, and whether an ad
// may be shown, which also needs level 20 and ads switched on.
TEST_P(AdTest, TheInterstitialWaitsForTheGapAndTheGapClockIsRestampedWheneverItPassed) {
    const AdCase c = GetParam();
    store()->setBoolForKey("noabsshow", c.adsOff);
    playing(kNoBonusStage, false, 50, 100);
    ui()->AbGaps(60);
    run(1.f);
    const float now = QRTV::syncTimer.totalSeconds;
    // Placed relative to the current clock. With 61 s and another 1.5 s before the press, the gap
    // is about 62.5 s and exceeds 60; with 30 s it is about 31.5 s and does not.
    const float last = c.last == 0.f ? 0.f : now - c.sinceLast;
    ui()->LastRequestAppLovin(last);
    // Set here and repeated in the reply, so the level under test is not overwritten by the
    // reply's value.
    ui()->PlayerLevel(c.playerLevel);
    victoryReply(80, 104, c.playerLevel);
    run(1.5f);
    ASSERT_NE(popup(), nullptr);
    const float pressedAt = QRTV::syncTimer.totalSeconds;
    // The handler is called directly, so no frame runs between reading the clock and the press,
    // and the new stamp can be compared with that reading.
    popup()->nextStageBtnCallBack(nullptr);

    EXPECT_EQ(callsOf("ShowApplovinAd").size(), c.shows ? 1u : 0u);
    // The stamp moves even for a low level or with ads off, where nothing is shown; the next gap
    // then counts from this press.
    if (c.restamped) {
        EXPECT_FLOAT_EQ(ui()->LastRequestAppLovin(), pressedAt);
    } else {
        EXPECT_FLOAT_EQ(ui()->LastRequestAppLovin(), last);
    }
}

std::string adName(const ::testing::TestParamInfo<AdCase>& info) {
    return info.param.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, AdTest, ::testing::Values(
    //    name                 last  since  level adsOff restamp shows
    AdCase{"FirstNext",        0.f,  0.f,   20,   false, true,   true},
    AdCase{"GapPassed",        1.f,  61.f,  20,   false, true,   true},
    AdCase{"InsideTheGap",     1.f,  30.f,  20,   false, false,  false},
    AdCase{"LowLevel",         1.f,  61.f,  19,   false, true,   false},
    AdCase{"AdsSwitchedOff",   1.f,  61.f,  25,   true,  true,   false}),
    adName);
// clang-format on

// ---- modal touch and the single popup ----

TEST_F(StageClearTest, OnlyOnePopupOpensWhateverOpensItAgain) {
    playing(kNoBonusStage, false, 50, 100);
    victoryReply(80, 104, kNoBonusStage + 1);
    StageClearLayer* first = popup();
    ASSERT_NE(first, nullptr);
    victoryReply(90, 108, kNoBonusStage + 1);  // a second victory reply
    // Marks the popup as due before the play scene's own check runs, so that path really tries to
    // open one.
    play()->ShowNext(true);
    play()->CheckShowNextIsValiable();  // the play scene's own opening
    play()->addNextPage();
    frame();
    EXPECT_EQ(popupsOnScene(), 1);
    EXPECT_EQ(popup(), first);
    // The player's money was already 80 when the second reply came, so 50 shows that these are
    // still the values of the first opening.
    EXPECT_EQ(first->OldMoney(), 50) << "the first popup keeps what it was opened with";
}

TEST_F(StageClearTest, PlusOpensTheShopWhenOneIsThereAndReports) {
    playing(kNoBonusStage, false, 50, 100);
    victoryReply(80, 104, kNoBonusStage + 1);
    run(0.6f);
    StageClearLayer* p = popup();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->PlusButton(), nullptr);
    int shops = 0;
    // The factory is shared by the whole process, and the replacement refers to a local counter,
    // so the original is kept and put back before this test ends.
    const std::function<lw::Node*()> realShop = StageClearLayer::ShopFactory();
    StageClearLayer::ShopFactory() = [&shops]() -> lw::Node* {
        ++shops;
        return lw::Layer::create();
    };
    tap(p->PlusButton());
    tap(p->PlusButton());
    StageClearLayer::ShopFactory() = realShop;  // later tests open the game's own shop
    EXPECT_EQ(shops, 1) << "one shop at a time";
    EXPECT_NE(p->getChildByTag(TAG_SHOP), nullptr);
    const std::vector<std::string> sent = analytics();
    // Both taps are reported although the second opens no shop. The number is 4, one above the
    // cleared stage.
    EXPECT_EQ(std::count(sent.begin(), sent.end(),
                         "coin_shop/coin_add/" + std::to_string(kNoBonusStage + 1)),
              2);
}

// Runs after the test above in the same process: the plus still opens the game's own shop.
TEST_F(StageClearTest, PlusOpensTheGamesOwnShop) {
    playing(kNoBonusStage, false, 50, 100);
    victoryReply(80, 104, kNoBonusStage + 1);
    run(0.6f);
    StageClearLayer* p = popup();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->PlusButton(), nullptr);
    tap(p->PlusButton());
    // Checks the concrete type, since a plain layer left over from a replaced factory would also
    // carry the tag.
    EXPECT_NE(dynamic_cast<ShopPopLayer*>(p->getChildByTag(TAG_SHOP)), nullptr);
}

}  // namespace
}  // namespace home_test
