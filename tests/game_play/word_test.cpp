// Judging swiped words, filling the boxes of found words and saving them.
#include <algorithm>

#include "UiManager.h"
#include "csvreader/CsvReader.h"
#include "engine/render/Label.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "engine/services/UserDefault.h"
#include "tests/game_play/play_env.h"

namespace {

// Expected toast texts are read from the tip table at run time, so rewording a tip does not break
// a test but moving a row does. The text goes through stringReplace with "#" because toastText()
// is compared with it as a whole.
std::string tipText(int row) {
    CsvRow fields = CsvReader::getInstance()->getCSVFileByName("tip/tipConfig")->getRowData(row);
    return UiManager::stringReplace(fields["english"].asString(), "#");
}

// Compares whole words, so an empty string is found too when the list holds one; the empty-word
// test relies on that.
bool has(const std::vector<std::string>& list, const std::string& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

// Each test starts on a freshly opened level with two board words, of which one is praised, and
// two bonus words. Most send a word through a swipe; where the word need not come from the letters
// on the screen, currentWord is set and CheckWord() called directly.
class WordCheck : public gp::PlayTest {
protected:
    void SetUp() override {
        gp::PlayTest::SetUp();
        // The player level equals the opened level, which makes it the player's own level and not
        // a replay. Found words are saved only then: with the player three levels further on, the
        // same swipe saves nothing.
        setPlayerLevel(gp::kCat);
        gp::open(gp::kCat);  // board cat|act (cat praised), bonus at|sat
        // Tests that open another level go on using this pointer, so they count on open() keeping
        // the same GamePlay object.
        p = gp::play();
        // A praise picture of an earlier test may still be on its way out.
        for (auto* picture : p->praisePictures) picture->stopAllActions();
    }
    // Call this straight after the swipe, before time runs, while the judgement is still pending.
    // The bubbles are looked up by the value of the state, so previewBubbles must keep the order
    // of PreViewState.
    void expectJudged(PreViewState state, lw::Color3B colour) {
        EXPECT_EQ(p->currentBubble, p->previewBubbles[static_cast<size_t>(state)]);
        EXPECT_TRUE(p->currentBubble->isVisible());
        EXPECT_EQ(p->lineColour, colour);
        EXPECT_TRUE(p->judgePending);
    }
    // Sparkles are told from the board's other children by their local z-order of 100 alone;
    // another child placed at that order would be counted too.
    size_t sparkles() const {
        size_t n = 0;
        for (lw::Node* child : p->board->getChildren()) n += child->getLocalZOrder() == 100;
        return n;
    }
    GamePlay* p = nullptr;
};

TEST_F(WordCheck, BoardWordFillsItsBoxesAndIsSaved) {
    gp::swipe("cat");
    expectJudged(PREVIEW_RIGHT, {81, 243, 17});
    EXPECT_EQ(p->boardWords, (std::vector<std::string>{"act"}));
    EXPECT_EQ(p->wordsLeft, (std::vector<std::string>{"act"}));
    EXPECT_EQ(UiManager::getInstance()->SaveGamePlayRightWord(), (std::vector<std::string>{"cat"}));
    const auto& boxes = p->wordBoxes["cat"];
    ASSERT_EQ(boxes.size(), 3u);
    // The letter pictures are set on the boxes at once, first and last alike, while the second box
    // still has scale 0. The pop-in therefore reveals a finished box and does not fill it later.
    EXPECT_EQ(boxes[0]->getTextureRect(), gp::frameRect("GamePlay/c.png"));
    EXPECT_EQ(boxes[2]->getTextureRect(), gp::frameRect("GamePlay/t.png"));
    EXPECT_TRUE(p->IsPlayEffect());
    EXPECT_FLOAT_EQ(boxes[1]->getScale(), 0);  // pops in one after another
    EXPECT_EQ(sparkles(), 12u);                // the first box's sparkles
    EXPECT_TRUE(p->praisePending);             // cat is a praise word: after the last box

    // Three boxes at 0.16 s each take about half a second, so one second covers the whole chain
    // and the start of the praise that waits for it.
    gp::runFor(1.f);
    EXPECT_FALSE(p->IsPlayEffect());
    EXPECT_FALSE(p->praisePending);
    for (auto* box : boxes) {
        EXPECT_FLOAT_EQ(box->getScale(), p->boxScale);
        EXPECT_EQ(box->getOpacity(), 255);
    }
    // Adding up the running actions of all the pictures proves that exactly one praises. SetUp
    // stops leftovers of earlier tests, which would otherwise raise the sum.
    size_t praising = 0;
    for (auto* picture : p->praisePictures) praising += picture->getNumberOfRunningActions();
    EXPECT_EQ(praising, 1u);
}

TEST_F(WordCheck, FoundWordsCorrectAndSaveTheHintCursor) {
    auto* settings = lw::UserDefault::getInstance();
    p->hintIndex = 1;  // the next hint goes to "act"
    gp::swipe("cat");  // found before the cursor: the cursor follows "act" down to 0
    EXPECT_EQ(p->hintIndex, 0);
    EXPECT_EQ(p->hintLetter, 0);
    gp::runFor(0.4f);
    // Set again so that the second half starts from a known cursor, whatever the first half left.
    p->hintIndex = 0;
    gp::swipe("act");  // the walk is empty: the cursor wraps to the next letter pass
    EXPECT_TRUE(p->wordsLeft.empty());
    // Removing "act" at index 0 leaves an empty list, so index 0 is already past the end. The
    // cursor returns to word 0 and moves from letter 0 to letter 1.
    EXPECT_EQ(p->hintIndex, 0);
    EXPECT_EQ(p->hintLetter, 1);
    EXPECT_EQ(settings->getIntegerForKey("hintindex"), 0);
    // "hintnum" holds the letter of the cursor and "hintindex" its word; both must be saved
    // together to resume at the same place.
    EXPECT_EQ(settings->getIntegerForKey("hintnum"), 1);
}

TEST_F(WordCheck, BoxEffectTimesOutAfterTwoSecondsOfGameClock) {
    gp::swipe("cat");
    ASSERT_TRUE(p->IsPlayEffect());
    // Calling update() directly with no elapsed time runs the time-out check without advancing the
    // box actions, so the chain cannot end the effect by itself.
    p->update(0.f);
    EXPECT_TRUE(p->IsPlayEffect());  // just started
    p->wordEffectStart -= 2.5;       // a chain that never reported its end
    p->update(0.f);
    EXPECT_FALSE(p->IsPlayEffect());
}

TEST_F(WordCheck, FoundWordAgainIsAlreadyWithoutToast) {
    gp::swipe("cat");
    gp::runFor(1.f);
    gp::swipe("cat");
    expectJudged(PREVIEW_ALREADY, {255, 198, 0});
    EXPECT_EQ(gp::toastText(), "");
    // The repeat is recognised although "cat" has left boardWords, and it must not be saved a
    // second time.
    EXPECT_EQ(UiManager::getInstance()->SaveGamePlayRightWord().size(), 1u);
}

TEST_F(WordCheck, BonusWordThenAgain) {
    gp::swipe("at");
    expectJudged(PREVIEW_HIDDEN, {17, 177, 243});
    // A found bonus word moves from bonusWords to foundBonusWords, which is how the second swipe
    // tells a repeat from a new word. The board words are left alone.
    EXPECT_EQ(p->bonusWords, (std::vector<std::string>{"sat"}));
    EXPECT_EQ(p->foundBonusWords, (std::vector<std::string>{"at"}));
    EXPECT_EQ(gp::toastText(), tipText(13));
    EXPECT_EQ(p->boardWords.size(), 2u);

    gp::runFor(0.4f);
    gp::swipe("at");
    expectJudged(PREVIEW_ALREADY, {255, 198, 0});
    EXPECT_EQ(gp::toastText(), tipText(14));
    EXPECT_EQ(p->foundBonusWords.size(), 1u);
}

TEST_F(WordCheck, WordThatIsBothIsJudgedAsTheBoardWord) {
    p->bonusWords.push_back("act");
    gp::swipe("act");
    expectJudged(PREVIEW_RIGHT, {81, 243, 17});
    // The board word wins, and the bonus entry stays where it was: the word is not counted twice.
    EXPECT_TRUE(has(p->bonusWords, "act"));
    EXPECT_TRUE(p->foundBonusWords.empty());
}

TEST_F(WordCheck, OtherWordsAreWrongAndEmptySwipesNothing) {
    gp::swipe("ta");
    expectJudged(PREVIEW_WRONG, {228, 21, 21});
    gp::runFor(0.4f);

    setPlayerLevel(gp::kEmptyWord);
    gp::open(gp::kEmptyWord);  // cat||act holds an empty board word
    ASSERT_EQ(p->CurLevel(), gp::kEmptyWord);
    const size_t words = p->boardWords.size();
    // The touch begins and ends on the same spot and collects no letters, so the word is empty. If
    // it were judged, it would match the empty board word and count it as found.
    gp::touch(lw::EventTouch::EventCode::BEGAN, {5, 5});
    gp::touch(lw::EventTouch::EventCode::ENDED, {5, 5});
    EXPECT_FALSE(p->judgePending);
    EXPECT_EQ(p->boardWords.size(), words);
    EXPECT_TRUE(has(p->boardWords, ""));
}

TEST_F(WordCheck, ReplayShowsButDoesNotSave) {
    setPlayerLevel(gp::kCat + 3);
    gp::open(gp::kCat);
    gp::swipe("cat");
    expectJudged(PREVIEW_RIGHT, {81, 243, 17});
    EXPECT_FALSE(has(p->boardWords, "cat"));
    EXPECT_TRUE(UiManager::getInstance()->SaveGamePlayRightWord().empty());
    // Opening the level again rebuilds the board from the saved words. As the replay saved none,
    // "cat" is there to be found once more.
    gp::open(gp::kCat);
    EXPECT_TRUE(has(p->boardWords, "cat"));
}

TEST_F(WordCheck, EventLevelJudgesByItsOwnWords) {
    gp::open(gp::kSun, true);
    gp::swipe("sun");
    expectJudged(PREVIEW_RIGHT, {81, 243, 17});
    // Event levels keep their found words in a list of their own, so progress in one kind of level
    // does not leak into the other.
    EXPECT_EQ(UiManager::getInstance()->SaveActiveGamePlayRightWord(),
              (std::vector<std::string>{"sun"}));
    EXPECT_TRUE(UiManager::getInstance()->SaveGamePlayRightWord().empty());
    gp::runFor(0.4f);
    // "cat" is a word of normal level 1, not of event level 1.
    p->currentWord = "cat";
    EXPECT_FALSE(p->CheckWord());
    p->currentWord = "sun";
    // CheckWord() returns true for a repeated word as well, so the bubble is what tells a repeat
    // from a new find.
    EXPECT_TRUE(p->CheckWord());
    EXPECT_EQ(p->currentBubble, p->previewBubbles[PREVIEW_ALREADY]);
}

TEST_F(WordCheck, RestoredWordsPopInWithoutSparkles) {
    std::vector<std::string> saved{"act"};
    // The word has to be in the saved list before open(), which reads the list while it sets up
    // the board.
    UiManager::getInstance()->PushSaveGamePlayRightWord(saved.begin());
    gp::open(gp::kCat);
    EXPECT_EQ(p->boardWords, (std::vector<std::string>{"cat"}));
    EXPECT_EQ(p->wordBoxes["act"][0]->getTextureRect(), gp::frameRect("GamePlay/a.png"));
    EXPECT_EQ(sparkles(), 0u);
    EXPECT_FALSE(p->judgePending);
    gp::runFor(1.f);
    EXPECT_FLOAT_EQ(p->wordBoxes["act"][2]->getScale(), p->boxScale);
    // Still saved once: restoring saves nothing.
    EXPECT_EQ(UiManager::getInstance()->SaveGamePlayRightWord().size(), 1u);
}

TEST_F(WordCheck, WordWithoutALetterPictureStaysUnfound) {
    // The map holds a reference of its own to the picture, so it is released before erase() drops
    // the pointer.
    p->letterPictures["t"]->release();
    p->letterPictures.erase("t");
    gp::swipe("cat");
    EXPECT_EQ(p->currentBubble, p->previewBubbles[PREVIEW_RIGHT]);
    EXPECT_TRUE(has(p->boardWords, "cat"));
    // The picture for "c" exists, yet its box keeps the empty frame: a missing letter is noticed
    // before any box is changed, so no word is left half filled.
    EXPECT_EQ(p->wordBoxes["cat"][0]->getTextureRect(), gp::frameRect("GamePlay/di_kuang.png"));
    EXPECT_TRUE(UiManager::getInstance()->SaveGamePlayRightWord().empty());
}

}  // namespace
