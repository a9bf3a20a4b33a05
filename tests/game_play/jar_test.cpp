// Bonus words and the jar: the found bonus words in the word store across level starts, the
// level select's stars from the store, the letters flying into the jar, the collected-word
// count, the jar's place and its ray, and the letter's jump.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "PickScnene.h"
#include "UiManager.h"
#include "csvreader/CsvReader.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/render/Label.h"
#include "engine/render/Menu.h"
#include "engine/render/Sprite.h"
#include "engine/services/FileUtils.h"
#include "engine/services/UserDefault.h"
#include "tests/game_play/play_env.h"

namespace {

// The settings key under which the game keeps the collected-word count; the tests both read it and
// preset it.
constexpr const char* kCountKey = "current_unlocked_word_count";

// Takes the expected toast from the tip table and passes it through stringReplace, so that
// rewording a tip in the table does not break the tests.
std::string tipText(int row) {
    CsvRow fields = CsvReader::getInstance()->getCSVFileByName("tip/tipConfig")->getRowData(row);
    return UiManager::stringReplace(fields["english"].asString(), "#");
}

int count() {
    return lw::UserDefault::getInstance()->getIntegerForKey(kCountKey);
}

// An empty string writes no record, which lets a case say "nothing stored" with "". Found words go
// under the level number and scored words under its negative.
void storeFound(int key, std::string words) {
    if (!words.empty()) UiManager::getInstance()->AddPlayerData(key, words);
}

// Fixture for the jar tests. The player level is set to gp::kCat up front; tests on another level
// set their own before opening it.
class Jar : public gp::PlayTest {
protected:
    void SetUp() override {
        gp::PlayTest::SetUp();
        setPlayerLevel(gp::kCat);
        ui = UiManager::getInstance();
    }
    /// Opens a level and lets the judgement of an earlier swipe and the jar's entry end.
    void openLevel(int level) {
        gp::open(level);
        p = gp::play();
        gp::runFor(0.4f);
    }
    /// The flying copies on the wheel plate (z 6 character labels).
    std::vector<lw::LabelAtlas*> copies() const {
        std::vector<lw::LabelAtlas*> out;
        for (lw::Node* child : p->wheelPlate->getChildren()) {
            auto* label = dynamic_cast<lw::LabelAtlas*>(child);
            if (label && label->getLocalZOrder() == 6) out.push_back(label);
        }
        return out;
    }
    // The jar's place when in view, measured from the visible origin in shares of its own size.
    // With the origin at zero, a jar of 100 x 200 would rest at (55, 260). It reads p, so a level
    // must have been opened first.
    lw::Vec2 jarRest() const {
        const lw::Vec2 o = lw::Director::getInstance()->getVisibleOrigin();
        const lw::Size jar = p->jarButton->getContentSize();
        return {o.x + 0.55f * jar.width, o.y + 1.3f * jar.height};
    }

