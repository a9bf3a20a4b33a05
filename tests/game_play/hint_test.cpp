// Hints (the walk, the paid hint, the saved cursor and its replay at level start), the video
// hint, the shuffle button and the back key. What a hint reveals is read from the box pictures;
// requests are read back from the connection's send queue and the app side is stood in for by
// methods registered on the static-method bridge.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "PausedLayer.h"
#include "ShopPopLayer.h"
#include "UiManager.h"
#include "addressbook.pb.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Layer.h"
#include "engine/render/Label.h"
#include "engine/render/Menu.h"
#include "engine/render/Sprite.h"
#include "engine/services/StaticBridge.h"
#include "engine/services/UserDefault.h"
#include "net/msgPocket.h"
#include "net/netWork.h"
#include "platform/JavaBridge.h"
#include "tests/game_play/play_env.h"

namespace {

using Analytics = std::tuple<std::string, std::string, std::string>;

using gp::Change;

lw::UserDefault* settings() {
    return lw::UserDefault::getInstance();
}

// Gives each test a player who can pay for a hint, and handlers that record what the layer asks of
// the app side. A test usually calls start() to open a level with an empty record, triggers hints,
// then reads the boxes, the queued coin changes and the events.
class Hints : public gp::PlayTest {
protected:
    void SetUp() override {
        gp::PlayTest::SetUp();
        ui = UiManager::getInstance();
        ui->DataLoadingOver(true);
        // A paid hint changes this mark to ATTR_HINT, so a test can tell from it whether one was
        // bought.
        ui->IsVictory(ATTR_VICTORY);
        ui->TipCost(kTip);
        ui->PlayerMoney(kTip * 3);
        ui->IsPausedLayerOpened(false);
        netWork::getInstance()->markConnected();
        // Called for its effect: it empties the queue, so changes left from before are not counted
        // in the test.
        sent();
        for (const char* key : {"buymoney", "first_login_help_layer"})
            settings()->deleteValueForKey(key);

        auto* bridge = lw::StaticBridge::getInstance();
        // The handlers capture this fixture, so TearDown has to take them off the bridge before
        // the fixture is gone. Name and signature must be the same in both places.
        bridge->registerMethod(kJavaHandlerClass, "googleAnalyticsEvent",
                               "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
                               [this](const std::vector<lw::StaticBridge::Arg>& a) {
                                   // A missing argument or one of another type throws here, so a
                                   // malformed event cannot be recorded as a good one.
                                   events.emplace_back(std::get<std::string>(a.at(0)),
                                                       std::get<std::string>(a.at(1)),
                                                       std::get<std::string>(a.at(2)));
                                   return lw::StaticBridge::Result{};
                               });
        bridge->registerMethod(kJavaHandlerClass, "ShowRewardAd", "()V",
                               [this](const std::vector<lw::StaticBridge::Arg>&) {
                                   // Only the start is counted. Whether the video was watched to
                                   // its end is told separately, through videoFinished.
                                   ++videosStarted;
                                   return lw::StaticBridge::Result{};
                               });
        bridge->registerMethod(kJavaHandlerClass, "GetRewardAbStatus", "()I",
                               [this](const std::vector<lw::StaticBridge::Arg>&) {
                                   // The field is read at each call, so a test can switch the
                                   // offer on and off while a level is running.
                                   return lw::StaticBridge::Result{videoAvailable};
                               });
        bridge->registerMethod(kJavaHandlerClass, "getIsRewardFinish", "()I",
                               [this](const std::vector<lw::StaticBridge::Arg>&) {
                                   return lw::StaticBridge::Result{videoFinished};
                               });
    }

