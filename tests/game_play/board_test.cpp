// Box placement in every mode and the board's fit to the screen.
#include <cmath>

#include "engine/core/Director.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "tests/game_play/play_env.h"

namespace {

using Mode = GamePlay::BoxPlacement;
constexpr int W = gp::kBoxSize, H = gp::kBoxSize, BW = gp::kBoardWidth, BH = gp::kBoardHeight;

// With 70 x 70 boxes on an 850 x 650 board the grid starts at (850 - 8*90 - 70)/2 + 35 = 65.
struct FormulaCase {
    const char* name;
    Mode mode;
    float scale;
    bool xAxis;  // GetPtxByIndex (column) or GetPtyByIndex (row)
    int first;   // column or row of the word's first box (scaled spacing), -1 for none
    int index;   // column or row asked for
    float want;
};

// The formulas are called directly on the game object, with placement mode and scale set by hand,
// so no level has to be opened.
class BoardFormulas : public gp::PlayTest {};

// Grid columns are 90 apart, so column 8 lies at 65 + 8 * 90 = 785; rows go down by 100, so row 5
// lies at 552.5 - 500 = 52.5. An index off the grid gives 0. In scaled mode the result also
// depends on whether the word's first box has been placed already.
TEST_F(BoardFormulas, GridAndScaledSpacingTable) {
    const FormulaCase cases[] = {
        {"grid column 0", Mode::FixedGrid, 1, true, -1, 0, 65},
        {"grid column 8", Mode::FixedGrid, 1, true, -1, 8, 785},
        {"grid column 9 is off the grid", Mode::FixedGrid, 1, true, -1, 9, 0},
        {"grid row 0 at the top", Mode::FixedGrid, 1, false, -1, 0, 552.5f},
        {"grid row 5", Mode::FixedGrid, 1, false, -1, 5, 52.5f},
        {"grid row 6 is off the grid", Mode::FixedGrid, 1, false, -1, 6, 0},
        {"scaled first box x", Mode::ScaledSpacing, 2, true, -1, 2, 290},
        {"scaled later box x", Mode::ScaledSpacing, 2, true, 2, 3, 500},
        {"scaled later box, scale 3", Mode::ScaledSpacing, 3, true, 2, 4, 920},
        {"scaled column 9", Mode::ScaledSpacing, 2, true, -1, 9, 0},
        {"scaled first box y", Mode::ScaledSpacing, 2, false, -1, 1, 402},
        {"scaled later box y keeps the row", Mode::ScaledSpacing, 2, false, 1, 3, 402},
        {"scaled row 6", Mode::ScaledSpacing, 2, false, -1, 6, 0},
    };
    GamePlay* p = gp::play();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        p->placement = c.mode;
        p->boxScale = c.scale;
        // The game object remembers the first box between calls. Setting these to -1 forgets the
        // one from the previous case, which would otherwise turn a first box into a later one.
        p->firstX = p->firstY = p->firstColumn = p->firstRow = -1;
        // This call is made for what it records, not for its result: it makes c.first the word's
        // first box, so that the call below is measured from it. With -1 the call below is itself
        // the first.
        if (c.first >= 0) {
            if (c.xAxis)
                p->GetPtxByIndex(c.first, W, BW);
            else
                p->GetPtyByIndex(c.first, H, BH);
        }
        const float got =
            c.xAxis ? p->GetPtxByIndex(c.index, W, BW) : p->GetPtyByIndex(c.index, H, BH);
        EXPECT_FLOAT_EQ(got, c.want);
    }
}