    UiManager* ui = nullptr;
    // Null until openLevel or the test itself sets it. It stays usable across later level starts,
    // which run on the same play layer.
    GamePlay* p = nullptr;
};

// ---- the word store ----

struct BonusCase {
    const char* name;
    const char* foundBefore;   // word store value under the level, "" for none
    const char* scoredBefore;  // under minus the level
    const char* word;
    bool isNew;
    // The whole store value after the swipe, words joined with a bar in the order they were found,
    // so a new word goes to the end.
    const char* storedAfter;
    // The words still to be found. The level start has already taken out those in the store, and a
    // new find takes out one more.
    std::vector<std::string> bonusLeft;  // after the swipe
};

class BonusWord : public Jar, public ::testing::WithParamInterface<BonusCase> {};

TEST_P(BonusWord, JudgedAgainstTheStoreAndStored) {
    const BonusCase& c = GetParam();
    // The store is filled before the level opens because the start splits the level's words into
    // found and left. In SecondIsAppended the stored "sat" leaves {"at"}; swiping "at" then gives
    // "sat|at" and an empty list.
    storeFound(gp::kCat, c.foundBefore);
    storeFound(-gp::kCat, c.scoredBefore);
    openLevel(gp::kCat);  // bonus at|sat
    gp::swipe(c.word);
    if (c.isNew) {
        // The bubble is compared by pointer: it must be the very preview node kept for this
        // verdict. Tip row 13 goes with a new bonus word and row 14 with one already found.
        EXPECT_EQ(p->currentBubble, p->previewBubbles[PREVIEW_HIDDEN]);
        EXPECT_EQ(gp::toastText(), tipText(13));
    } else {
        EXPECT_EQ(p->currentBubble, p->previewBubbles[PREVIEW_ALREADY]);
        EXPECT_EQ(gp::toastText(), tipText(14));
    }
    EXPECT_EQ(ui->queryDd(gp::kCat), c.storedAfter);
    EXPECT_EQ(ui->queryDd(-gp::kCat), c.scoredBefore) << "finding a word scores nothing";
    EXPECT_EQ(p->bonusWords, c.bonusLeft);
}

// ScoredButNotFoundIsNew keeps the two records apart: "at" stands only under the negative key, so
// the swipe is still a new find.
INSTANTIATE_TEST_SUITE_P(
    Cases, BonusWord,
    ::testing::Values(BonusCase{"New", "", "", "at", true, "at", {"sat"}},
                      BonusCase{"SecondIsAppended", "sat", "", "at", true, "sat|at", {}},
                      BonusCase{"FoundBefore", "at", "", "at", false, "at", {"sat"}},
                      BonusCase{"ScoredButNotFoundIsNew", "", "at", "at", true, "at", {"sat"}},
                      BonusCase{"AllFoundBefore", "sat|at", "sat|at", "sat", false, "sat|at", {}}),
    [](const ::testing::TestParamInfo<BonusCase>& info) { return std::string(info.param.name); });

TEST_F(Jar, BonusWordFoundBeforeARestartIsAlreadyFoundAfterIt) {
    openLevel(gp::kCat);
    gp::swipe("sat");
    gp::runFor(0.4f);
    openLevel(gp::kCat);  // the level starts again
    EXPECT_EQ(p->foundBonusWords, (std::vector<std::string>{"sat"}));
    EXPECT_EQ(p->bonusWords, (std::vector<std::string>{"at"}));
    // Removes the toast of the first find, so that toastText below reads the one raised by the
    // second swipe.
    ui->GetCurentScence()->removeChildByTag(TAG_SCROLL_TIP);
    gp::swipe("sat");
    EXPECT_EQ(p->currentBubble, p->previewBubbles[PREVIEW_ALREADY]);
    EXPECT_EQ(gp::toastText(), tipText(14));
    EXPECT_EQ(ui->queryDd(gp::kCat), "sat");

    // Its score, not earned before, is still earned once: when the server confirms it.
    EXPECT_EQ(p->CheckHindScore(), 5);
    // Stands in for the server's confirmation. The one found but unscored word is worth 5 before
    // this call and 0 after it, so it cannot be earned twice.
    p->RecordVictoryBonus();
    EXPECT_EQ(p->CheckHindScore(), 0);
}

TEST_F(Jar, ALevelStartThatStopsAtACountCheckRestoresNoBonusWordAndShowsNoJar) {
    openLevel(gp::kCat);
    gp::runFor(1.f);
    ASSERT_NEAR(p->jarButton->getPosition().y, jarRest().y, 0.01f) << "in view on a good level";
    // With "at" in the store, a start that ran to its end would list it as found. The empty list
    // below therefore shows that the restore step was not reached.
    storeFound(gp::kBonusNoBoard, "at");
    setPlayerLevel(gp::kBonusNoBoard);
    gp::open(gp::kBonusNoBoard, false, false);
    gp::runFor(1.2f);
    EXPECT_TRUE(p->wheelLabels.empty()) << "the start stopped at its count check";
    EXPECT_TRUE(p->foundBonusWords.empty());
    // Both words are still listed as left, although one of them is in the store.
    EXPECT_EQ(p->bonusWords, (std::vector<std::string>{"at", "sat"}));
    const lw::Vec2 o = lw::Director::getInstance()->getVisibleOrigin();
    EXPECT_FLOAT_EQ(p->jarButton->getPosition().y, -o.y - p->jarButton->getContentSize().height)
        << "the jar stays out of reach";
}

TEST_F(Jar, ABonusWordCountsOnceWhenTheWordStoreCannotBeWritten) {
    const std::string path = lw::FileUtils::getInstance()->getWritablePath() + kWordStoreFile;
    // Fills the store file with bytes that are not a database. The temporary stream closes at the
    // end of this statement, so the content is on disk before the level opens.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
    openLevel(gp::kCat);
    gp::swipe("at");
    gp::runFor(1.f);
    EXPECT_EQ(count(), 1);
    // Since nothing could be written, the word can be known as found here only from what the
    // running game remembers.
    openLevel(gp::kCat);  // the level is visited again in the same session
    EXPECT_EQ(p->foundBonusWords, (std::vector<std::string>{"at"}));
    ui->GetCurentScence()->removeChildByTag(TAG_SCROLL_TIP);
    gp::swipe("at");
    EXPECT_EQ(p->currentBubble, p->previewBubbles[PREVIEW_ALREADY]);
    EXPECT_EQ(gp::toastText(), tipText(14));
    gp::runFor(1.f);
    EXPECT_EQ(count(), 1) << "no second count into the jar";
    // Removes the broken file and sets the table up again, so that the tests that follow do not
    // inherit it.
    std::filesystem::remove(path);
    ui->CreatDbTabel();
}

TEST_F(Jar, StoredWordsOfOneLevelDoNotCountInAnother) {
    // "at" is also a bonus word of gp::kCat, so a lookup that mixed up the level keys would show
    // up as a found word.
    storeFound(gp::kCoins, "at|as");
    openLevel(gp::kCat);
    EXPECT_TRUE(p->foundBonusWords.empty());
    EXPECT_EQ(p->bonusWords, (std::vector<std::string>{"at", "sat"}));
}

TEST_F(Jar, LevelSelectStarsCountTheStoredWords) {
    const std::string hidden = "at|sat";  // HideWord of the level
    openLevel(gp::kCat);
    // The expected stars are one more than the number of stored words: none gives 1, "at" gives 2,
    // and both give 3.
    EXPECT_EQ(PickScnene::StarCount(hidden, ui->queryDd(gp::kCat)), 1);
    gp::swipe("at");
    gp::runFor(0.4f);
    EXPECT_EQ(PickScnene::StarCount(hidden, ui->queryDd(gp::kCat)), 2);
    openLevel(gp::kCat);
    gp::swipe("sat");
    // Read directly after the swipe, without running frames: the word is stored when it is judged,
    // not when its letters reach the jar.
    EXPECT_EQ(PickScnene::StarCount(hidden, ui->queryDd(gp::kCat)), 3);
}

// ---- the letter flight ----

struct FlightCase {
    const char* name;
    int level;
    const char* word;
    // Zero-based indexes into word, not wheel positions; jarLetterLabels and jarLetterActions use
    // the same numbers as keys.
    std::set<int> positions;  // word positions that get a flying copy
};

class Flight : public Jar, public ::testing::WithParamInterface<FlightCase> {};

TEST_P(Flight, WheelLettersClaimWordPositions) {
    const FlightCase& c = GetParam();
    setPlayerLevel(c.level);
    openLevel(c.level);
    // Replacing the list and calling the callback with index 0 skips the swipe, so words the wheel
    // cannot spell, such as "dog", can be tried.
    p->bonusWords = {c.word};
    // Counted before the call, so that the difference shows one added child per flying letter and
    // no stray nodes.
    const size_t before = p->wheelPlate->getChildrenCount();
    p->GameHidenWordRightCallBack(0);

    EXPECT_EQ(p->jarLetterCount, static_cast<int>(c.positions.size()));
    std::set<int> positions;
    for (const auto& [i, label] : p->jarLetterLabels) {
        positions.insert(i);
        // Each copy must carry the letter at its own word position, which catches a label filed
        // under the wrong index.
        EXPECT_EQ(label->getString(), std::string(1, c.word[static_cast<size_t>(i)]));
        EXPECT_EQ(label->getParent(), p->wheelPlate);
        EXPECT_TRUE(p->jarLetterActions.count(i));
    }
    EXPECT_EQ(positions, c.positions);
    EXPECT_EQ(p->wheelPlate->getChildrenCount(), before + c.positions.size());
}

// For "tat" the wheel's single t takes position 0 and the a takes 1, so the t at 2 gets no copy.
// In "sass" the two s labels take 0 and 2, and the s at 3 is left without one.
INSTANTIATE_TEST_SUITE_P(
    Cases, Flight,
    ::testing::Values(FlightCase{"EveryLetter", gp::kCat, "sat", {0, 1, 2}},
                      // wheel c,a,t,s,s: the second s takes the next unclaimed s
                      FlightCase{"RepeatedLetter", gp::kHints, "sass", {0, 1, 2}},
                      // one wheel label claims one position only
                      FlightCase{"LetterOnceOnTheWheel", gp::kCat, "tat", {0, 1}},
                      FlightCase{"NoWheelLetter", gp::kCat, "dog", {}},
                      // only positions 0 to 6 fly: the c at 7 has none
                      FlightCase{"EightLetters", gp::kCat, "aaaaaaac", {0}}),
    [](const ::testing::TestParamInfo<FlightCase>& info) { return std::string(info.param.name); });

TEST_F(Jar, CopiesLandAtTheJarAndTheCountRisesAfterTheLastLaunch) {
    openLevel(gp::kCat);
    gp::swipe("sat");  // three copies, launched at 0, 0.1 and 0.2 s
    ASSERT_EQ(p->jarLetterLabels.size(), 3u);
    std::vector<lw::Vec2> starts;
    // Kept in the iteration order of jarLetterLabels. The loop further down pairs them up again by
    // counting, so the container must not change in between.
    for (const auto& [i, label] : p->jarLetterLabels) starts.push_back(label->getPosition());
    EXPECT_EQ(count(), 0);
    // The count has to rise between 0.25 s and 0.35 s, after the third launch at 0.2 s. The long
    // run that follows shows that the landings add nothing more.
    gp::runFor(0.25f);
    EXPECT_EQ(count(), 0) << "the last copy has only just left";
    gp::runFor(0.1f);
    EXPECT_EQ(count(), 1);
    gp::runFor(1.f);
    EXPECT_EQ(count(), 1) << "raised once per word";

    // Every copy has landed on the jar's resting place in the plate's space, within the jitter.
    const lw::Vec2 plateAt = p->wheelPlate->getPosition();
    const lw::Size plate = p->wheelPlate->getContentSize();
    // The copies are children of the plate, whose coordinates begin at its lower left corner,
    // while its position is its centre. With a plate of 480 x 480 at (435, 386) that corner is
    // (195, 146), so a jar at (95, 260) becomes (-100, 114).
    const lw::Vec2 target =
        jarRest() - lw::Vec2(plateAt.x - plate.width / 2.f, plateAt.y - plate.height / 2.f);
    size_t k = 0;
    for (const auto& [i, label] : p->jarLetterLabels) {
        const lw::Vec2 at = label->getPosition();
        // The landing point is scattered, so only its window is checked: from 20 left to 25 right
        // of the target, and from 25 below to 5 above it.
        EXPECT_GE(at.x - target.x, -20.f);
        EXPECT_LE(at.x - target.x, 25.f);
        EXPECT_GE(at.y - target.y, -25.f);
        EXPECT_LE(at.y - target.y, 5.f);
        // Without this, a copy that happened to start inside the window would pass without having
        // moved.
        EXPECT_GT(starts[k++].distance(at), 50.f) << "copy " << i << " did not fly";
        EXPECT_FLOAT_EQ(label->getScale(), 0.55f);
    }

    // The lid is back and the glow has pulsed out.
    gp::runFor(1.f);
    // The lid's closed place is a share of the jar's size: for a jar of 100 x 200 it is (80, 172).
    // The glow must be back at scale 1 and fully transparent, ready for the next word's pulse.
    const lw::Size jar = p->jarButton->getContentSize();
    EXPECT_NEAR(p->jarLid->getPosition().x, 0.8f * jar.width, 0.01f);
    EXPECT_NEAR(p->jarLid->getPosition().y, 0.86f * jar.height, 0.01f);
    EXPECT_EQ(p->jarLid->getOpacity(), 255);
    EXPECT_EQ(p->jarGlow->getOpacity(), 0);
    EXPECT_NEAR(p->jarGlow->getScale(), 1.f, 1e-4f);
}

// A phase runs from the first launch until the count is raised, and one that is cut short must
// still count exactly once. The total goes 1 for "sat", 1 after its repeat, 2 when "at" is cut by
// the next word, and 3 when "tas" is cut by the level start.
TEST_F(Jar, SecondWordClearsTheFirstPhaseAndALevelStartEndsIt) {
    openLevel(gp::kCat);
    gp::swipe("sat");
    gp::runFor(0.4f);
    EXPECT_EQ(count(), 1);
    gp::swipe("sat");  // already found: no phase
    gp::runFor(0.4f);
    gp::swipe("at");
    EXPECT_EQ(p->jarLetterCount, 2);
    EXPECT_EQ(p->jarLetterNext, 1) << "the first copy left at once";
    // "tas" is put straight into the list because both of the level's own bonus words have been
    // used up by now.
    p->bonusWords = {"tas"};
    p->GameHidenWordRightCallBack(0);  // cuts the phase of "at" short
    EXPECT_EQ(count(), 2) << "the cut word still counts";
    EXPECT_EQ(p->jarLetterCount, 3);
    openLevel(gp::kCat);  // mid-phase: nothing may launch onto the removed copies
    EXPECT_EQ(p->jarLetterCount, 0);
    EXPECT_TRUE(p->jarLetterActions.empty());
    // Looks at the plate's children themselves: the cleared counters alone would not show that the
    // copies have left the screen.
    EXPECT_TRUE(copies().empty());
    gp::runFor(0.5f);
    EXPECT_EQ(count(), 3) << "every bonus word counted once";
}

// ---- the jar ----

struct FullCase {
    const char* name;
    // The running total over the whole game. It does not restart when a jar is claimed.
    int collected;
    int jar;  // "current_reward_id"
    bool full;
};

class JarFull : public Jar, public ::testing::WithParamInterface<FullCase> {};

TEST_P(JarFull, ProgressAgainstTheCurrentJar) {
    const FullCase& c = GetParam();
    auto* settings = lw::UserDefault::getInstance();
    // Both values are preset before the level opens; a jar id of 0 stands for a setting never
    // written.
    settings->setIntegerForKey(kCountKey, c.collected);
    settings->setIntegerForKey("current_reward_id", c.jar);
    openLevel(gp::kSpecial);
    EXPECT_EQ(p->checkRewardIsFull(), c.full);
    // An unset jar is stored as 1, and other ids stay untouched, even those past the last jar.
    EXPECT_EQ(settings->getIntegerForKey("current_reward_id"), c.jar == 0 ? 1 : c.jar);
}

// The needs add up from jar to jar: the second is full at the first jar's need plus its own, and
// one word less is not enough. Ids 3 and 20 have no jar to fill, so even 1000 words give false.
INSTANTIATE_TEST_SUITE_P(
    Cases, JarFull,
    ::testing::Values(FullCase{"UnsetJarIsTheFirst", gp::kFirstJarNeeds, 0, true},
                      FullCase{"FirstJarShort", gp::kFirstJarNeeds - 1, 1, false},
                      FullCase{"SecondJarShort", gp::kFirstJarNeeds + gp::kSecondJarNeeds - 1, 2,
                               false},
                      FullCase{"SecondJarFull", gp::kFirstJarNeeds + gp::kSecondJarNeeds, 2, true},
                      FullCase{"NoJarLeftIsNeverFull", 0, 3, false},
                      FullCase{"EveryJarClaimed", 1000, 20, false}),
    [](const ::testing::TestParamInfo<FullCase>& info) { return std::string(info.param.name); });

TEST_F(Jar, WordThatFillsTheJarStartsTheRay) {
    // One word short of the first jar, so the single swipe below is what fills it.
    lw::UserDefault::getInstance()->setIntegerForKey(kCountKey, gp::kFirstJarNeeds - 1);
    openLevel(gp::kCat);
    // Hides the ray first, so that it can become visible only through the check that follows the
    // swipe.
    p->hideLeidianSprite();
    gp::swipe("at");
    // The two runs stop at 0.8 s and 1.0 s, on either side of the check at 0.9 s.
    gp::runFor(0.8f);
    EXPECT_FALSE(p->jarRay->isVisible());
    gp::runFor(0.2f);
    EXPECT_TRUE(p->jarRay->isVisible()) << "the check at 0.9 s sees the raised count";
    // Exactly one action: a second one would mean that the ray had been started twice.
    EXPECT_EQ(p->jarRay->getNumberOfRunningActions(), 1u);
    p->hideLeidianSprite();
    EXPECT_FALSE(p->jarRay->isVisible());
}

struct ShowCase {
    const char* name;
    int level;
    const char* found;
    bool shown;
};

class ShowJar : public Jar, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ShowJar, InViewOnlyWhileBonusWordsAreLeft) {
    const ShowCase& c = GetParam();
    storeFound(c.level, c.found);
    gp::open(c.level);
    p = gp::play();
    // Time enough for the entry to finish, so a shown jar is compared at its resting place and not
    // on the way there.
    gp::runFor(1.2f);
    const lw::Vec2 o = lw::Director::getInstance()->getVisibleOrigin();
    const lw::Size jar = p->jarButton->getContentSize();
    if (c.shown) {
        EXPECT_NEAR(p->jarButton->getPosition().y, jarRest().y, 0.01f);
        EXPECT_EQ(p->jarButton->getOpacity(), 255);
    } else {
        // A jar that is not shown waits below the visible area by its own height. Its x is the
        // same in both cases, so that check stands outside the branch.
        EXPECT_FLOAT_EQ(p->jarButton->getPosition().y, -o.y - jar.height);
    }
    EXPECT_NEAR(p->jarButton->getPosition().x, jarRest().x, 0.01f);
}