    void TearDown() override {
        auto* bridge = lw::StaticBridge::getInstance();
        bridge->unregisterMethod(kJavaHandlerClass, "googleAnalyticsEvent",
                                 "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
        bridge->unregisterMethod(kJavaHandlerClass, "ShowRewardAd", "()V");
        bridge->unregisterMethod(kJavaHandlerClass, "GetRewardAbStatus", "()I");
        bridge->unregisterMethod(kJavaHandlerClass, "getIsRewardFinish", "()I");
        // The pause dialog is a child of the scene, not of the layer, and is removed here by its
        // tag. The flag is reset along with it, since the two have to agree.
        if (lw::Node* scene = ui->GetCurentScence()) scene->removeChildByTag(TAG_PAUSED);
        ui->IsPausedLayerOpened(false);
        settings()->deleteValueForKey("first_login_help_layer");
        sent();
        ui->DataLoadingOver(false);
        // The base goes last because the lines above still use the scene and the manager.
        gp::PlayTest::TearDown();
    }

    /// The coin changes queued since the last call.
    static std::vector<Change> sent() { return gp::sentChanges(); }

    static std::string shown(const std::string& word) { return gp::shown(word); }

    // One string per word, in the order given, with a dot for each box whose letter is still
    // hidden.
    static std::vector<std::string> board(const std::vector<std::string>& words) {
        std::vector<std::string> out;
        for (const std::string& w : words) out.push_back(shown(w));
        return out;
    }

    static std::vector<std::string> hintBoard() { return board({"cat", "cast", "casts"}); }

    /// Opens a level; without `keepProgress` the saved found words and cursors go first.
    void start(int level, int playerLevel, bool event = false, bool keepProgress = false) {
        // This has to happen before the level is opened, because opening it restores the found
        // words and replays the cursor from these records.
        if (!keepProgress) {
            ui->ClearGamePlayRightWord();
            ui->ClearActiveGamePlayRightWord();
            for (const char* key :
                 {"curhistory", "hintindex", "hintnum", "activehintindex", "activehintnum"})
                settings()->deleteValueForKey(key);
        }
        // Whether a level counts as the player's own or as a replay depends on this number, and
        // with it whether the cursor is saved.
        setPlayerLevel(playerLevel);
        gp::open(level, event);
        // Whatever the opening queued or reported is dropped, so a test counts only what follows.
        sent();
        events.clear();
    }

    // Puts the word in as if it had been swiped and has it judged, without touches. A failed
    // ASSERT leaves this helper only, not the test that called it.
    void find(const std::string& word) {
        gp::play()->currentWord = word;
        ASSERT_TRUE(gp::play()->CheckWord()) << word;
        gp::play()->currentWord.clear();
    }

    size_t count(const Analytics& e) const { return std::count(events.begin(), events.end(), e); }

    // The price of one hint in coins, handed to the manager in SetUp.
    static constexpr int kTip = 25;
    UiManager* ui = nullptr;
    std::vector<Analytics> events;
    int videosStarted = 0;
    // Nonzero means that a video can be offered. These are ints because the bridged methods have
    // the signature ()I.
    int videoAvailable = 1;
    // Set to 1 by a test when the video has been watched to its end.
    int videoFinished = 0;
};

// ---- the walk ----

TEST_F(Hints, WalkRevealsLetterPassesAndDropsFullyRevealedWords) {
    start(gp::kHints, gp::kHints);
    using B = std::vector<std::string>;
    // Each hint opens the next letter of the word that is due and moves on to the next word; after
    // the last word a new pass begins. Hint 7 completes cat, so hint 8 goes to cast. The words
    // have 3 + 4 + 5 = 12 letters, and the thirteenth call must change nothing.
    const B after[] = {
        {"c..", "....", "....."}, {"c..", "c...", "....."},
        {"c..", "c...", "c...."}, {"ca.", "c...", "c...."},
        {"ca.", "ca..", "c...."}, {"ca.", "ca..", "ca..."},
        {"cat", "ca..", "ca..."},  // cat leaves the walk
        {"cat", "cas.", "ca..."}, {"cat", "cas.", "cas.."},
        {"cat", "cast", "cas.."},  // cast leaves
        {"cat", "cast", "cast."}, {"cat", "cast", "casts"},
        {"cat", "cast", "casts"},  // nothing left to reveal
    };
    // The size of the walk's own list after each hint. It shrinks at hints 7, 10 and 12, where a
    // word gets its last letter.
    const size_t leftAfter[] = {3, 3, 3, 3, 3, 3, 2, 2, 2, 1, 1, 0, 0};
    for (size_t i = 0; i < std::size(after); ++i) {
        SCOPED_TRACE("hint " + std::to_string(i + 1));
        // Called directly, past the button and its price.
        gp::play()->ShowHint();
        EXPECT_EQ(hintBoard(), after[i]);
        EXPECT_EQ(gp::play()->wordsLeft.size(), leftAfter[i]);
    }
    // Revealed words still have to be swiped.
    EXPECT_EQ(gp::play()->boardWords.size(), 3u);
    EXPECT_TRUE(sent().empty()) << "the walk itself charges nothing";
}

TEST_F(Hints, RevealedBoxGrowsInFromNothingHalfSeeThrough) {
    start(gp::kHints, gp::kHints);
    GamePlay* p = gp::play();
    lw::Sprite* box = p->wordBoxes.at("cat")[0];
    p->ShowHint();
    // No frame has run since the hint, so this is the state ShowHint itself sets. The time run
    // below is the length of the growth plus 0.1 s to spare.
    EXPECT_FLOAT_EQ(box->getScale(), 0.f);
    EXPECT_EQ(box->getOpacity(), GamePlay::kHintBoxOpacity);
    gp::runFor(GamePlay::kHintPopTime + 0.1f);
    EXPECT_FLOAT_EQ(box->getScale(), p->boxScale);
}

TEST_F(Hints, FoundWordKeepsTheCursorOnTheWordDueNext) {
    // cat, act, sat, tas: two hints put the cursor on sat.
    const struct {
        const char* found;
        const char* nextHint;  // the word whose first letter the third hint reveals
    } cases[] = {{"sat", "tas"}, {"cat", "sat"}, {"tas", "sat"}};
    // The cursor is an index into the words left, here 2. Finding cat, which stands before it,
    // shifts sat to index 1, and the cursor must follow or sat would be skipped. Finding sat
    // leaves tas at index 2, and finding tas, behind the cursor, changes nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.found);
        // Opened afresh for each case, since the found word and the two hints would otherwise
        // carry over.
        start(gp::kFour, gp::kFour);
        gp::play()->ShowHint();
        gp::play()->ShowHint();
        find(c.found);
        gp::play()->ShowHint();
        for (const char* w : {"cat", "act", "sat", "tas"}) {
            // The found word shows all its letters, so the check for a single hinted letter does
            // not apply to it.
            if (std::string(w) == c.found) continue;
            const bool hinted =
                std::string(w) == "cat" || std::string(w) == "act" || std::string(w) == c.nextHint;
            EXPECT_EQ(shown(w), hinted ? std::string(1, w[0]) + ".." : "...") << w;
        }
    }
}

// ---- the paid hint ----

struct PaidCase {
    const char* name;
    // The coins held when the button is pressed. The price is 25, so 25 still pays and 24 does
    // not.
    int money;
    bool charged;   // a coin change of -price went out and a letter shows
    bool shopOpen;  // the shop's analytics event instead
};

TEST_F(Hints, HintButtonChargesThePriceOrOpensTheShop) {
    const PaidCase cases[] = {
        {"plenty", kTip * 3, true, false},
        {"exactly the price", kTip, true, false},
        {"one coin short", kTip - 1, false, true},
        {"none", 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(gp::kHints, gp::kHints);
        // An arbitrary mark: a paid hint sets the key to 0, a refused one must leave the 7 alone.
        settings()->setIntegerForKey("buymoney", 7);
        ui->PlayerMoney(c.money);
        // The case before may have left ATTR_HINT here.
        ui->IsVictory(ATTR_VICTORY);
        gp::play()->hintButton->activate();

        // The press is reported whether or not the player can pay.
        EXPECT_EQ(count({"hint", "hint", std::to_string(gp::kHints)}), 1u);
        // The bool compares as a count: 1 event when the shop opens, 0 when it does not.
        EXPECT_EQ(count({"coin_shop", "coin_add", std::to_string(gp::kHints)}), c.shopOpen);
        // The call also takes the shop away, so the next case starts without one.
        EXPECT_EQ(ui->RemoveShopLayer(gp::play()), c.shopOpen) << "the shop opened on the layer";
        // Read once and kept, because reading empties the queue.
        const std::vector<Change> changes = sent();
        EXPECT_EQ(hintBoard()[0], c.charged ? "c.." : "...");
        EXPECT_EQ(ui->PlayerMoney(), c.money) << "coins change only by the reply";
        if (c.charged) {
            ASSERT_EQ(changes.size(), 1u);
            EXPECT_EQ(changes[0].money, -kTip);
            EXPECT_EQ(changes[0].score, 0);
            EXPECT_EQ(changes[0].level, 0);
            EXPECT_EQ(ui->IsVictory(), ATTR_HINT);
            EXPECT_EQ(settings()->getIntegerForKey("buymoney"), 0);
            // After one hint the cursor stands on word 1 of pass 0.
            EXPECT_EQ(settings()->getIntegerForKey("hintindex"), 1);
            EXPECT_EQ(settings()->getIntegerForKey("hintnum"), 0);
        } else {
            EXPECT_TRUE(changes.empty());
            EXPECT_EQ(ui->IsVictory(), ATTR_VICTORY);
            EXPECT_EQ(settings()->getIntegerForKey("buymoney"), 7);
            // The default -1 tells a missing key from a stored 0.
            EXPECT_EQ(settings()->getIntegerForKey("hintindex", -1), -1) << "not saved";
        }
    }
}

TEST_F(Hints, NothingLeftToRevealCostsNothing) {
    start(gp::kHints, gp::kHints);
    // Twelve hints open all 3 + 4 + 5 letters. The player still has three times the price, so it
    // is the full board and not the balance that stops the charge; the press is reported all the
    // same.
    for (int i = 0; i < 12; ++i) gp::play()->ShowHint();
    gp::play()->hintButton->activate();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(count({"hint", "hint", std::to_string(gp::kHints)}), 1u);
}

TEST_F(Hints, CursorIsSavedUnderTheKeysOfTheLevelKind) {
    const struct {
        const char* name;
        int level;
        int playerLevel;
        bool event;
        const char* indexKey;  // nullptr: nothing saved
        // The last string of the analytics event. It is the player's level and not the one being
        // played: level 20 replayed at player level 21 reports 21. An event level reports its own
        // name.
        const char* label;
    } cases[] = {
        {"player's level", gp::kHints, gp::kHints, false, "hintindex", "20"},
        {"player level 0 plays level 1", gp::kCat, 0, false, "hintindex", "0"},
        {"replay", gp::kHints, gp::kHints + 1, false, nullptr, "21"},
        {"event level", gp::kSun, gp::kHints, true, "activehintindex", "IndependenceDay_1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.level, c.playerLevel, c.event);
        gp::play()->hintButton->activate();
        // A replay is charged like the others, although its cursor is not saved.
        EXPECT_EQ(sent().size(), 1u);
        EXPECT_EQ(count({"hint", "hint", c.label}), 1u);
        // Both keys are read in each case, so a cursor written under the key of the other kind is
        // noticed too.
        for (const char* key : {"hintindex", "activehintindex"}) {
            const bool expected = c.indexKey && std::string(key) == c.indexKey;
            EXPECT_EQ(settings()->getIntegerForKey(key, -1), expected ? 1 : -1) << key;
        }
    }
}

// ---- the replay at level start ----

struct ReplayCase {
    const char* name;
    std::vector<std::string> found;  // saved found words
    // hintnum is the number of full passes and hintindex the number of words done in the next one.
    // With three words left, 1 and 1 give 1 * 3 + 1 = 4 letters: one for each word and a second
    // for cat. With cat already found two words are left, and the same cursor gives 1 * 2 + 1 = 3
    // letters.
    int hintnum, hintindex;
    std::vector<std::string> shows;  // cat, cast, casts after the level start
};

TEST_F(Hints, SavedCursorIsReplayedAtLevelStart) {
    // In the corrupt row the passes times three words go past the range of a 32-bit int. The
    // replay must end once the 12 letters are open, not count its way through that number.
    const ReplayCase cases[] = {
        {"no cursor", {}, 0, 0, {"...", "....", "....."}},
        {"one pass and one word", {}, 1, 1, {"ca.", "c...", "c...."}},
        {"found word restored first", {"cat"}, 1, 1, {"cat", "ca..", "c...."}},
        {"corrupt cursor stops at the letters left", {}, 2000000000, 7, {"cat", "cast", "casts"}},
        {"negative cursor replays nothing", {}, -3, 2, {"...", "....", "....."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui->ClearGamePlayRightWord();
        // The manager takes an iterator to the word, so the const row is copied into a vector that
        // can supply one.
        std::vector<std::string> saved = c.found;
        for (auto it = saved.begin(); it != saved.end(); ++it) ui->PushSaveGamePlayRightWord(it);
        settings()->setIntegerForKey("curhistory", gp::kHints);
        settings()->setIntegerForKey("hintnum", c.hintnum);
        settings()->setIntegerForKey("hintindex", c.hintindex);
        // The last argument keeps the records just written; without it start() would delete them
        // before the level is opened.
        start(gp::kHints, gp::kHints, false, true);
        EXPECT_EQ(hintBoard(), c.shows);
        EXPECT_TRUE(sent().empty()) << "a replay charges nothing";
    }
}

TEST_F(Hints, PaidHintsAndFoundWordsComeBackWhenTheLevelIsOpenedAgain) {
    start(gp::kFour, gp::kFour);
    // These open the first letters of cat, act and sat and leave the cursor on tas. The five
    // presses of this test cost more than the balance, but no reply arrives to lower it, so each
    // one is accepted.
    for (int i = 0; i < 3; ++i) gp::play()->hintButton->activate();
    find("act");
    // With act gone the walk goes on with tas, then starts a new pass at cat, which gives the
    // second letter in "ca.".
    for (int i = 0; i < 2; ++i) gp::play()->hintButton->activate();
    const std::vector<std::string> words{"cat", "act", "sat", "tas"};
    const std::vector<std::string> before = board(words);
    EXPECT_EQ(before, (std::vector<std::string>{"ca.", "act", "s..", "t.."}));

    gp::open(gp::kCat);  // another level in between
    // Found words are restored before the cursor is replayed. Three words are then left, and one
    // pass plus one word gives 3 + 1 = 4 letters: c, s, t and the a of cat, the same board as
    // before.
    start(gp::kFour, gp::kFour, false, true);
    EXPECT_EQ(board(words), before);
    // The walk goes on where it stopped.
    gp::play()->ShowHint();
    EXPECT_EQ(shown("sat"), "sa.");
}

TEST_F(Hints, EventLevelReplaysItsOwnCursor) {
    // One pass over two words opens two letters, the first of sun and the first of run.
    settings()->setIntegerForKey("activehintnum", 1);
    settings()->setIntegerForKey("activehintindex", 0);
    // Five passes would open both three-letter words completely, so using the wrong cursor would
    // show at once.
    settings()->setIntegerForKey("hintnum", 5);  // a normal level's cursor is not used
    start(gp::kSun, gp::kHints, true, true);
    EXPECT_EQ(board({"sun", "run"}), (std::vector<std::string>{"s..", "r.."}));
}

// ---- the video hint ----

TEST_F(Hints, VideoButtonShowsOnlyWhileAVideoCanBeOffered) {
    start(gp::kHints, gp::kHints);
    GamePlay* p = gp::play();
    // The level is already open at this point: the offer is asked for again while the layer runs,
    // not just at the start.
    videoAvailable = 0;
    gp::runFor(0.05f);
    EXPECT_FALSE(p->videoHintButton->isVisible());
    EXPECT_FALSE(p->freeHintSign->isVisible());

    videoAvailable = 1;
    // Long enough for the new answer to be noticed, but too short for the button to grow, which is
    // why its scale is still 0 below.
    gp::runFor(0.05f);
    EXPECT_TRUE(p->videoHintButton->isVisible());
    EXPECT_TRUE(p->freeHintSign->isVisible());
    EXPECT_FLOAT_EQ(p->videoHintButton->getScale(), 0.f) << "the entry starts from nothing";

    // Lets the entry animation finish, so that the resting places can be compared.
    gp::runFor(1.4f);
    const lw::Size visible = lw::Director::getInstance()->getVisibleSize();
    const lw::Vec2 origin = lw::Director::getInstance()->getVisibleOrigin();
    // The button rests 0.7 of its own width in from the right edge of the visible area. The origin
    // is added because that area need not begin at (0, 0).
    const float x = visible.width - 0.7f * p->videoHintButton->getContentSize().width + origin.x;
    EXPECT_FLOAT_EQ(p->videoHintButton->getScale(), 1.f);
    EXPECT_NEAR(p->videoHintButton->getPositionX(), x, 1e-3);
    EXPECT_NEAR(p->videoHintButton->getPositionY(), 0.34f * visible.height + origin.y, 1e-3);
    EXPECT_NEAR(p->freeHintSign->getPositionX(), x, 1e-3);
    EXPECT_NEAR(p->freeHintSign->getPositionY(), 0.29f * visible.height + origin.y, 1e-3);
    EXPECT_EQ(p->freeHintSign->getOpacity(), 255);
}

TEST_F(Hints, OnlyAFinishedVideoStartedHereGivesAFreeHint) {
    start(gp::kHints, gp::kHints);
    GamePlay* p = gp::play();
    videoFinished = 1;  // a finished video nobody asked for here
    gp::runFor(0.1f);
    EXPECT_EQ(shown("cat"), "...");

    videoFinished = 0;
    // The press starts the video, reports it and sets videoHintPending; without that flag a
    // finished video is ignored, as the check above shows.
    p->videoHintButton->activate();
    EXPECT_EQ(videosStarted, 1);
    EXPECT_EQ(count({"hint", "hint_video", std::to_string(gp::kHints)}), 1u);
    gp::runFor(0.2f);  // closed early: nothing yet, still waiting
    EXPECT_EQ(shown("cat"), "...");
    EXPECT_TRUE(p->videoHintPending);

    videoFinished = 1;
    // The finished state is noticed while frames run. It stays at 1 for the whole 0.2 s, yet one
    // letter is opened, because giving the hint clears the pending flag.
    gp::runFor(0.2f);
    EXPECT_EQ(hintBoard(), (std::vector<std::string>{"c..", "....", "....."}));
    EXPECT_FALSE(p->videoHintPending);
    // The free hint moves and saves the same cursor as a paid one.
    EXPECT_EQ(settings()->getIntegerForKey("hintindex"), 1);
    EXPECT_TRUE(sent().empty()) << "the free hint is not charged";
    // The single event is the one sent by the press on the button.
    EXPECT_EQ(events.size(), 1u) << "and sends no analytics of its own";
}

TEST_F(Hints, PendingVideoDoesNotCarryIntoTheNextLevel) {
    start(gp::kHints, gp::kHints);
    gp::play()->videoHintButton->activate();
    // The same layer takes the new level, so the opening itself has to drop the pending flag.
    start(gp::kFour, gp::kFour);
    // The video ends only now; a flag still set would open a letter of cat on the new board.
    videoFinished = 1;
    gp::runFor(0.1f);
    EXPECT_EQ(board({"cat", "act", "sat", "tas"}),
              (std::vector<std::string>{"...", "...", "...", "..."}));
}

TEST_F(Hints, VideoButtonWigglesAndComesBackToRest) {
    start(gp::kHints, gp::kHints);
    GamePlay* p = gp::play();
    EXPECT_TRUE(p->isScheduled("videoHintWiggle"));
    gp::runFor(1.5f);  // any entry is over
    // Called directly, so the test need not wait for the timer checked above.
    p->PlayVideoHintBtnRepeatAnim();
    EXPECT_FLOAT_EQ(p->videoHintButton->getRotation(), 5.f);
    gp::runFor(0.09f);  // the first turn of 0.1 s
    // The turn goes from 5 to -5 degrees in 0.1 s. At a steady speed 0.09 s reaches about -4, and
    // the tolerance of 2 leaves room for the frame steps.
    EXPECT_NEAR(p->videoHintButton->getRotation(), -5.f, 2.f);
    gp::runFor(1.0f);
    const lw::Size visible = lw::Director::getInstance()->getVisibleSize();
    const lw::Vec2 origin = lw::Director::getInstance()->getVisibleOrigin();
    // At rest the button is tilted by 5 degrees, not upright, the same angle the wiggle starts
    // from.
    EXPECT_NEAR(p->videoHintButton->getRotation(), 5.f, 1e-3);
    EXPECT_NEAR(p->videoHintButton->getPositionY(), 0.34f * visible.height + origin.y, 1e-3);
}

// ---- the shuffle ----

TEST_F(Hints, ShuffleMovesEveryLetterToAnotherPlace) {
    for (int level : {gp::kCat, gp::kApple, gp::kSeven}) {
        SCOPED_TRACE(level);
        start(level, gp::kHints);
        GamePlay* p = gp::play();
        for (int round = 0; round < 5; ++round) {
            // Taken anew each round, since a letter is compared with the place it had just before
            // this press.
            std::vector<lw::Vec2> before;
            for (const auto& e : p->wheelLabels) before.push_back(e.first->getPosition());
            p->shuffleButton->activate();
            // A set drops repeats, so a size equal to the number of letters means that no two of
            // them landed on one place.
            std::set<std::pair<float, float>> places;
            for (size_t i = 0; i < p->wheelLabels.size(); ++i) {
                const lw::Vec2 now = p->wheelLabels[i].first->getPosition();
                EXPECT_FALSE(now == before[i]) << "letter " << i << " stayed";
                places.insert({now.x, now.y});
                const float tilt = p->wheelLabels[i].first->getRotation();
                EXPECT_TRUE(tilt == 0.f || tilt == 15.f || tilt == -15.f) << tilt;
            }
            EXPECT_EQ(places.size(), before.size()) << "the letters keep the same places";
        }
        // start() clears the events for each level, so the count is that of the five rounds just
        // played.
        EXPECT_EQ(count({"shuffle", "shuffle", std::to_string(ui->CurStage())}), 5u);
    }
}

TEST_F(Hints, ShuffleOfLettersSharingOnePlaceEnds) {
    GamePlay* p = gp::play();
    start(gp::kCat, gp::kHints);
    ASSERT_GE(p->wheelLabels.size(), 3u);
    // The first two letters share a place and every other letter has one of its own: no
    // arrangement moves every letter to another place, yet the shuffle ends, and the letters
    // still take exactly the places they had.
    std::multiset<std::pair<float, float>> placesBefore;
    for (size_t i = 0; i < p->wheelLabels.size(); ++i) {
        // Letters 0 and 1 go to x = 10, letter 2 to 200, letter 3 to 300 and so on. With three
        // letters, both of the first two would have to move to 200, which has room for one.
        const float x = i < 2 ? 10.f : 100.f * static_cast<float>(i);
        p->wheelLabels[i].first->setPosition(lw::Vec2(x, 10.f));
        placesBefore.insert({x, 10.f});
    }
    // A search that repeats until all letters have moved would never return here.
    p->RefreshWordPosition();
    // A multiset counts the shared place twice; a plain set would not notice a letter moved off
    // it.
    std::multiset<std::pair<float, float>> placesAfter;
    for (const auto& e : p->wheelLabels)
        placesAfter.insert({e.first->getPosition().x, e.first->getPosition().y});
    EXPECT_EQ(placesAfter, placesBefore);
}

// ---- the back key and the pause button ----

struct KeyCase {
    const char* name;
    int helpLayer;  // "first_login_help_layer"
    // What is open when the key comes; the three fields with After tell what must still be open
    // once it is released.
    bool tutorial, shop, paused;
    lw::EventKeyboard::KeyCode key;
    bool tutorialAfter, shopAfter, pausedAfter;
    int helpLayerAfter;
};

TEST_F(Hints, BackKeyClosesTheTopmostThingFirst) {
    using K = lw::EventKeyboard::KeyCode;
    // The rows follow the order of closing: how-to-play pages, shop, pause dialog. In the first
    // row all three are open and one key takes away just the first, moving the saved help value
    // from 1 to 2. The shop goes on either key tried here, while the pause dialog opens and closes
    // on the back key alone.
    const KeyCase cases[] = {
        {"how-to-play first", 1, true, true, true, K::KEY_BACK, false, true, true, 2},
        {"then the shop", 2, false, true, true, K::KEY_BACK, false, false, true, 2},
        {"any key closes the shop", 0, false, true, false, K::KEY_BACKSPACE, false, false, false,
         0},
        {"then the pause dialog", 0, false, false, true, K::KEY_BACK, false, false, false, 0},
        {"other keys leave the pause dialog", 0, false, false, true, K::KEY_BACKSPACE, false, false,
         true, 0},
        {"nothing open: back opens the pause dialog", 0, false, false, false, K::KEY_BACK, false,
         false, true, 0},
        {"other keys open nothing", 0, false, false, false, K::KEY_BACKSPACE, false, false, false,
         0},
    };
    GamePlay* p = gp::play();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(gp::kCat, gp::kHints);
        lw::Node* scene = ui->GetCurentScence();
        // The pause dialog is put on the scene and the other two on the layer, so the scene has to
        // be the layer's parent for the checks to look in the right place.
        ASSERT_EQ(scene, p->getParent());
        settings()->setIntegerForKey("first_login_help_layer", c.helpLayer);
        // Plain layers stand in for the real ones, since the key handling finds them by tag. The
        // number before the tag is the z order.
        if (c.tutorial) p->addChild(lw::Layer::create(), 7, GamePlay::TAG_TUTORIAL);
        if (c.shop) p->addChild(lw::Layer::create(), 3, GamePlay::TAG_SHOP);
        if (c.paused) scene->addChild(lw::Layer::create(), 6, TAG_PAUSED);
        // The flag is set to match the child, as it is when the real dialog opens.
        ui->IsPausedLayerOpened(c.paused);

        lw::Director::getInstance()->getEventDispatcher()->dispatchKey(c.key, true);
        EXPECT_EQ(p->getChildByTag(GamePlay::TAG_TUTORIAL) != nullptr, c.tutorial)
            << "a press does nothing";
        // The release is what acts; one press and release must close or open a single thing.
        lw::Director::getInstance()->getEventDispatcher()->dispatchKey(c.key, false);

        EXPECT_EQ(p->getChildByTag(GamePlay::TAG_TUTORIAL) != nullptr, c.tutorialAfter);
        EXPECT_EQ(p->getChildByTag(GamePlay::TAG_SHOP) != nullptr, c.shopAfter);
        lw::Node* paused = scene->getChildByTag(TAG_PAUSED);
        EXPECT_EQ(paused != nullptr, c.pausedAfter);
        // Only a dialog opened by the key is checked for its type; one put there by the case is a
        // plain layer.
        if (paused && !c.paused) {
            EXPECT_NE(dynamic_cast<PausedLayer*>(paused), nullptr);
            EXPECT_EQ(paused->getLocalZOrder(), PausedLayer::kZ);
        }
        EXPECT_EQ(ui->IsPausedLayerOpened(), c.pausedAfter);
        EXPECT_EQ(settings()->getIntegerForKey("first_login_help_layer"), c.helpLayerAfter);
        // The cases share one layer and scene, and anything left open would take the key meant for
        // the next case.
        p->removeChildByTag(GamePlay::TAG_TUTORIAL);
        p->removeChildByTag(GamePlay::TAG_SHOP);
        scene->removeChildByTag(TAG_PAUSED);
    }
}

TEST_F(Hints, PauseButtonOpensOneDialogAndTheBackKeyClosesIt) {
    start(gp::kCat, gp::kHints);
    lw::Node* scene = ui->GetCurentScence();
    gp::play()->pauseButton->activate();
    lw::Node* dialog = scene->getChildByTag(TAG_PAUSED);
    ASSERT_NE(dynamic_cast<PausedLayer*>(dialog), nullptr);
    EXPECT_EQ(dialog->getLocalZOrder(), 6);
    EXPECT_TRUE(ui->IsPausedLayerOpened());

    gp::play()->pauseButton->activate();  // a second press adds no second dialog
    size_t dialogs = 0;
    // Each comparison adds 1 or 0, which counts the scene's children that carry the tag.
    for (lw::Node* child : scene->getChildren()) dialogs += child->getTag() == TAG_PAUSED;
    EXPECT_EQ(dialogs, 1u);

    // The release alone is enough, as a press does nothing.
    lw::Director::getInstance()->getEventDispatcher()->dispatchKey(
        lw::EventKeyboard::KeyCode::KEY_BACK, false);
    EXPECT_EQ(scene->getChildByTag(TAG_PAUSED), nullptr);
    EXPECT_FALSE(ui->IsPausedLayerOpened());
}

TEST_F(Hints, ShopButtonOpensTheShopAndSendsItsEvent) {
    start(gp::kCat, gp::kHints);
    gp::play()->shopButton->activate();
    // The label is the player's level, although the level on screen is gp::kCat.
    EXPECT_EQ(count({"coin_shop", "coin_add", std::to_string(gp::kHints)}), 1u);
    lw::Node* shop = gp::play()->getChildByTag(TAG_SHOP);
    ASSERT_NE(dynamic_cast<ShopPopLayer*>(shop), nullptr);
    EXPECT_EQ(shop->getLocalZOrder(), GamePlay::kShopZ);
    // Closes the shop again, so nothing stays on the layer after the test.
    EXPECT_TRUE(ui->RemoveShopLayer(gp::play()));
}

}  // namespace