// The steps build on each other: the index functions return 0 in this mode but leave the bounds in
// minX to maxY, the scale functions read those bounds, and the placing functions read the bounds
// and boxScale.
TEST_F(BoardFormulas, AutoFitBoundsScalesAndCells) {
    GamePlay* p = gp::play();
    p->placement = Mode::AutoFit;
    EXPECT_FLOAT_EQ(p->GetPtxByIndex(3, W, BW), 0);
    EXPECT_FLOAT_EQ(p->GetPtyByIndex(3, H, BH), 0);
    EXPECT_FLOAT_EQ(p->minX, 90);
    EXPECT_FLOAT_EQ(p->maxX, 783);  // 65 + 7*105 + 35 - 52
    EXPECT_FLOAT_EQ(p->maxY, 575);  // 0.9*650 - 10
    EXPECT_FLOAT_EQ(p->minY, 25);   // 585 - 500 - 35 - 25

    // Across: 693 / 4 = 173.25, less the gap of 35, over 70 gives 1.975. Upwards: 550 / 2 = 275,
    // less 30, over 70 gives 3.5.
    p->setScalePx(0, 4, W);  // ((783 - 90)/4 - 35)/70
    p->setScalePy(0, 2, H);  // ((575 - 25)/2 - 30)/70
    EXPECT_NEAR(p->scaleX, 1.975f, 1e-4);
    EXPECT_NEAR(p->scaleY, 3.5f, 1e-4);

    // Overrides the fitted scale to get round cells: 70 + 35 across and 70 + 30 upwards. Half the
    // slack is cut to an integer, so 241.5 counts as 241.
    p->boxScale = 1.f;  // cells 105 x 100
    // a 3-letter word: span = trunc(90 + 2*105) = 300, slack = 483, x0 = 90 + 241
    EXPECT_FLOAT_EQ(p->GetPtxByIndexTwo(0, 3, W), 331);
    EXPECT_FLOAT_EQ(p->GetPtxByIndexTwo(2, 3, W), 541);
    // 2 words: span = trunc(25 + 100) = 125, slack = 450, y0 = 25 + 225
    EXPECT_FLOAT_EQ(p->GetPtyByIndexTwo(0, 2, H), 250);
    EXPECT_FLOAT_EQ(p->GetPtyByIndexTwo(1, 2, H), 350);
    // Pixel placement starts from the given x and uses a gap of 20 instead of 35: each box is 105
    // + 20 = 125 further on, so index 2 lies at 350.
    p->boxScale = 1.5f;
    EXPECT_FLOAT_EQ(p->GetActivePtxByIndex(2, 100, W), 100 + 2 * (70 * 1.5f + 20));
}

// Boxes placed by real level starts.
class BoardLayout : public gp::PlayTest {
protected:
    // Uses find, because operator[] would add an entry for an unknown word and change the map the
    // tests count. The static empty vector gives the returned reference something lasting to refer
    // to; the size checks then stop a test before it indexes.
    const std::vector<lw::Sprite*>& boxes(const std::string& word) {
        static const std::vector<lw::Sprite*> none;
        auto it = gp::play()->wordBoxes.find(word);
        return it == gp::play()->wordBoxes.end() ? none : it->second;
    }
};

// Each axis is cut off on its own: the last box of "cat" falls on column 9 and gets x 0 but keeps
// the y of row 0, while "dog" on row 6 loses only its y.
TEST_F(BoardLayout, FixedGridEdgesGoToZero) {
    gp::open(gp::kGridEdges);
    const auto& cat = boxes("cat");  // anchored at column 7, row 0
    ASSERT_EQ(cat.size(), 3u);
    EXPECT_FLOAT_EQ(cat[0]->getPositionX(), 65 + 7 * 90);
    EXPECT_FLOAT_EQ(cat[1]->getPositionX(), 65 + 8 * 90);
    EXPECT_FLOAT_EQ(cat[2]->getPositionX(), 0);  // column 9
    EXPECT_FLOAT_EQ(cat[2]->getPositionY(), 552.5f);
    const auto& dog = boxes("dog");  // row 6
    ASSERT_EQ(dog.size(), 3u);
    for (auto* box : dog) EXPECT_FLOAT_EQ(box->getPositionY(), 0);
    for (auto* box : cat) EXPECT_FLOAT_EQ(box->getScale(), 1);
    // The boxes are children of the board, so the positions above are in board coordinates, before
    // the board's own scale.
    EXPECT_EQ(cat[0]->getParent(), gp::play()->board);
}

