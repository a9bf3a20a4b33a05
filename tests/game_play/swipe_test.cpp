// Swipes over the wheel letters and the word preview bubble.
#include "engine/core/Director.h"
#include "engine/render/Label.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "tests/game_play/play_env.h"

namespace {

using Code = lw::EventTouch::EventCode;

// Drives the level "cat|act" on the wheel c, a, t, s with touches sent through the engine's
// dispatcher, then reads the play layer's own state: the word so far, the points and dots of the
// line, the preview bubble and the pending judgement.
class Swipe : public gp::PlayTest {
protected:
    // The base must come first, since it builds the manager and play scene anew. Opening the level
    // waits out the wheel intro, so the letter centres the tests touch no longer move.
    void SetUp() override {
        gp::PlayTest::SetUp();
        gp::open(gp::kCat);  // wheel c, a, t, s
        p = gp::play();
    }
    // Reads the flag paired with the first label showing the letter. A letter missing from the
    // wheel also gives false, so a false result alone does not prove the label exists.
    bool selected(const std::string& letter) const {
        for (const auto& [label, on] : p->wheelLabels)
            if (label->getString() == letter) return on;
        return false;
    }
    // The plate picture is 480 square, so its local centre is (240, 240). It is converted because
    // touches are given in world coordinates.
    lw::Vec2 plateCentre() const {
        return p->wheelPlate->convertToWorldSpace(
            lw::Vec2(gp::kPlateSize / 2.f, gp::kPlateSize / 2.f));
    }
    // Taken once in SetUp and still used after a test opens another level, which relies on the
    // play layer staying the same object.
    GamePlay* p = nullptr;
};

TEST_F(Swipe, LettersAppendInOrderWithBubbleAndSelection) {
    gp::touch(Code::BEGAN, gp::letterCentre("c"));
    EXPECT_TRUE(p->swipeActive);
    EXPECT_EQ(p->currentWord, "c");
    EXPECT_TRUE(selected("c"));
    ASSERT_EQ(p->linePoints.size(), 1u);
    EXPECT_EQ(p->linePoints[0], gp::letterCentre("c"));
    EXPECT_TRUE(p->currentBubble->isVisible());
    // The expected widths fit 61 per letter with a floor of 105: one letter would give 61 and gets
    // 105, two give 122, three give 183.
    EXPECT_FLOAT_EQ(p->currentBubble->getContentSize().width, 105);

    gp::touch(Code::MOVED, gp::letterCentre("a"));
    EXPECT_EQ(p->currentWord, "ca");
    EXPECT_FLOAT_EQ(p->currentBubble->getContentSize().width, 122);
    gp::touch(Code::MOVED, gp::letterCentre("t"));
    EXPECT_EQ(p->currentWord, "cat");
    EXPECT_FLOAT_EQ(p->currentBubble->getContentSize().width, 183);
    EXPECT_FLOAT_EQ(p->currentBubble->getContentSize().height, gp::kBubbleHeight);
    EXPECT_EQ(p->previewLabel->getString(), "cat");
    EXPECT_EQ(p->previewLabel->getParent(), p->currentBubble);
    // Half of the 183 by 70 bubble is (91.5, 35), and the expected x is the whole number 91.
    EXPECT_EQ(p->previewLabel->getPosition(), lw::Vec2(91, 35));
    EXPECT_EQ(p->linePoints.size(), 3u);
    EXPECT_GT(p->lineDotsUsed, 0);
}

TEST_F(Swipe, SevenLettersMakeABubble427Wide) {
    gp::open(gp::kSeven);
    gp::touch(Code::BEGAN, gp::letterCentre("a"));
    for (const char* l : {"b", "c", "d", "e", "f", "g"})
        gp::touch(Code::MOVED, gp::letterCentre(l));
    EXPECT_EQ(p->currentWord, "abcdefg");
    // Seven letters at 61 each make 427.
    EXPECT_FLOAT_EQ(p->currentBubble->getContentSize().width, 427);
}

// A swipe can start only with a press on a letter. Later moves over letters are ignored, and the
// lift has no word to judge.
TEST_F(Swipe, TouchBetweenLettersStartsNothing) {
    gp::touch(Code::BEGAN, plateCentre());
    EXPECT_FALSE(p->swipeActive);
    gp::touch(Code::MOVED, gp::letterCentre("c"));
    gp::touch(Code::MOVED, gp::letterCentre("a"));
    gp::touch(Code::ENDED, gp::letterCentre("a"));
    EXPECT_EQ(p->currentWord, "");
    EXPECT_FALSE(selected("c"));
    EXPECT_EQ(p->lineDotsUsed, 0);
    EXPECT_FALSE(p->judgePending);
    EXPECT_FALSE(p->currentBubble->isVisible());
}

TEST_F(Swipe, UsedLettersAreNeverAppendedAgain) {
    gp::touch(Code::BEGAN, gp::letterCentre("c"));
    gp::touch(Code::MOVED, gp::letterCentre("a"));
    gp::touch(Code::MOVED, gp::letterCentre("t"));
    // Back over the first letter: drawn to the finger as over empty space.
    const lw::Vec2 first = gp::letterCentre("c");
    gp::touch(Code::MOVED, first);
    EXPECT_EQ(p->currentWord, "cat");
    EXPECT_EQ(p->drawnEnd, first);
    // Over an earlier letter of the swipe: the line goes to the finger at once, nothing appended.
    const lw::Vec2 onA = gp::letterCentre("a") + lw::Vec2(5, 5);
    // The offset of (5, 5) tells the finger's position from the letter's centre, so this shows the
    // line end is not snapped to a letter already used.
    gp::touch(Code::MOVED, onA);
    EXPECT_EQ(p->currentWord, "cat");
    EXPECT_EQ(p->drawnEnd, onA);
    // Still one fixed point per letter; the loose end at the finger is held apart in drawnEnd.
    EXPECT_EQ(p->linePoints.size(), 3u);
}

TEST_F(Swipe, LastLetterRedrawsOnlyFiftyFromWhereTheFingerEntered) {
    gp::touch(Code::BEGAN, gp::letterCentre("c"));
    const lw::Vec2 a = gp::letterCentre("a");
    const lw::Vec2 entry = a + lw::Vec2(0, 40);
    gp::touch(Code::MOVED, entry);  // inside the letter: appended, the leg ends at its centre
    ASSERT_EQ(p->currentWord, "ca");
    EXPECT_EQ(p->drawnEnd, a);
    gp::touch(Code::MOVED, entry + lw::Vec2(0, -45));  // 45 from the entry: not redrawn
    EXPECT_EQ(p->drawnEnd, a);
    // This point is only 35 below the letter's centre but 75 from the entry, so a redraw here
    // shows that the distance is measured from where the finger came in.
    const lw::Vec2 far = entry + lw::Vec2(0, -75);  // 75 from the entry, still on the letter
    gp::touch(Code::MOVED, far);
    EXPECT_EQ(p->drawnEnd, far);
    EXPECT_EQ(p->currentWord, "ca");
}

// Lifting the finger clears the word and selection at once, while the red line, the wrong-word
// bubble and its text stay up until a delayed reset.
TEST_F(Swipe, WrongWordShowsThenResets) {
    gp::swipe("cats");
    EXPECT_FALSE(p->swipeActive);
    EXPECT_EQ(p->currentWord, "");
    EXPECT_FALSE(selected("c"));
    EXPECT_EQ(p->currentBubble, p->previewBubbles[PREVIEW_WRONG]);
    EXPECT_TRUE(p->previewBubbles[PREVIEW_WRONG]->isVisible());
    EXPECT_FALSE(p->previewBubbles[PREVIEW_NORMAL]->isVisible());
    EXPECT_EQ(p->previewLabel->getString(), "cats");  // kept until the reset
    EXPECT_EQ(p->lineColour, lw::Color3B(228, 21, 21));
    EXPECT_TRUE(p->judgePending);
    // Saved now because the reset sets the count to 0, and the loop below needs to know which dots
    // were on screen.
    const int dots = p->lineDotsUsed;
    ASSERT_GT(dots, 0);
    EXPECT_EQ(p->lineDots[0]->getColor(), lw::Color3B(228, 21, 21));

    gp::runFor(0.35f);
    EXPECT_FALSE(p->judgePending);
    EXPECT_EQ(p->lineColour, lw::Color3B(255, 249, 159));
    EXPECT_EQ(p->currentBubble, p->previewBubbles[PREVIEW_NORMAL]);
    for (auto* bubble : p->previewBubbles) EXPECT_FALSE(bubble->isVisible());
    EXPECT_EQ(p->lineDotsUsed, 0);
    // The reset detaches the dots from the scene but keeps them in lineDots, so they can still be
    // indexed here.
    for (int i = 0; i < dots; ++i)
        EXPECT_EQ(p->lineDots[static_cast<size_t>(i)]->getParent(), nullptr);
}

TEST_F(Swipe, LevelStartDuringAJudgementDropsItsLineAndItsReset) {
    gp::swipe("cats");
    const int dots = p->lineDotsUsed;
    ASSERT_GT(dots, 0);
    // The reset is an action on the play layer itself, so opening a level has to leave neither
    // that action nor its pending flag behind.
    ASSERT_EQ(p->getNumberOfRunningActions(), 1u);  // the reset, due in 0.3 s
    gp::open(gp::kCat);
    EXPECT_EQ(p->getNumberOfRunningActions(), 0u);
    EXPECT_FALSE(p->judgePending);
    EXPECT_EQ(p->lineDotsUsed, 0);
    for (int i = 0; i < dots; ++i)
        EXPECT_EQ(p->lineDots[static_cast<size_t>(i)]->getParent(), nullptr);
    gp::swipe("cats");  // the next judgement shows and resets as usual
    EXPECT_TRUE(p->judgePending);
    gp::runFor(0.35f);
    EXPECT_FALSE(p->judgePending);
}

TEST_F(Swipe, LiftedLettersBounceBackToNormalSize) {
    gp::touch(Code::BEGAN, gp::letterCentre("c"));
    // firstLetter is an index into wheelLabels. The node is fetched while the finger is down and
    // kept for the checks after the lift.
    lw::Node* c = p->wheelLabels[static_cast<size_t>(p->firstLetter)].first;
    EXPECT_FLOAT_EQ(c->getScale(), 1.1f);
    gp::touch(Code::ENDED, gp::letterCentre("c"));
    // The lift drops the scale from 1.1 to 1 at once; the single action then dips to 0.95 and
    // returns to 1 within the 0.3 s run here.
    EXPECT_FLOAT_EQ(c->getScale(), 1.f);
    EXPECT_EQ(c->getNumberOfRunningActions(), 1u);
    gp::runFor(0.1f);
    EXPECT_LT(c->getScale(), 1.f);  // on its way down to 0.95
    gp::runFor(0.2f);
    EXPECT_FLOAT_EQ(c->getScale(), 1.f);
}

// A cancelled touch clears the word and selection as a lift does, but queues no judgement, so no
// reset comes to remove the line.
TEST_F(Swipe, CancelAbandonsWithoutJudgement) {
    gp::touch(Code::BEGAN, gp::letterCentre("c"));
    gp::touch(Code::MOVED, gp::letterCentre("a"));
    gp::touch(Code::CANCELLED, gp::letterCentre("a"));
    EXPECT_FALSE(p->swipeActive);
    EXPECT_EQ(p->currentWord, "");
    EXPECT_FALSE(selected("c"));
    EXPECT_FALSE(p->judgePending);
    EXPECT_EQ(p->currentBubble, p->previewBubbles[PREVIEW_NORMAL]);
    EXPECT_GT(p->lineDotsUsed, 0);  // the line stays until the next reset
}

// The second press adds its letter to the shared word, giving "cat", yet the line starts over with
// that letter as its single point.
TEST_F(Swipe, SecondFingerRestartsTheLineAtItsLetter) {
    gp::touch(Code::BEGAN, gp::letterCentre("c"), 1);
    gp::touch(Code::MOVED, gp::letterCentre("a"), 1);
    gp::touch(Code::BEGAN, gp::letterCentre("t"), 2);
    EXPECT_EQ(p->currentWord, "cat");
    ASSERT_EQ(p->linePoints.size(), 1u);
    EXPECT_EQ(p->linePoints[0], gp::letterCentre("t"));
    EXPECT_EQ(p->lastLetter, nullptr);
}

TEST_F(Swipe, SwipeDuringTheResetLosesItsLegsThenDrawsAgain) {
    gp::swipe("cats");  // wrong: the reset fires 0.3 s later
    gp::touch(Code::BEGAN, gp::letterCentre("c"));
    gp::touch(Code::MOVED, gp::letterCentre("a"));
    EXPECT_EQ(p->currentWord, "ca");
    // Runs past the 0.3 s reset of the earlier wrong word. It fires in the middle of the new swipe
    // and takes away the line and bubble, but leaves "ca" in place, so the next letter makes "cat"
    // and shows both again.
    gp::runFor(0.35f);
    EXPECT_EQ(p->lineDotsUsed, 0);
    EXPECT_FALSE(p->currentBubble->isVisible());
    gp::touch(Code::MOVED, gp::letterCentre("t"));
    EXPECT_EQ(p->currentWord, "cat");
    EXPECT_TRUE(p->currentBubble->isVisible());
    EXPECT_GT(p->lineDotsUsed, 0);
}

}  // namespace
