// The dotted swipe line: pooled dots, straight legs and rounded corners.
#include <algorithm>
#include <cmath>

#include "GamePlay.h"
#include "engine/core/Director.h"
#include "engine/render/Sprite.h"

namespace {

constexpr uint8_t kDotOpacity = 70;
constexpr int kDotZ = 3;
constexpr float kDotStep = 3.f;
constexpr float kArcStep = 2.5f;
// Distance from a corner to the point on the new leg used for shaping the arc, also the fallback
// when a radius of 0 is passed.
constexpr float kCornerReach = 50.f;
// A leg this short or shorter gets no dots, and so no arc either.
constexpr float kMinLeg = 40.f;
constexpr float kRedrawDistance = 20.f;
// A cosine of 0.83 is about 34 degrees, so corners sharper than that or flatter than about 146
// degrees stay unrounded.
constexpr float kMaxCornerCos = 0.83f;
// However far a finger or a bad table row puts a point, the line stays on the screen and takes
// at most this many dots of each pool.
constexpr int kMaxLineDots = 4096;
// Bounds the passes of the arc loop, including those that place no dot.
constexpr int kMaxArcSteps = 4096;

bool finite(const lw::Vec2& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

/// `p` moved into the visible area.
lw::Vec2 onScreen(const lw::Vec2& p) {
    lw::Director* director = lw::Director::getInstance();
    const lw::Vec2 o = director->getVisibleOrigin();
    const lw::Size v = director->getVisibleSize();
    return {std::clamp(p.x, o.x, o.x + v.width), std::clamp(p.y, o.y, o.y + v.height)};
}

bool nearZero(float v, float eps) {
    return std::fabs(v) < eps;
}

}  // namespace

// ---- geometry ----

bool GamePlay::Approximately(float a, float b, float tolerance) {
    return std::fabs(a - b) < tolerance;
}

// Gives y at x on the line through p and q: for (0, 0), (10, 20) and x 5 that is 0.5 * -20 + 20 =
// 10. A steep line gets a small dx in place of one near zero, which keeps the division finite.
float GamePlay::getPyLinePx(const lw::Vec2& p, const lw::Vec2& q, float x) {
    float dy = p.y - q.y;
    float dx = p.x - q.x;
    if (std::fabs(dy) < 0.0001f) {
        dy = 0.001f;
    } else if (std::fabs(dx) < 0.001f) {
        dx = 0.001f;
    }
    return (x - q.x) / dx * dy + q.y;
}

// Returns the point r away from p towards q. For p (0, 0), q (30, 40) and r 25 the length is 50,
// dx is 15 and the result is (15, 20).
lw::Vec2 GamePlay::getLineAndCirlceCrossPt(const lw::Vec2& p, const lw::Vec2& q, float r) {
    if (r == 0.f) r = kCornerReach;
    // Near vertical lines are settled here without a slope. Coinciding points leave here too, so
    // len is not zero in the division below.
    if (std::fabs(p.x - q.x) < 0.01f) return {p.x, p.y > q.y ? p.y - r : p.y + r};
    if (std::fabs(p.y - q.y) < 0.01f) return {q.x < p.x ? p.x - r : p.x + r, p.y};
    const float len = p.distance(q);
    const float dx = r * std::fabs(q.x - p.x) / len;
    const float x = q.x > p.x ? p.x + dx : p.x - dx;
    return {x, getPyLinePx(p, q, x)};
}

// Gives a, b, c of ax + by + c = 0. Lines within one unit of vertical or horizontal are treated as
// exactly so, which avoids huge or vanishing slopes. For (0, 5) and (10, 25) the result is a -2, b
// 1, c -5, that is y = 2x + 5.
lineParam GamePlay::GetLineParam(const lw::Vec2& p, const lw::Vec2& q) {
    lineParam l;
    if (std::fabs(p.x - q.x) < 1.f) {
        l.a = 1.f;
        l.b = 0.f;
        l.c = -p.x;
    } else if (std::fabs(p.y - q.y) < 1.f) {
        l.a = 0.f;
        l.b = 1.f;
        l.c = -p.y;
    } else {
        const float dx = p.x - q.x;
        l.a = -(p.y - q.y) / dx;
        l.b = 1.f;
        l.c = -(q.y * p.x - p.y * q.x) / dx;
    }
    return l;
}

namespace {

// Solves the two equations by determinants. Parallel lines give (0, 0), which the callers take to
// mean that there is no crossing.
lw::Vec2 crossLines(float a1, float b1, float c1, float a2, float b2, float c2, float tolerance) {
    const float d = a1 * b2 - a2 * b1;
    if (std::fabs(d) < tolerance) return {0.f, 0.f};
    return {(b1 * c2 - b2 * c1) / d, (a2 * c1 - a1 * c2) / d};
}

}  // namespace

lw::Vec2 GamePlay::getTwoLine(float a1, float b1, float c1, float a2, float b2, float c2) {
    return crossLines(a1, b1, c1, a2, b2, c2, 0.000001f);
}

lw::Vec2 GamePlay::getPointOfAge(const lw::Vec2& p, const lw::Vec2& q, const lw::Vec2& o) {
    const lineParam line = GetLineParam(p, q);
    lineParam perp;
    if (std::fabs(p.x - q.x) < 1.f) {
        perp = {0.f, 1.f, -o.y};  // pq is vertical: the perpendicular is horizontal
    } else if (std::fabs(p.y - q.y) < 1.f) {
        perp = {1.f, 0.f, -o.x};  // pq is horizontal: the perpendicular is vertical
    } else {
        const float k = (p.y - q.y) / (p.x - q.x);
        // y = -(x - o.x) / k + o.y
        perp = {1.f / k, 1.f, -o.y - o.x / k};
    }
    // The foot of the perpendicular from o on pq. The determinant is exactly 1 for the
    // axis-aligned cases and at least 2 in size for sloped lines, so the tolerance of 1 does not
    // reject a valid crossing.
    return crossLines(line.a, line.b, line.c, perp.a, perp.b, perp.c, 1.f);
}

float GamePlay::getTypeCos(const lw::Vec2& a, const lw::Vec2& b, const lw::Vec2& c) {
    const float ab = a.distance(b);
    const float bc = b.distance(c);
    const float ac = a.distance(c);
    // Coinciding points have no angle: report a straight line, which never gets
    // an arc.
    if (ab == 0.f || bc == 0.f) return 1.f;
    // The cosine rule for the angle at b: sides 3, 4 and 5 give 0, a right angle. Straight on
    // gives -1 and folding back gives 1; the caller takes the absolute value and refuses both.
    return (ab * ab + bc * bc - ac * ac) / (2.f * ab * bc);
}

// Accepts a crossing when the chosen coordinate lies between a and c, with one unit of slack. The
// origin is refused first because it stands for no crossing.
bool GamePlay::checkPointIsRight(const lw::Vec2& p, const lw::Vec2& a, const lw::Vec2& c,
                                 bool useY) {
    if (nearZero(p.x, 0.000001f) && nearZero(p.y, 0.000001f)) return false;
    if (p.x < 0.f || p.y < 0.f) return false;
    const float v = useY ? p.y : p.x;
    const float va = useY ? a.y : a.x;
    const float vc = useY ? c.y : c.x;
    const float lo = std::min(va, vc) - 1.f;
    const float hi = std::max(va, vc) + 1.f;
    return v > lo && v < hi;
}

bool GamePlay::ReSetFloat(float v, const lw::Vec2& p1, const lw::Vec2& p2, const lw::Vec2& p3,
                          bool useY) {
    // Zero is the mark for no value in the circle functions, so it is refused even if the range
    // contains it.
    if (std::fabs(v) < 0.0001f) return false;
    const float c1 = useY ? p1.y : p1.x;
    const float c2 = useY ? p2.y : p2.x;
    const float c3 = useY ? p3.y : p3.x;
    const float lo = std::min({c1, c2, c3});
    const float hi = std::max({c1, c2, c3});
    if (v > lo && v < hi) return true;
    return std::fabs(v - lo) < 0.001f || std::fabs(v - hi) < 0.001f;
}

// The centre is where the bisector of the corner at B meets the line AC. For A (100, 200), B (100,
// 100), C (200, 100) the bisector is x = y, the chord is x + y = 300, and the centre is (150,
// 150).
lw::Vec2 GamePlay::GetCenterOfCircle(const lw::Vec2& A, const lw::Vec2& B, const lw::Vec2& C) {
    const lineParam ab = GetLineParam(A, B);
    const lineParam cb = GetLineParam(C, B);
    const lineParam ac = GetLineParam(A, C);
    const float nAB = std::sqrt(ab.a * ab.a + ab.b * ab.b);
    const float nCB = std::sqrt(cb.a * cb.a + cb.b * cb.b);
    // The range check uses x when B lies between A and C in x, otherwise y.
    const bool between = (B.x > A.x && B.x < C.x) || (B.x > C.x && B.x < A.x);
    const bool useY = !between;

    // Scaling each line by the other's length makes the difference a bisector without dividing.
    // The sum, tried second, gives the other bisector; the one that meets AC between A and C is
    // wanted.
    const lw::Vec2 first = getTwoLine(ab.a * nCB - cb.a * nAB, ab.b * nCB - cb.b * nAB,
                                      ab.c * nCB - cb.c * nAB, ac.a, ac.b, ac.c);
    if (checkPointIsRight(first, A, C, useY)) return first;
    const lw::Vec2 second = getTwoLine(-ab.a * nCB - cb.a * nAB, -ab.b * nCB - cb.b * nAB,
                                       -ab.c * nCB - cb.c * nAB, ac.a, ac.b, ac.c);
    if (checkPointIsRight(second, A, C, useY)) return second;
    return {0.f, 0.f};
}

bool GamePlay::setCircleFunctionByCenter(const lw::Vec2& A, const lw::Vec2& B, const lw::Vec2& C) {
    const float cosine = getTypeCos(A, B, C);
    // Written as a negated comparison so that a NaN cosine is refused as well.
    if (!(std::fabs(cosine) <= kMaxCornerCos)) return false;
    const lw::Vec2 o = GetCenterOfCircle(A, B, C);
    if (std::fabs(o.x) < 1.f && std::fabs(o.y) < 1.f) return false;
    arcCentre = o;
    const lineParam bc = GetLineParam(B, C);
    // A centre on the bisector is equally far from both legs, so the distance to BC serves for
    // both. In the example at GetCenterOfCircle the radius is 50 and the tangent points are (100,
    // 150) and (150, 100).
    arcRadius = std::fabs(bc.a * o.x + bc.b * o.y + bc.c) / std::sqrt(bc.a * bc.a + bc.b * bc.b);
    arcTangentIn = getPointOfAge(A, B, o);
    arcTangentOut = getPointOfAge(B, C, o);
    return true;
}

void GamePlay::InitStartEndPoint(const lw::Vec2& corner) {
    const float r = std::trunc(arcRadius);
    // The point of the circle facing the corner is added to the two tangent points, so the range
    // covers the bulge of the arc and not just its ends.
    DoStartEndPoint(getLineAndCirlceCrossPt(arcCentre, corner, r));
}

void GamePlay::DoStartEndPoint(const lw::Vec2& m) {
    const float minY = std::min({arcTangentOut.y, arcTangentIn.y, m.y});
    const float maxY = std::max({arcTangentOut.y, arcTangentIn.y, m.y});
    const float minXv = std::min({arcTangentOut.x, arcTangentIn.x, m.x});
    const float maxXv = std::max({arcTangentOut.x, arcTangentIn.x, m.x});
    // The arc is walked along its longer side. With points (100, 150), (150, 100) and about (115,
    // 115) both sides are 50, so it goes along x, from 100 to 150.
    arcAlongY = (maxXv - minXv) < (maxY - minY);
    arcFrom = arcAlongY ? minY : minXv;
    arcTo = arcAlongY ? maxY : maxXv;
}

// A circle has two heights at x = k; those outside the span of the corner and tangent points
// become 0, meaning none. With centre (150, 150), radius 50, corner (100, 100) and k 120 the root
// is 40, so p is 110 and is kept, while q is 190 and is dropped.
void GamePlay::getPyCircleByPx(float k, const lw::Vec2& corner, float& p, float& q) const {
    const float d = k - arcCentre.x;
    const float radicand = arcRadius * arcRadius - d * d;
    if (radicand < 0.f) {
        p = q = 0.f;
        return;
    }
    const float root = std::sqrt(radicand);
    p = arcCentre.y - root;
    q = arcCentre.y + root;
    if (!ReSetFloat(p, arcTangentIn, corner, arcTangentOut, true)) p = 0.f;
    if (!ReSetFloat(q, arcTangentIn, corner, arcTangentOut, true)) q = 0.f;
}

void GamePlay::getPxCircleByPy(float k, const lw::Vec2& corner, float& p, float& q) const {
    // The same steps as getPyCircleByPx with the axes exchanged; a negative radicand means that k
    // lies outside the circle.
    const float d = k - arcCentre.y;
    const float radicand = arcRadius * arcRadius - d * d;
    if (radicand < 0.f) {
        p = q = 0.f;
        return;
    }
    const float root = std::sqrt(radicand);
    p = arcCentre.x - root;
    q = arcCentre.x + root;
    if (!ReSetFloat(p, arcTangentIn, corner, arcTangentOut, false)) p = 0.f;
    if (!ReSetFloat(q, arcTangentIn, corner, arcTangentOut, false)) q = 0.f;
}

// ---- pools ----

lw::Sprite* GamePlay::getDot(int index) {
    if (index < 0) index = 0;
    while (static_cast<size_t>(index) >= lineDots.size()) {
        lw::Sprite* dot = MakeFrameSprite("GamePlay/dian.png");
        // The pool holds its own reference, so a dot survives being taken off the screen and can
        // be placed again later.
        dot->retain();
        lineDots.push_back(dot);
    }
    return lineDots[static_cast<size_t>(index)];
}

lw::Sprite* GamePlay::getCircleDot(int index) {
    if (index < 0) index = 0;
    while (static_cast<size_t>(index) >= arcDots.size()) {
        lw::Sprite* dot = MakeFrameSprite("GamePlay/dian.png");
        dot->retain();
        arcDots.push_back(dot);
    }
    return arcDots[static_cast<size_t>(index)];
}

void GamePlay::PlaceDot(lw::Sprite* dot, const lw::Vec2& at) {
    dot->setColor(lineColour);
    dot->setOpacity(kDotOpacity);
    dot->setPosition(at);
    // A dot already on the screen is just moved; adding a node that has a parent is not allowed.
    if (!dot->getParent()) addChild(dot, kDotZ);
}

// Works on the range from `from` up to but not including `to`, cut to the pool's size. The dots
// stay in the pool for reuse.
void GamePlay::TakeOffDots(std::vector<lw::Sprite*>& pool, int from, int to) {
    const int end = std::min(to, static_cast<int>(pool.size()));
    for (int i = std::max(from, 0); i < end; ++i) {
        if (pool[static_cast<size_t>(i)]->getParent())
            pool[static_cast<size_t>(i)]->removeFromParentAndCleanup(false);
    }
}

void GamePlay::clearDraw() {
    TakeOffDots(lineDots, 0, lineDotsUsed);
    TakeOffDots(arcDots, 0, arcDotsUsed);
    lineDotsUsed = legStart = prevLegEnd = 0;
    arcDotsUsed = arcStart = 0;
    legSegment = -1;
    // With no drawn segment remembered, the next swipe is drawn at once, however near its end is
    // to the last one.
    drawnSegment = -1;
}

void GamePlay::ChangeDrawLineColor() {
    const int n = std::max(lineDotsUsed, arcDotsUsed);
    for (int i = 0; i < n; ++i) {
        if (i < lineDotsUsed && static_cast<size_t>(i) < lineDots.size())
            lineDots[static_cast<size_t>(i)]->setColor(lineColour);
        if (i < arcDotsUsed && static_cast<size_t>(i) < arcDots.size())
            arcDots[static_cast<size_t>(i)]->setColor(lineColour);
    }
}

// ---- drawing ----

void GamePlay::DrawLine(const lw::Vec2& end, lw::Node* node) {
    if (linePoints.empty()) return;
    DoNewDrawLine(linePoints.back(), end, node);
}

void GamePlay::DoNewDrawLine(const lw::Vec2& rawStart, const lw::Vec2& rawEnd, lw::Node* node) {
    if (!finite(rawStart) || !finite(rawEnd)) return;
    const lw::Vec2 start = onScreen(rawStart);
    const lw::Vec2 end = onScreen(rawEnd);
    const int n = static_cast<int>(linePoints.size());
    const int segment = n - 1;
    // Small finger moves on the same segment are ignored, so the dots are not laid out anew on
    // every touch event.
    if (drawnSegment == segment && drawnEnd.distance(end) <= kRedrawDistance) return;
    drawnSegment = segment;
    drawnEnd = end;

    // A new letter has been reached, so the dots so far are kept and the new leg starts behind
    // them. With 30 dots in use legStart becomes 30, and redraws rewrite from dot 30 on.
    if (n >= 2 && legSegment != n - 2) {
        legSegment = n - 2;
        prevLegEnd = lineDotsUsed;
        legStart = lineDotsUsed;
        arcStart = arcDotsUsed;
    }
    const int oldUsed = lineDotsUsed;
    lineDotsUsed = legStart;

    bool arcDrawn = false;
    if (start.distance(end) > kMinLeg) {
        lw::Vec2 begin = start;
        bool arc = false;
        if (node && n >= 2) {
            const lw::Vec2 c = getLineAndCirlceCrossPt(start, end, kCornerReach);
            arc = setCircleFunctionByCenter(cornerBack, start, c);
            if (arc) {
                // The leg starts where the arc ends, not at the letter, so the corner itself stays
                // free of leg dots.
                begin = arcTangentOut;
                InitStartEndPoint(start);
            }
        }
        const float len = begin.distance(end);
        // One dot every 3 units, rounded up: a leg of 100 takes 34 dots, the last one at 99.
        const int steps = std::isfinite(len) ? static_cast<int>(std::ceil(len / kDotStep)) : 0;
        for (int step = 0; step < steps && lineDotsUsed < kMaxLineDots; ++step) {
            const float t = static_cast<float>(step) * kDotStep;
            PlaceDot(getDot(lineDotsUsed), begin + (end - begin) * (t / len));
            ++lineDotsUsed;
            // The arc is drawn once, after the first dot of the leg; if the leg gets no dot,
            // arcDrawn stays false and the old leg is restored in full below.
            if (arc && !arcDrawn) {
                DoNewDrawCircle(start);
                arcDrawn = true;
            }
        }
    }
    // A leg shorter than at the last redraw leaves surplus dots, which go here.
    TakeOffDots(lineDots, lineDotsUsed, oldUsed);

    if (node) {
        if (arcDrawn) {
            DoNewDrawOldLine(cornerBack, start, node, false);
        } else {
            // The corner is no longer rounded, so the arc of an earlier redraw goes and the old
            // leg gets back the dots that were hidden for it.
            TakeOffDots(arcDots, arcStart, arcDotsUsed);
            arcDotsUsed = arcStart;
            DoNewDrawOldLine(cornerBack, start, node, true);
        }
    }
}

void GamePlay::DoNewDrawCircle(const lw::Vec2& corner) {
    const int oldArcUsed = arcDotsUsed;
    arcDotsUsed = arcStart;
    float p = 0.f, q = 0.f;
    int passes = 0;
    // Each pass uses one dot, and p and q hand over one value at a time. With p 110 and q 0 at k
    // 120, the dot goes to (120, 110), p becomes 0 and k moves on to 122.5; with two values k
    // waits for a second pass.
    for (float k = arcFrom; k < arcTo + 1.f && passes < kMaxArcSteps; ++passes) {
        lw::Sprite* dot = getCircleDot(arcDotsUsed);
        dot->setColor(lineColour);
        dot->setOpacity(kDotOpacity);
        bool placed = true;
        if (nearZero(p, 0.00001f) && nearZero(q, 0.00001f)) {
            if (arcAlongY)
                getPxCircleByPy(k, corner, p, q);
            else
                getPyCircleByPx(k, corner, p, q);
            if (p == 0.f && q == 0.f) {
                if (dot->getParent()) dot->removeFromParentAndCleanup(false);
                placed = false;
            }
        }
        if (placed) {
            float value;
            if (p != 0.f) {
                value = p;
                p = 0.f;
            } else {
                value = q;
                q = 0.f;
            }
            PlaceDot(dot, arcAlongY ? lw::Vec2(value, k) : lw::Vec2(k, value));
        }
        if (p == 0.f && q == 0.f) k += kArcStep;
        // Passes without a point also use up an index, so the used range may contain dots that are
        // off the screen.
        ++arcDotsUsed;
    }
    TakeOffDots(arcDots, arcDotsUsed, oldArcUsed);
}

void GamePlay::DoNewDrawOldLine(const lw::Vec2& from, const lw::Vec2& corner, lw::Node* /*node*/,
                                bool noArc) {
    const float len = from.distance(corner);
    int i = prevLegEnd - 1;
    // The old leg's dots are handed out backwards: its last dot goes to `from` and lower indices
    // follow towards the corner. The index check ends the loop if the dots run out first.
    for (float t = 0.f; t < len && i >= 0; t += kDotStep, --i) {
        lw::Sprite* dot = getDot(i);
        const lw::Vec2 at = from + (corner - from) * (t / len);
        const bool insideX = (at.x > arcTangentIn.x && at.x < corner.x) ||
                             (at.x < arcTangentIn.x && at.x > corner.x);
        const bool insideY = (at.y > arcTangentIn.y && at.y < corner.y) ||
                             (at.y < arcTangentIn.y && at.y > corner.y);
        // Between the incoming tangent point and the corner the arc replaces the straight line.
        // With the tangent at (100, 150) and the corner at (100, 100), a dot at y 149 is taken off
        // and one at 151 stays.
        if (!noArc && (insideX || insideY)) {
            dot->setColor(lineColour);
            dot->setOpacity(kDotOpacity);
            dot->setPosition(at);
            if (dot->getParent()) dot->removeFromParentAndCleanup(false);
        } else {
            PlaceDot(dot, at);
        }
    }
}
