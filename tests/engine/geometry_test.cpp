/*
 * Checks the vector, rectangle and affine-transform arithmetic against results worked out by hand.
 * The tests share no state and can run in any order. Vector sums and transforms made of small
 * whole numbers are compared exactly, because floats hold those values without error. Results that
 * pass through a sine, a cosine or a longer chain of products get a small tolerance instead. The
 * last tests carry the transforms over to rectangles and to matrices that have no inverse.
 */
#include "engine/core/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

using lw::AffineTransform;
using lw::Rect;
using lw::Vec2;

TEST(Geometry, VectorArithmeticAndDistances) {
    const Vec2 a(3.f, 4.f), b(1.f, 1.f);
    EXPECT_EQ(a + b, Vec2(4.f, 5.f));
    EXPECT_EQ(a - b, Vec2(2.f, 3.f));
    EXPECT_EQ(a * 2.f, Vec2(6.f, 8.f));
    EXPECT_FLOAT_EQ(a.length(), 5.f);
    EXPECT_FLOAT_EQ(a.distance(b), std::sqrt(13.f));
    EXPECT_FLOAT_EQ(a.distanceSquared(b), 13.f);
    EXPECT_NE(a, b);
}

struct ContainsCase {
    Vec2 p;
    bool inside;
};

TEST(Geometry, RectContainsPointCountsEdgesAsInside) {
    // The arguments are origin and size, so the rectangle spans x 10 to 40 and y 20 to 60. The
    // failing points each lie 0.01 beyond one of the four sides.
    const Rect r(10.f, 20.f, 30.f, 40.f);
    const ContainsCase cases[] = {
        {{10.f, 20.f}, true},    {{40.f, 60.f}, true},    {{25.f, 20.f}, true},
        {{25.f, 40.f}, true},    {{9.99f, 30.f}, false},  {{40.01f, 30.f}, false},
        {{25.f, 19.99f}, false}, {{25.f, 60.01f}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(r.containsPoint(c.p), c.inside) << c.p.x << "," << c.p.y;
}

TEST(Geometry, RectIntersection) {
    const Rect r(0.f, 0.f, 10.f, 10.f);
    EXPECT_TRUE(r.intersectsRect(Rect(5.f, 5.f, 10.f, 10.f)));
    EXPECT_TRUE(r.intersectsRect(Rect(10.f, 0.f, 5.f, 5.f)));  // shared edge
    EXPECT_FALSE(r.intersectsRect(Rect(10.5f, 0.f, 5.f, 5.f)));
    EXPECT_FALSE(r.intersectsRect(Rect(0.f, -6.f, 5.f, 5.f)));
}

TEST(Geometry, RotationIsClockwiseWithYUp) {
    const Vec2 p = AffineTransform::rotation(90.f).apply(Vec2(1.f, 0.f));
    EXPECT_NEAR(p.x, 0.f, 1e-6);
    EXPECT_NEAR(p.y, -1.f, 1e-6);
}

TEST(Geometry, ConcatAppliesFirstThenSecondAndInverts) {
    const AffineTransform scale = AffineTransform::scaling(2.f, 3.f);
    const AffineTransform move = AffineTransform::translation(5.f, -1.f);
    const AffineTransform both = AffineTransform::concat(scale, move);
    // Scale first: (1, 1) becomes (2, 3), and the move then gives (7, 2).
    EXPECT_EQ(both.apply(Vec2(1.f, 1.f)), Vec2(7.f, 2.f));
    // Move first: (1, 1) becomes (6, 0), and the scale then gives (12, 0). The two results differ,
    // so swapping the arguments of concat would be noticed.
    EXPECT_EQ(AffineTransform::concat(move, scale).apply(Vec2(1.f, 1.f)), Vec2(12.f, 0.f));

    const AffineTransform t = both.then(AffineTransform::rotation(33.f));
    const Vec2 q = t.inverted().apply(t.apply(Vec2(-4.f, 9.f)));
    EXPECT_NEAR(q.x, -4.f, 1e-4);
    EXPECT_NEAR(q.y, 9.f, 1e-4);
}

TEST(Geometry, TransformedRectIsTheBoundingBoxOfItsCorners) {
    const Rect r = AffineTransform::rotation(45.f).apply(Rect(0.f, 0.f, 2.f, 2.f));
    // The corners (0,0), (2,0), (0,2) and (2,2) turn clockwise to (0,0), (h,-h), (h,h) and (2h,0),
    // which gives the four limits below.
    const float h = std::sqrt(2.f);
    EXPECT_NEAR(r.getMinX(), 0.f, 1e-5);
    EXPECT_NEAR(r.getMaxX(), 2.f * h, 1e-5);
    EXPECT_NEAR(r.getMinY(), -h, 1e-5);
    EXPECT_NEAR(r.getMaxY(), h, 1e-5);
}

struct InverseCase {
    const char* name;
    AffineTransform t;
    bool invertible;
};

TEST(Geometry, OnlyTransformsWithAnInverseInvert) {
    // The small scale has a determinant of only 1e-6 and must still invert, so a coarse cut-off
    // near zero would fail here. "Onto a line" has no zero scale, but 1 * 4 - 2 * 2 is 0.
    const InverseCase cases[] = {
        {"identity", AffineTransform::IDENTITY, true},
        {"small scale", AffineTransform::scaling(1e-3f, 1e-3f), true},
        {"moved and turned", AffineTransform::rotation(30.f).then({2, 0, 0, 2, 5, 7}), true},
        {"no width", AffineTransform::scaling(0.f, 2.f), false},
        {"no height", AffineTransform::scaling(2.f, 0.f), false},
        {"a point", AffineTransform(0, 0, 0, 0, 40, 50), false},
        {"onto a line", AffineTransform(1, 2, 2, 4, 0, 0), false},
        {"determinant overflows", AffineTransform::scaling(1e30f, 1e30f), false},
        {"inverse overflows", AffineTransform::scaling(1e-30f, 1e-30f), false},
        {"not a number", AffineTransform(NAN, 0, 0, 1, 0, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.t.isInvertible(), c.invertible);
        // inverted() is called for the cases without an inverse too: it has to return a transform
        // that yields NaN, not stale or identity values.
        const Vec2 back = c.t.inverted().apply(c.t.apply(Vec2(3.f, -8.f)));
        if (c.invertible) {
            EXPECT_NEAR(back.x, 3.f, 1e-3);
            EXPECT_NEAR(back.y, -8.f, 1e-3);
        } else {
            // No local point answers for it: not the point itself, and inside no rectangle.
            EXPECT_TRUE(std::isnan(back.x) && std::isnan(back.y));
            // Comparisons with NaN are false, so even a rectangle spanning -1e9 to 1e9 on both
            // axes must reject the point.
            EXPECT_FALSE(Rect(-1e9f, -1e9f, 2e9f, 2e9f).containsPoint(back));
        }
    }
}
