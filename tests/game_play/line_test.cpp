// The dotted swipe line: legs, the redraw throttle, corner arcs and the dot pools.
#include <cmath>

#include "engine/core/Director.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "tests/game_play/play_env.h"

namespace {

class SwipeLine : public gp::PlayTest {
protected:
    void SetUp() override {
        gp::PlayTest::SetUp();
        gp::open(gp::kCat);
        p = gp::play();
        corner = p->wheelLabels[0].first;  // any node stands for "a letter of the swipe"
    }
    // A dot that is not needed leaves the tree but stays in the pool, so its use is judged by the
    // parent. The range is half open: the dot at index "to" is not counted.
    int attached(const std::vector<lw::Sprite*>& pool, int from, int to) const {
        int n = 0;
        for (int i = from; i < to; ++i) n += pool[static_cast<size_t>(i)]->getParent() == p;
        return n;
    }
    // Two letters at (100, 200) and (100, 100), the leg between them drawn as the swipe does.
    void twoLetters() {
        // Sets linePoints and cornerBack by hand to the state after the second letter. DrawLine
        // must run while the first point is alone, so that the leg of 100 is drawn from it to the
        // second.
        p->linePoints = {{100, 200}};
        p->DrawLine({100, 100}, nullptr);
        p->linePoints.push_back({100, 100});
        p->cornerBack = GamePlay::getLineAndCirlceCrossPt({100, 100}, {100, 200}, 50);
    }
    GamePlay* p = nullptr;
    lw::Node* corner = nullptr;
};

// Dots sit 3 apart, starting at the letter: a leg of 90 has 30, the last at 100 + 29 x 3 = 187. A
// leg of 30 is too short to draw, and the move from 190 to 205 is too small to redraw, so the old
// end stays.
TEST_F(SwipeLine, OneLetterLegRunsToTheFingerPastForty) {
    p->linePoints = {{100, 100}};
    p->DrawLine({100, 130}, nullptr);
    EXPECT_EQ(p->lineDotsUsed, 0);
    p->DrawLine({100, 190}, nullptr);  // 90 long: a dot every 3
    ASSERT_EQ(p->lineDotsUsed, 30);
    EXPECT_EQ(attached(p->lineDots, 0, 30), 30);
    EXPECT_EQ(p->lineDots[0]->getPosition(), lw::Vec2(100, 100));
    EXPECT_NEAR(p->lineDots[29]->getPositionY(), 187, 1e-3);
    EXPECT_EQ(p->lineDots[5]->getOpacity(), 70);
    EXPECT_EQ(p->lineDots[5]->getColor(), lw::Color3B(255, 249, 159));
    EXPECT_EQ(p->lineDots[5]->getLocalZOrder(), 3);
    EXPECT_EQ(p->arcDotsUsed, 0);

    p->DrawLine({100, 205}, nullptr);  // 15 further: throttled
    EXPECT_EQ(p->lineDotsUsed, 30);
    EXPECT_EQ(p->drawnEnd, lw::Vec2(100, 190));
    p->DrawLine({100, 160}, nullptr);  // shorter again: the surplus dots come off
    EXPECT_EQ(p->lineDotsUsed, 20);
    EXPECT_EQ(attached(p->lineDots, 20, 30), 0);
}

// The legs run down x = 100 and then along y = 100. A circle of radius 25 touching both has its
// centre at (125, 125) and meets them at (100, 125) and (125, 100), which is where the limits
// below come from.
TEST_F(SwipeLine, RightAngleGetsAnArcThatReplacesTheCornerOfThePreviousLeg) {
    twoLetters();
    const int firstLeg = p->lineDotsUsed;  // 100 long: 34 dots
    ASSERT_EQ(firstLeg, 34);
    p->DrawLine({200, 100}, corner);
    EXPECT_EQ(p->prevLegEnd, firstLeg);
    EXPECT_GT(p->arcDotsUsed, 0);
    EXPECT_NEAR(p->arcRadius, 25.f, 0.1f);
    // Arc dots lie on the circle between the two tangent points.
    for (int i = 0; i < p->arcDotsUsed; ++i) {
        lw::Sprite* dot = p->arcDots[static_cast<size_t>(i)];
        if (!dot->getParent()) continue;
        EXPECT_NEAR(dot->getPosition().distance(p->arcCentre), p->arcRadius, 0.5f);
        EXPECT_LE(dot->getPositionX(), 125.5f);
        EXPECT_LE(dot->getPositionY(), 125.5f);
    }
    // The previous leg's last stretch between the tangent point (y 125) and the corner is off.
    for (int i = 0; i < firstLeg; ++i) {
        lw::Sprite* dot = p->lineDots[static_cast<size_t>(i)];
        const float y = dot->getPositionY();
        // Dots stand at 200 - 3 x i, so the one at 128 must stay and those from 122 down to 101
        // must go. The dot at 125 lies on the tangent point, between the two ranges, so either
        // outcome is accepted.
        if (y > 100.5f && y < 124.5f) {
            EXPECT_EQ(dot->getParent(), nullptr) << i << " at " << y;
        }
        if (y > 125.5f) {
            EXPECT_EQ(dot->getParent(), p) << i << " at " << y;
        }
    }
    // The new leg starts at the outgoing tangent point.
    EXPECT_NEAR(p->lineDots[static_cast<size_t>(firstLeg)]->getPositionX(), 125, 0.1f);
}

// The order is the test: an arc has to exist before the finger comes back to (110, 110), about
// 14.1 from the letter, to show that its dots come off and the 34 dots of the previous leg are
// whole again.
TEST_F(SwipeLine, StraightOnAndFingerNearTheLetterGiveNoArc) {
    twoLetters();
    p->DrawLine({100, 0}, corner);  // straight on: sharp corner
    EXPECT_EQ(p->arcDotsUsed, 0);
    EXPECT_EQ(attached(p->lineDots, 0, p->lineDotsUsed), p->lineDotsUsed);

    p->DrawLine({200, 100}, corner);  // now a right angle: an arc
    ASSERT_GT(p->arcDotsUsed, 0);
    const int arcs = p->arcDotsUsed;
    p->DrawLine({110, 110}, corner);  // 14 from the letter: no outgoing leg, arc removed
    EXPECT_EQ(p->lineDotsUsed, p->legStart);
    EXPECT_EQ(p->arcDotsUsed, 0);
    EXPECT_EQ(attached(p->arcDots, 0, arcs), 0);
    EXPECT_EQ(attached(p->lineDots, 0, p->prevLegEnd), p->prevLegEnd);  // previous leg whole again
}

TEST_F(SwipeLine, ColourChangeAndClearCoverEveryDotInUse) {
    twoLetters();
    p->DrawLine({200, 100}, corner);
    // Copied before clearDraw, which sets the line counter back to 0 and would leave the later
    // checks an empty range.
    const int lines = p->lineDotsUsed, arcs = p->arcDotsUsed;
    ASSERT_GT(arcs, 0);
    p->SetDrawLineColor(PREVIEW_HIDDEN);
    p->ChangeDrawLineColor();
    for (int i = 0; i < lines; ++i)
        EXPECT_EQ(p->lineDots[static_cast<size_t>(i)]->getColor(), lw::Color3B(17, 177, 243));
    for (int i = 0; i < arcs; ++i)
        EXPECT_EQ(p->arcDots[static_cast<size_t>(i)]->getColor(), lw::Color3B(17, 177, 243));
    p->clearDraw();
    EXPECT_EQ(attached(p->lineDots, 0, lines), 0);
    EXPECT_EQ(attached(p->arcDots, 0, arcs), 0);
    EXPECT_EQ(p->lineDotsUsed, 0);
    EXPECT_EQ(p->legSegment, -1);
    EXPECT_EQ(p->drawnSegment, -1);
}

// If the visible size is that of the 870 x 1430 window, the diagonal is about 1674 and needs 558
// dots at a spacing of 3, more than the 401 asked for at the start. Growth must keep the old
// sprites, hence the check on the first pointer.
TEST_F(SwipeLine, PoolsStartFullAndGrowForALongLine) {
    EXPECT_GE(p->lineDots.size(), 401u);
    EXPECT_GE(p->arcDots.size(), 101u);
    const size_t before = p->lineDots.size();
    const lw::Sprite* kept = p->lineDots[0];
    // Corner to corner of the screen: the longest leg there is.
    const lw::Vec2 o = lw::Director::getInstance()->getVisibleOrigin();
    const lw::Size v = lw::Director::getInstance()->getVisibleSize();
    const lw::Vec2 far(o.x + v.width, o.y + v.height);
    const int n = static_cast<int>(std::ceil(o.distance(far) / 3.f));
    ASSERT_GT(n, 401);
    p->linePoints = {o};
    p->DrawLine(far, nullptr);
    EXPECT_EQ(p->lineDotsUsed, n);
    EXPECT_GE(p->lineDots.size(), std::max<size_t>(before, static_cast<size_t>(n)));
    EXPECT_EQ(p->lineDots[0], kept);
    EXPECT_EQ(attached(p->lineDots, 0, n), n);
    p->clearDraw();
    EXPECT_EQ(attached(p->lineDots, 0, n), 0);
    EXPECT_GE(p->lineDots.size(), static_cast<size_t>(n));  // never shrinks
}

struct FarCase {
    const char* name;
    lw::Vec2 end;
};

class FarFinger : public SwipeLine, public ::testing::WithParamInterface<FarCase> {};

// Without a limit, (1e9, 1e9) would ask for about 471 million dots. The bound is the screen
// diagonal at one dot per 3, plus one to spare, and the pool may not pass the larger of that and
// 401.
TEST_P(FarFinger, TheLineStaysOnTheScreenAndWithinItsPool) {
    const lw::Vec2 o = lw::Director::getInstance()->getVisibleOrigin();
    const lw::Size v = lw::Director::getInstance()->getVisibleSize();
    const int most = static_cast<int>(std::ceil(std::hypot(v.width, v.height) / 3.f)) + 1;
    p->linePoints = {{100, 100}};
    p->DrawLine(GetParam().end, nullptr);
    EXPECT_LE(p->lineDotsUsed, most);
    EXPECT_LE(p->lineDots.size(), std::max<size_t>(401u, static_cast<size_t>(most)));
    for (int i = 0; i < p->lineDotsUsed; ++i) {
        const lw::Vec2 at = p->lineDots[static_cast<size_t>(i)]->getPosition();
        EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y));
        EXPECT_GE(at.x, o.x - 0.01f);
        EXPECT_LE(at.x, o.x + v.width + 0.01f);
        EXPECT_GE(at.y, o.y - 0.01f);
        EXPECT_LE(at.y, o.y + v.height + 0.01f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FarFinger,
    ::testing::Values(FarCase{"FarAway", {1e9f, 1e9f}}, FarCase{"FarNegative", {-3e7f, 50.f}},
                      FarCase{"Infinite", {INFINITY, 100.f}}, FarCase{"NotANumber", {NAN, NAN}}),
    [](const ::testing::TestParamInfo<FarCase>& info) { return std::string(info.param.name); });

}  // namespace
