// The level start: the row's model, malformed rows, the kept or dropped progress.
#include <algorithm>

#include "UiManager.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/services/UserDefault.h"
#include "tests/game_play/play_env.h"

namespace {

lw::UserDefault* settings() {
    return lw::UserDefault::getInstance();
}

// PlayTest::SetUp leaves the player's level at kLevelCount, so a test that needs the opened level
// to be the player's own has to call setPlayerLevel before gp::open.
class LevelModel : public gp::PlayTest {};

// The values come from the kCat row in play_env.cpp. Its praise cell 0 is an index into cat|act
// and so gives "cat"; its PosWord cell 0|0|0|1 is read in pairs, giving anchors (0, 0) and (0, 1).
TEST_F(LevelModel, RowFillsTheModel) {
    gp::open(gp::kCat);
    GamePlay* p = gp::play();
    EXPECT_EQ(p->CurLevel(), gp::kCat);
    EXPECT_FALSE(p->IsActive());
    EXPECT_FALSE(UiManager::getInstance()->IsActive());
    EXPECT_EQ(p->boardWords, (std::vector<std::string>{"cat", "act"}));
    EXPECT_EQ(p->wordsLeft, p->boardWords);
    EXPECT_EQ(p->bonusWords, (std::vector<std::string>{"at", "sat"}));
    EXPECT_EQ(p->praiseWords, (std::vector<std::string>{"cat"}));
    EXPECT_EQ(p->wheelLetters, (std::vector<std::string>{"c", "a", "t", "s"}));
    EXPECT_EQ(p->levelScore, 10);
    EXPECT_EQ(p->levelCoins, 30);
    EXPECT_EQ(p->bonusWordScore, 5);
    EXPECT_FLOAT_EQ(p->boxScale, 1);
    ASSERT_EQ(p->wordAnchors.size(), 2u);
    EXPECT_EQ(p->wordAnchors[1], lw::Vec2(0, 1));
    ASSERT_EQ(p->letterSlots.size(), 4u);
    EXPECT_EQ(p->letterSlots[1], lw::Vec2(0.22f, 0.5f));
    EXPECT_EQ(p->wheelLabels.size(), 4u);
    EXPECT_EQ(p->levelLabel->getString(), "1");
    EXPECT_EQ(settings()->getIntegerForKey("current_stage_play"), gp::kCat);
    // The wheel rests in the lower middle; letters are on the plate at their slots (shuffled).
    const lw::Size win = lw::Director::getInstance()->getWinSize();
    EXPECT_EQ(p->wheelPlate->getPosition(), lw::Vec2(win.width / 2.f, 0.27f * win.height));
    std::vector<lw::Vec2> slots, placed;
    // Slots are shares of the plate, and a label's position is the product cut to whole units: on
    // the 480 plate 0.78 becomes 374.4 and then 374, 0.22 becomes 105.6 and then 105.
    for (const auto& s : p->letterSlots)
        slots.emplace_back(std::trunc(gp::kPlateSize * s.x), std::trunc(gp::kPlateSize * s.y));
    for (const auto& [label, selected] : p->wheelLabels) {
        placed.push_back(label->getPosition());
        EXPECT_FALSE(selected);
        EXPECT_EQ(label->getParent(), p->wheelPlate);
        const float tilt = label->getRotation();
        EXPECT_TRUE(tilt == 0.f || tilt == 15.f || tilt == -15.f) << tilt;
    }
    // The search ignores order because of the shuffle. With four labels and four different slots,
    // finding each slot taken means that no two letters share one.
    for (const auto& s : slots) EXPECT_NE(std::find(placed.begin(), placed.end(), s), placed.end());
}

// In an entry such as 2010 the first digit picks the word and the rest are flags for its letters:
// word 2 is "bird", and 010 marks its second letter. The fourth letter has no flag and keeps the
// plain frame.
TEST_F(LevelModel, SpecialLettersOnlyOnThePlayersLevel) {
    setPlayerLevel(gp::kSpecial);
    gp::open(gp::kSpecial);  // cat|dog|bird, 2010|-1
    GamePlay* p = gp::play();
    ASSERT_EQ(p->specialLetters.size(), 1u);
    EXPECT_EQ(p->specialLetters["bird"], (std::vector<bool>{false, true, false}));
    const auto& bird = p->wordBoxes["bird"];
    ASSERT_EQ(bird.size(), 4u);
    EXPECT_EQ(bird[1]->getTextureRect(), gp::frameRect("GamePlay/specialWord.png"));
    EXPECT_EQ(bird[0]->getTextureRect(), gp::frameRect("GamePlay/di_kuang.png"));
    EXPECT_EQ(bird[3]->getTextureRect(),
              gp::frameRect("GamePlay/di_kuang.png"));  // beyond the flags

    setPlayerLevel(gp::kSpecial + 1);  // now a replay
    gp::open(gp::kSpecial);
    EXPECT_TRUE(p->specialLetters.empty());

    setPlayerLevel(gp::kSpecialStop);
    gp::open(gp::kSpecialStop);  // -1|0110 stops at the -1
    EXPECT_TRUE(p->specialLetters.empty());
}

// p stays the same layer through all the opens, so the order matters: a level with boxes comes
// right before one that must have none, which shows that the old boxes are removed too.
TEST_F(LevelModel, CountsThatDisagreeStopTheStart) {
    GamePlay* p = gp::play();
    UiManager::getInstance()->PlayerMoney(77);

    gp::open(gp::kOddPairs);  // one word, PosWord 1|2|3: one anchor (1, 2)
    ASSERT_EQ(p->wordAnchors.size(), 1u);
    EXPECT_EQ(p->wordAnchors[0], lw::Vec2(1, 2));
    EXPECT_EQ(p->wordBoxes.size(), 1u);

    gp::open(gp::kTooFewAnchors);  // two words, one anchor: no board, no wheel
    EXPECT_TRUE(p->wordBoxes.empty());
    EXPECT_TRUE(p->board->getChildren().empty());
    EXPECT_TRUE(p->wheelLabels.empty());
    EXPECT_TRUE(p->wheelPlate->getChildren().empty());
    EXPECT_EQ(p->levelLabel->getString(), std::to_string(gp::kTooFewAnchors));
    EXPECT_EQ(p->coinLabel->getString(), "77");

    gp::open(gp::kNoWheel);  // three letters on two slots: boxes, no wheel
    EXPECT_EQ(p->wordBoxes.size(), 1u);
    EXPECT_TRUE(p->wheelLabels.empty());
    EXPECT_TRUE(p->letterPictures.empty());

    gp::open(gp::kEmptyRow);  // nothing at all: an empty board, no wheel, no crash
    EXPECT_TRUE(p->boardWords.empty());
    EXPECT_TRUE(p->wordBoxes.empty());
    EXPECT_TRUE(p->wheelLabels.empty());
}

// FormSize is declared int in the stage table and float in the event table. The cell 0.8 therefore
// becomes 0, which selects ScaledSpacing, while 1.5 keeps its fraction in the event level.
TEST_F(LevelModel, FractionalFormSizeOfANormalLevelReadsAsItsInteger) {
    gp::open(gp::kFraction);
    EXPECT_FLOAT_EQ(gp::play()->boxScale, 0);
    EXPECT_EQ(gp::play()->placement, GamePlay::BoxPlacement::ScaledSpacing);
    gp::open(gp::kFiveLines, true);  // an event level reads a decimal
    EXPECT_FLOAT_EQ(gp::play()->boxScale, 1.5f);
}

// A bad index is passed over and does not end the list: 5 is past the two words and -3 is below
// zero, yet the 1 after them still adds "act".
TEST_F(LevelModel, PraiseIndicesThatNameNoWordAreSkipped) {
    gp::open(gp::kPraise);  // 0|5|-3|1 over cat|act
    EXPECT_EQ(gp::play()->praiseWords, (std::vector<std::string>{"cat", "act"}));
}

// There is one label per wheel position but one picture per different letter, so a|p|p|l|e gives
// five labels and four pictures. Characters outside a to z, such as A or 1, fall back to the frame
// of z.
TEST_F(LevelModel, WheelLettersShareOnePicturePerLetter) {
    GamePlay* p = gp::play();
    gp::open(gp::kApple);
    EXPECT_EQ(p->wheelLabels.size(), 5u);
    EXPECT_EQ(p->letterPictures.size(), 4u);
    EXPECT_EQ(p->letterPictures["p"]->getTextureRect(), gp::frameRect("GamePlay/p.png"));

    gp::open(gp::kOddLetters);  // A, 1, b
    EXPECT_EQ(p->letterPictures["A"]->getTextureRect(), gp::frameRect("GamePlay/z.png"));
    EXPECT_EQ(p->letterPictures["1"]->getTextureRect(), gp::frameRect("GamePlay/z.png"));
    EXPECT_EQ(p->letterPictures["b"]->getTextureRect(), gp::frameRect("GamePlay/b.png"));
    // The pictures are held by the layer, outside the tree.
    EXPECT_EQ(p->letterPictures["b"]->getParent(), nullptr);
    EXPECT_GE(p->letterPictures["b"]->getReferenceCount(), 1u);
}

TEST_F(LevelModel, CoinLabelShowsThePlayersCoinsForZero) {
    GamePlay* p = gp::play();
    UiManager::getInstance()->PlayerMoney(120);
    p->UpdateMoney(0);
    EXPECT_EQ(p->coinLabel->getString(), "120");
    p->UpdateMoney(45);
    EXPECT_EQ(p->coinLabel->getString(), "45");
}

// Counts the touch handler calls of a layer built like the game's.
class CountingPlay : public GamePlay {
public:
    static CountingPlay* make() {
        auto* p = new CountingPlay();
        p->init();
        p->autorelease();
        return p;
    }
    void onTouchesBegan(const std::vector<lw::Touch*>& t, lw::Event* e) override {
        ++began;
        GamePlay::onTouchesBegan(t, e);
    }
    int began = 0;
};

// If each InitLevel added a listener without removing the last, one touch would arrive several
// times, up to ten after this loop. A single BEGAN must therefore raise the count to exactly 1.
TEST_F(LevelModel, TenLevelStartsLeaveOneTouchListener) {
    auto* layer = CountingPlay::make();
    lw::Scene* scene = lw::Scene::create();
    scene->addChild(layer, 2, GamePlay::TAG_GAMEPLAY_LAYER);
    scene->retain();
    lw::Scene* previous = lw::Director::getInstance()->getRunningScene();
    // The running scene is held while the test scene takes its place, so that it still exists when
    // it is put back below; the release there balances this retain.
    if (previous) previous->retain();
    lw::Director::getInstance()->replaceScene(scene);
    for (int i = 0; i < 10; ++i) layer->InitLevel(gp::kCat);
    gp::touch(lw::EventTouch::EventCode::BEGAN, {10, 10});
    gp::touch(lw::EventTouch::EventCode::ENDED, {10, 10});
    EXPECT_EQ(layer->began, 1);
    layer->DestroyGamePlay();
    if (previous) {
        lw::Director::getInstance()->replaceScene(previous);
        previous->release();
    }
    gp::runFor(0.05f);
    scene->release();
}

// Which saved progress a normal level start keeps, and what it restores.
struct RestoreCase {
    const char* name;
    int curhistory;
    int playerLevel;
    int level;
    bool cleared;  // saved list and cursor dropped
    int curhistoryAfter;
    bool restored;  // saved word put back on the board
    // Expected hint steps: hintnum times the words still to find, plus hintindex. With both set to
    // 1, one word left gives 2 and two words left give 3; without a restore it is 0.
    int hintSteps;
    const char* actShows;  // what the boxes of "act" show after the start; null: not on the board
};

class LevelRestore : public gp::PlayTest {};

// Progress is dropped when the saved stage is above 0 but below the player's level, as 1 is below
// 2 in the fourth row. Progress that was kept is restored when the opened level is the player's
// own, with player level 0 counted as 1.
TEST_F(LevelRestore, NormalLevelProgressTable) {
    // Levels 1 (cat|act), 2 and 3 (cat|dog|bird) all hold "cat", the saved found word.
    const RestoreCase cases[] = {
        {"first start stores the player's level", 0, 1, 1, false, 1, true, 1 * 1 + 1, "ac."},
        {"same level keeps and restores", 1, 1, 1, false, 1, true, 1 * 1 + 1, "ac."},
        {"player level 0 plays level 1", 1, 0, 1, false, 1, true, 1 * 1 + 1, "ac."},
        {"saved stage left behind is cleared", 1, 2, 2, true, 2, false, 0, nullptr},
        {"replay keeps but restores nothing", 3, 3, 1, false, 3, false, 0, "..."},
        {"saved stage above the player's keeps", 5, 3, 3, false, 5, true, 1 * 2 + 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        UiManager* manager = UiManager::getInstance();
        std::vector<std::string> saved{"cat"};
        manager->PushSaveGamePlayRightWord(saved.begin());
        settings()->setIntegerForKey("curhistory", c.curhistory);
        settings()->setIntegerForKey("hintnum", 1);
        settings()->setIntegerForKey("hintindex", 1);
        manager->PlayerLevel(c.playerLevel);
        gp::play()->InitLevel(c.level);

        EXPECT_EQ(manager->SaveGamePlayRightWord().empty(), c.cleared);
        EXPECT_EQ(settings()->getIntegerForKey("hintnum") == 0, c.cleared);
        EXPECT_EQ(settings()->getIntegerForKey("curhistory"), c.curhistoryAfter);
        const auto& board = gp::play()->boardWords;
        // boardWords holds the words still to find, so a restored word is missing from it although
        // its boxes stay on the board.
        EXPECT_EQ(std::find(board.begin(), board.end(), "cat") == board.end(), c.restored);
        EXPECT_EQ(gp::play()->hintStepsToReplay, c.hintSteps);
        // Levels 2 and 3 have no "act", and gp::shown looks the word up with at(), which throws
        // for a missing key.
        if (c.actShows) {
            EXPECT_EQ(gp::shown("act"), c.actShows);
        }
    }
}

// If the hints were counted before the found word is taken off, there would be 2 x 3 + 1 = 7
// steps, some of them spent on "cat".
TEST_F(LevelRestore, RestoreComesBeforeTheHintReplay) {
    // cat|cast|casts, "cat" saved as found, cursor hintnum 2 / hintindex 1: 2 x 2 + 1 steps
    // over the two words left.
    setPlayerLevel(gp::kHints);
    UiManager* manager = UiManager::getInstance();
    std::vector<std::string> saved{"cat"};
    manager->PushSaveGamePlayRightWord(saved.begin());
    settings()->setIntegerForKey("curhistory", gp::kHints);
    settings()->setIntegerForKey("hintnum", 2);
    settings()->setIntegerForKey("hintindex", 1);
    gp::open(gp::kHints);
    GamePlay* p = gp::play();
    EXPECT_EQ(p->boardWords, (std::vector<std::string>{"cast", "casts"}));
    EXPECT_EQ(gp::shown("cat"), "cat");
    // The five steps go round the words one letter at a time: cast c, casts c, cast a, casts a,
    // cast s. That shows three letters of "cast" and two of "casts", and leaves the cursor on word
    // 1, letter 2.
    EXPECT_EQ(gp::shown("cast"), "cas.");
    EXPECT_EQ(gp::shown("casts"), "ca...");
    EXPECT_EQ(p->hintIndex, 1);
    EXPECT_EQ(p->hintLetter, 2);
    EXPECT_EQ(settings()->getIntegerForKey("hintindex"), 1) << "the replay saves nothing new";
}

// The step count is held between 0 and the letters on the board. 2000000000 x 3 + 7 does not fit a
// 32-bit int, yet the result must be 3 + 4 + 5 = 12; with hintnum -5 the sum is -8 and becomes 0.
TEST_F(LevelRestore, CorruptHintCursorRevealsNoMoreThanTheLettersLeft) {
    setPlayerLevel(gp::kHints);
    settings()->setIntegerForKey("curhistory", gp::kHints);
    settings()->setIntegerForKey("hintnum", 2000000000);
    settings()->setIntegerForKey("hintindex", 7);
    gp::open(gp::kHints);  // cat, cast, casts: 12 letters
    EXPECT_EQ(gp::play()->hintStepsToReplay, 12);
    for (const char* w : {"cat", "cast", "casts"}) EXPECT_EQ(gp::shown(w), w);
    EXPECT_EQ(gp::play()->boardWords.size(), 3u) << "revealed words are not found";
    settings()->setIntegerForKey("hintnum", -5);
    gp::open(gp::kHints);
    EXPECT_EQ(gp::play()->hintStepsToReplay, 0);
    for (const char* w : {"cat", "cast", "casts"})
        EXPECT_EQ(gp::shown(w), std::string(std::string(w).size(), '.'));
}

// Event levels keep their level number, saved words and hint cursor apart from the normal ones.
// With "sun" found only "run" is left, so activehintnum 1 and an index of 0 give 1 x 1 + 0 = 1
// step.
TEST_F(LevelRestore, EventLevelBookkeeping) {
    UiManager* manager = UiManager::getInstance();
    std::vector<std::string> saved{"sun"};
    manager->PushActiveSaveGamePlayRightWord(saved.begin());
    settings()->setIntegerForKey("activehintnum", 1);
    // "activelevel" 0 is stored as 1 first; curactivehistory 0 takes it; progress restores.
    gp::open(gp::kSun, true);
    GamePlay* p = gp::play();
    EXPECT_TRUE(p->IsActive());
    EXPECT_TRUE(UiManager::getInstance()->IsActive());
    EXPECT_EQ(settings()->getIntegerForKey("activelevel"), 1);
    EXPECT_EQ(settings()->getIntegerForKey("curactivehistory"), 1);
    EXPECT_EQ(p->boardWords, (std::vector<std::string>{"run"}));
    EXPECT_EQ(p->hintStepsToReplay, 1);
    EXPECT_TRUE(p->bonusWords.empty());
    EXPECT_TRUE(p->eventBadge->isVisible());
    EXPECT_EQ(settings()->getIntegerForKey("current_stage_play"), 0);

    // The event level in progress moved on: the saved event progress goes.
    settings()->setIntegerForKey("activelevel", 2);
    gp::open(gp::kSun, true);
    EXPECT_TRUE(manager->SaveActiveGamePlayRightWord().empty());
    EXPECT_EQ(settings()->getIntegerForKey("activehintnum"), 0);
    EXPECT_EQ(settings()->getIntegerForKey("curactivehistory"), 2);

    gp::open(gp::kCat);
    EXPECT_FALSE(p->eventBadge->isVisible());
    EXPECT_FALSE(p->IsActive());
}

struct BadSlotCase {
    const char* name;
    int level;
};

class BadSlot : public gp::PlayTest, public ::testing::WithParamInterface<BadSlotCase> {};

// One bad slot loses the whole wheel: in each row just the x of the second slot is wrong (1e30,
// nan or -0.5) while the other two are usable. No wheel stands to be introduced, so the open does
// not wait.
TEST_P(BadSlot, AWheelSlotOffThePlateRejectsTheWheel) {
    gp::open(GetParam().level, false, false);
    GamePlay* p = gp::play();
    EXPECT_TRUE(p->wheelLabels.empty()) << "no wheel letter at an absurd place";
    EXPECT_FALSE(p->wordBoxes.empty()) << "the boxes stand";
}

INSTANTIATE_TEST_SUITE_P(Cases, BadSlot,
                         ::testing::Values(BadSlotCase{"Far", gp::kFarSlot},
                                           BadSlotCase{"NotANumber", gp::kNanSlot},
                                           BadSlotCase{"Negative", gp::kNegativeSlot}),
                         [](const ::testing::TestParamInfo<BadSlotCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
