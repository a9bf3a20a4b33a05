// The line geometry behind the swipe line's legs and rounded corners.
#include <cmath>

#include "tests/game_play/play_env.h"

namespace {

using lw::Vec2;

// Each coordinate is checked on its own, so a failure shows which axis is off. The default
// tolerance absorbs float rounding; the arc test passes a wider one.
void expectNear(const Vec2& got, const Vec2& want, float tol = 0.01f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
}

// The walk starts at p and heads towards q; r is the distance to go and want the point reached.
struct CrossCase {
    const char* name;
    Vec2 p, q;
    float r;
    Vec2 want;
};

TEST(LineGeometry, PointAtDistanceAlongTheRay) {
    // Both directions are tried on each axis because the step has to follow the sign of q - p. In
    // the last row the ray from (30, 40) to (0, 0) is 50 long, so 25 stops half way, at (15, 20).
    const CrossCase cases[] = {
        {"vertical down", {0, 100}, {0, 0}, 30, {0, 70}},
        {"vertical up", {0, 0}, {0, 100}, 30, {0, 30}},
        {"horizontal left", {100, 5}, {0, 5}, 30, {70, 5}},
        {"horizontal right", {0, 5}, {100, 5}, 30, {30, 5}},
        {"zero radius means 50", {0, 0}, {0, 100}, 0, {0, 50}},
        {"diagonal 3-4-5", {0, 0}, {30, 40}, 50, {30, 40}},
        {"diagonal backwards", {30, 40}, {0, 0}, 25, {15, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(GamePlay::getLineAndCirlceCrossPt(c.p, c.q, c.r), c.want);
    }
}

TEST(LineGeometry, LineParametersAndCrossing) {
    // The parameters are those of a*x + b*y + c = 0. The two x values differ by half a unit, yet
    // the line counts as vertical through the first point: x - 3 = 0.
    const lineParam vertical = GamePlay::GetLineParam({3, 0}, {3.5f, 10});
    EXPECT_FLOAT_EQ(vertical.a, 1);
    EXPECT_FLOAT_EQ(vertical.b, 0);
    EXPECT_FLOAT_EQ(vertical.c, -3);
    const lineParam horizontal = GamePlay::GetLineParam({0, 7}, {10, 7.5f});
    EXPECT_FLOAT_EQ(horizontal.a, 0);
    EXPECT_FLOAT_EQ(horizontal.b, 1);
    EXPECT_FLOAT_EQ(horizontal.c, -7);
    // y = 2x + 1 through (0, 1) and (2, 5): -2x + y - 1 = 0
    const lineParam slope = GamePlay::GetLineParam({0, 1}, {2, 5});
    EXPECT_FLOAT_EQ(slope.a, -2);
    EXPECT_FLOAT_EQ(slope.b, 1);
    EXPECT_FLOAT_EQ(slope.c, -1);

    // Three parameters for each line: x + y - 2 = 0 and x - y = 0 meet at (1, 1).
    expectNear(GamePlay::getTwoLine(1, 1, -2, 1, -1, 0), {1, 1});
    expectNear(GamePlay::getTwoLine(1, 1, -2, 2, 2, 5), {0, 0});  // parallel
}

TEST(LineGeometry, FootOfThePerpendicular) {
    // The first two points give the line and the third is dropped onto it.
    expectNear(GamePlay::getPointOfAge({0, 0}, {10, 10}, {0, 10}), {5, 5});
    expectNear(GamePlay::getPointOfAge({3, 0}, {3, 10}, {7, 2}), {3, 2});  // vertical line
    expectNear(GamePlay::getPointOfAge({0, 4}, {10, 4}, {6, 9}), {6, 4});  // horizontal line
}

TEST(LineGeometry, CosineOfTheCorner) {
    EXPECT_NEAR(GamePlay::getTypeCos({0, 10}, {0, 0}, {10, 0}), 0.f, 1e-5);    // right angle
    EXPECT_NEAR(GamePlay::getTypeCos({0, 10}, {0, 0}, {0, -10}), -1.f, 1e-5);  // straight on
    EXPECT_NEAR(GamePlay::getTypeCos({0, 10}, {0, 0}, {0, 5}), 1.f, 1e-5);     // reversal
    // Coinciding points have no angle and must not give NaN.
    EXPECT_FLOAT_EQ(GamePlay::getTypeCos({5, 5}, {5, 5}, {9, 9}), 1.f);
}

TEST(LineGeometry, CentreAcceptanceAndArcValueFilter) {
    // Both points lie between the x values -5 and 5, so the range is not what refuses them: the
    // origin and a negative x are turned down by themselves.
    EXPECT_FALSE(GamePlay::checkPointIsRight({0, 0}, {-5, 0}, {5, 0}, false));
    EXPECT_FALSE(GamePlay::checkPointIsRight({-1, 3}, {-5, 0}, {5, 0}, false));
    // The range 2 to 5 reaches from 1 to 6 once widened, which lets 5.9 in and keeps 6.1 out.
    EXPECT_TRUE(GamePlay::checkPointIsRight({3, 3}, {2, 0}, {5, 0}, false));
    EXPECT_TRUE(GamePlay::checkPointIsRight({5.9f, 3}, {2, 0}, {5, 0}, false));  // widened by 1
    EXPECT_FALSE(GamePlay::checkPointIsRight({6.1f, 3}, {2, 0}, {5, 0}, false));
    EXPECT_TRUE(GamePlay::checkPointIsRight({9, 3}, {0, 2}, {0, 5}, true));  // on y

    const Vec2 a{10, 10}, b{20, 30}, c{40, 20};
    // The last argument picks the axis. On x the points span 10 to 40, with a little slack that
    // admits 40.0005 but not 41; on y they span 10 to 30.
    EXPECT_FALSE(GamePlay::ReSetFloat(0.00001f, a, b, c, false));
    EXPECT_TRUE(GamePlay::ReSetFloat(25, a, b, c, false));
    EXPECT_TRUE(GamePlay::ReSetFloat(40.0005f, a, b, c, false));
    EXPECT_FALSE(GamePlay::ReSetFloat(41, a, b, c, false));
    EXPECT_TRUE(GamePlay::ReSetFloat(29, a, b, c, true));
    EXPECT_FALSE(GamePlay::ReSetFloat(31, a, b, c, true));
}

// The corner function leaves its result in the layer's arc fields, so these tests need a layer,
// unlike the static functions above.
class CornerArc : public gp::PlayTest {};

TEST_F(CornerArc, RightAngleGetsTangentArc) {
    GamePlay* p = gp::play();
    // Incoming leg from above, outgoing to the right, corner at (100, 100).
    ASSERT_TRUE(p->setCircleFunctionByCenter({100, 150}, {100, 100}, {150, 100}));
    // The centre is 25 away from both legs, x = 100 and y = 100, and each tangent point lies 25
    // from the corner.
    expectNear(p->arcCentre, {125, 125}, 0.05f);
    EXPECT_NEAR(p->arcRadius, 25.f, 0.05f);
    expectNear(p->arcTangentIn, {100, 125}, 0.05f);
    expectNear(p->arcTangentOut, {125, 100}, 0.05f);
}

TEST_F(CornerArc, SharpOrDegenerateCornersGetNone) {
    GamePlay* p = gp::play();
    // The second row turns by about 11 degrees and the third comes back within about 6 degrees of
    // its own path; the fourth has a first leg of length zero.
    struct Case {
        const char* name;
        Vec2 a, b, c;
    } const cases[] = {
        {"straight on", {100, 150}, {100, 100}, {100, 50}},
        {"slight bend", {100, 150}, {100, 100}, {110, 50}},
        {"near reversal", {100, 150}, {100, 100}, {105, 150}},
        {"coinciding", {100, 100}, {100, 100}, {150, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(p->setCircleFunctionByCenter(c.a, c.b, c.c));
    }
}

}  // namespace