// The longest word limits the scale across and the number of words limits it upwards; the smaller
// value applies to both words, so the short one is centred and not enlarged.
TEST_F(BoardLayout, AutoFitCentresEveryWordWordZeroLowest) {
    gp::open(gp::kAutoFit);  // at | cats: L = 4, N = 2, scale = min(1.975, 3.5)
    GamePlay* p = gp::play();
    EXPECT_NEAR(p->boxScale, 1.975f, 1e-4);
    const auto& at = boxes("at");
    const auto& cats = boxes("cats");
    ASSERT_EQ(at.size(), 2u);
    ASSERT_EQ(cats.size(), 4u);
    EXPECT_NEAR(at[0]->getScale(), 1.975f, 1e-4);
    EXPECT_LT(at[0]->getPositionY(), cats[0]->getPositionY());
    const float mid = (p->minX + p->maxX) / 2.f;
    // The distance between neighbouring boxes, 70 * 1.975 + 35 = 173.25. The spacing is checked
    // tightly, while the middles get a tolerance of 1 for the cut fractions.
    const float cell = 70 * p->boxScale + 35;
    // Each word's middle sits at the middle of the bounds, up to the integer cuts.
    EXPECT_NEAR((at[0]->getPositionX() + at[1]->getPositionX()) / 2.f, mid, 1.f);
    EXPECT_NEAR((cats[0]->getPositionX() + cats[3]->getPositionX()) / 2.f, mid, 1.f);
    EXPECT_NEAR(at[1]->getPositionX() - at[0]->getPositionX(), cell, 1e-3);
}

// A single word has no second row to share the height with, so it is expected midway between minY
// and maxY.
TEST_F(BoardLayout, AutoFitOneWordSitsHalfwayUp) {
    gp::open(gp::kAutoFitOne);
    GamePlay* p = gp::play();
    const auto& cat = boxes("cat");
    ASSERT_EQ(cat.size(), 3u);
    EXPECT_NEAR(cat[0]->getPositionY(), (p->minY + p->maxY) / 2.f, 1.f);
}

// The same numbers as in the formula table, now reached through a level start: 290, then steps of
// 210, with y staying at 402 along the word.
TEST_F(BoardLayout, ScaledSpacingFromTheRow) {
    gp::open(gp::kScaled);  // cat at (2, 1), scale 2
    const auto& cat = boxes("cat");
    ASSERT_EQ(cat.size(), 3u);
    EXPECT_FLOAT_EQ(cat[0]->getPositionX(), 290);
    EXPECT_FLOAT_EQ(cat[1]->getPositionX(), 500);
    EXPECT_FLOAT_EQ(cat[2]->getPositionX(), 710);
    EXPECT_FLOAT_EQ(cat[2]->getPositionY(), 402);
    EXPECT_FLOAT_EQ(cat[0]->getScale(), 2);
}

// At scale 1 the step is 70 + 20 = 90, the same as on the fixed grid, so the start at exactly
// (250, 180) is what tells the two placements apart.
TEST_F(BoardLayout, EventLevelUsesPixelPlacementEvenAtScaleOne) {
    gp::open(gp::kSun, true);  // sun at (250, 180), run at (250, 90), FormSize 1
    const auto& sun = boxes("sun");
    ASSERT_EQ(sun.size(), 3u);
    EXPECT_FLOAT_EQ(sun[0]->getPositionX(), 250);
    EXPECT_FLOAT_EQ(sun[1]->getPositionX(), 250 + 90);
    EXPECT_FLOAT_EQ(sun[2]->getPositionY(), 180);
    EXPECT_FLOAT_EQ(boxes("run")[0]->getPositionY(), 90);
}