// The last two rows store the same two words. The jar stays away for "at|sat", the order in which
// the level lists them, and comes into view for "sat|at".
INSTANTIATE_TEST_SUITE_P(
    Cases, ShowJar,
    ::testing::Values(ShowCase{"NoBonusWords", gp::kSpecial, "", false},
                      ShowCase{"NoneFound", gp::kCat, "", true},
                      ShowCase{"SomeFound", gp::kCat, "sat", true},
                      ShowCase{"AllFoundInOrder", gp::kCat, "at|sat", false},
                      ShowCase{"AllFoundInAnotherOrder", gp::kCat, "sat|at", true}),
    [](const ::testing::TestParamInfo<ShowCase>& info) { return std::string(info.param.name); });

TEST_F(Jar, ButtonOpensTheRewardPopupOnlyWhenThereIsOne) {
    // The maker is shared by the whole program, so it is saved here and put back below for the
    // other tests.
    const auto saved = GamePlay::HiddenRewardsMaker();
    GamePlay::HiddenRewardsMaker() = nullptr;
    openLevel(gp::kCat);
    // With no maker set, the callback must return without adding a popup.
    p->bottleClickCallback(p->jarButton);
    EXPECT_EQ(p->getChildByTag(TAG_HIDDEN_REWARD), nullptr);

    GamePlay::HiddenRewardsMaker() = [] { return lw::Node::create(); };
    // Goes through the menu item rather than calling the callback directly, which also checks that
    // the button is wired to it.
    p->jarButton->activate();
    lw::Node* popup = p->getChildByTag(TAG_HIDDEN_REWARD);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getLocalZOrder(), 5);
    GamePlay::HiddenRewardsMaker() = saved;
    p->removeChild(popup);
}