// Both copies of the word are drawn, giving six sprites on the board, but the map holds one entry
// with three boxes. The cast counts sprites only and skips other kinds of children.
TEST_F(BoardLayout, RepeatedWordRecordsOnlyItsFirstBoxes) {
    gp::open(gp::kRepeated);
    GamePlay* p = gp::play();
    EXPECT_EQ(p->wordBoxes.size(), 1u);
    ASSERT_EQ(boxes("cat").size(), 3u);
    EXPECT_FLOAT_EQ(boxes("cat")[0]->getPositionY(), 552.5f);  // row 0, not row 1
    size_t onBoard = 0;
    for (lw::Node* child : p->board->getChildren())
        onBoard += dynamic_cast<lw::Sprite*>(child) != nullptr;
    EXPECT_EQ(onBoard, 6u);
}

// The text is split at "|" into one label per line, and "#" is shown as a comma. Lines are 100
// apart from 450 down, and adding half the width to 70 lines up their left edges at 70.
TEST_F(BoardLayout, EventQuestionLinesAndTheirLimit) {
    GamePlay* p = gp::play();
    gp::open(gp::kSun, true);  // "Two words#|that rhyme"
    ASSERT_NE(p->questionLabels[0], nullptr);
    ASSERT_NE(p->questionLabels[1], nullptr);
    EXPECT_EQ(p->questionLabels[2], nullptr);
    EXPECT_EQ(p->questionLabels[0]->getString(), "Two words,");
    EXPECT_EQ(p->board->getChildByTag(10), p->questionLabels[0]);
    EXPECT_FLOAT_EQ(p->questionLabels[0]->getPositionY(), 450);
    EXPECT_FLOAT_EQ(p->questionLabels[1]->getPositionY(), 350);
    EXPECT_FLOAT_EQ(p->questionLabels[0]->getPositionX(),
                    70 + p->questionLabels[0]->getContentSize().width / 2.f);

    // A question of five lines shows none at all, and the labels of the previous event level must
    // be gone too.
    gp::open(gp::kFiveLines, true);
    for (auto* label : p->questionLabels) EXPECT_EQ(label, nullptr);
    EXPECT_EQ(p->board->getChildByTag(10), nullptr);

    // Opens the two-line question once more so that there are labels to remove; after the
    // five-line level there are none, and the checks below would prove nothing.
    gp::open(gp::kSun, true);
    gp::open(gp::kCat);  // a normal level removes them
    for (auto* label : p->questionLabels) EXPECT_EQ(label, nullptr);
    EXPECT_EQ(p->board->getChildByTag(10), nullptr);
}

TEST_F(BoardLayout, BoardFitsBelowTheTopBar) {
    GamePlay* p = gp::play();
    const lw::Size visible = lw::Director::getInstance()->getVisibleSize();
    // available 850 x (715 - 100): sx = 1, sy = 615/650; the height limits it.
    const float sy = (visible.height / 2.f - gp::kTopBarHeight) / gp::kBoardHeight;
    // With the anchor at the middle of the bottom edge, scaling leaves that edge in place, so the
    // position of 715 is the board's lower border.
    EXPECT_FLOAT_EQ(p->board->getAnchorPoint().x, 0.5f);
    EXPECT_FLOAT_EQ(p->board->getAnchorPoint().y, 0.f);
    EXPECT_FLOAT_EQ(p->board->getScale(), sy);
    EXPECT_FLOAT_EQ(p->board->getPositionY(), 715);

    // A board limited by the width is lifted into the middle of the free height.
    lw::Sprite* narrow = lw::Sprite::create();
    // The width allows 850 / 1700 = 0.5 and the height 615 / 100 = 6.15, so the width decides. The
    // scaled board is 50 high, which leaves 565 free, and half of that lifts it to 997.5.
    narrow->setContentSize(lw::Size(1700, 100));
    p->AdaptWinsize(narrow, p->topBar);
    EXPECT_FLOAT_EQ(narrow->getScale(), 0.5f);
    EXPECT_FLOAT_EQ(narrow->getPositionY(), 715 + (615 - 50) / 2.f);
}

}  // namespace