// ---- the letter's jump ----

TEST(ParabolaTo, ControlPointsRiseWithTheCosineOfTheAngle) {
    const lw::Vec2 start(100.f, 200.f), end(300.f, 50.f);
    // The node belongs to no scene. The test starts the action and calls update with chosen times
    // itself, so neither a frame loop nor the fixture is needed.
    lw::Node* node = lw::Node::create();
    node->setPosition(start);
    lw::ActionInterval* jump = ParabolaTo::create(1.f, start, end, 100.f, 40.f);
    jump->startWithTarget(node);
    EXPECT_FLOAT_EQ(jump->getDuration(), 1.f);

    // The control points lie at x 150 and 200, a quarter and half of the way from 100 to 300.
    // Their heights are the start's 200 plus the jump height 100, plus the cosine of 40 degrees,
    // about 0.766, times their x: about 414.9 and 453.2.
    const double c = std::cos(40.0 * 3.14159 / 180.0);
    const lw::Vec2 q1(150.f, static_cast<float>(300.0 + c * 150.0));
    const lw::Vec2 q2(200.f, static_cast<float>(300.0 + c * 200.0));
    // An independent cubic Bezier formula to compare with. At 0.5 it gives x = 181.25, from
    // weights of 1/8, 3/8, 3/8 and 1/8.
    auto bezier = [&](float t) {
        const float u = 1.f - t;
        return start * (u * u * u) + q1 * (3 * u * u * t) + q2 * (3 * u * t * t) +
               end * (t * t * t);
    };
    // Half way the sine ease is at one half; at the end the node stands on the end point.
    jump->update(0.5f);
    EXPECT_NEAR(node->getPosition().x, bezier(0.5f).x, 1e-3f);
    EXPECT_NEAR(node->getPosition().y, bezier(0.5f).y, 1e-3f);
    // The ease turns a time of 0.25 into about 0.146 along the curve. This is the check that tells
    // an eased jump from a plain one, since at 0.5 and 1 both agree.
    const float eased = 0.5f * (1.f - std::cos(3.14159265f * 0.25f));
    jump->update(0.25f);
    EXPECT_NEAR(node->getPosition().x, bezier(eased).x, 1e-3f);
    EXPECT_NEAR(node->getPosition().y, bezier(eased).y, 1e-3f);
    jump->update(1.f);
    EXPECT_NEAR(node->getPosition().x, end.x, 1e-3f);
    EXPECT_NEAR(node->getPosition().y, end.y, 1e-3f);
}

}  // namespace
