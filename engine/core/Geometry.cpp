/*
 * Composes, inverts and applies 2D affine transforms. Inversion is guarded by a check that covers
 * both the input and the computed result, so a failed inverse shows up as NaN in every field.
 */
#include "engine/core/Geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lw {

AffineTransform AffineTransform::rotation(float degrees) {
    // The angle is worked out in double and rounded to float only after the sine and cosine.
    const double r = static_cast<double>(degrees) * 3.14159265358979323846 / 180.0;
    const float cs = static_cast<float>(std::cos(r));
    const float sn = static_cast<float>(std::sin(r));
    // Clockwise with y up: (1,0) turns towards (0,-1).
    return {cs, -sn, sn, cs, 0.f, 0.f};
}

AffineTransform AffineTransform::concat(const AffineTransform& f, const AffineTransform& t) {
    // Order matters: scaling by 2 and then moving by (10,0) takes (1,0) to (12,0), while the
    // reverse order gives (22,0).
    return {t.a * f.a + t.c * f.b, t.b * f.a + t.d * f.b,          t.a * f.c + t.c * f.d,
            t.b * f.c + t.d * f.d, t.a * f.tx + t.c * f.ty + t.tx, t.b * f.tx + t.d * f.ty + t.ty};
}

namespace {
bool finite(const AffineTransform& t) {
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d) &&
           std::isfinite(t.tx) && std::isfinite(t.ty);
}

AffineTransform rawInverse(const AffineTransform& t) {
    // Needs a determinant other than zero; isInvertible() tests that before calling here.
    const float inv = 1.f / (t.a * t.d - t.b * t.c);
    return {t.d * inv,
            -t.b * inv,
            -t.c * inv,
            t.a * inv,
            (t.c * t.ty - t.d * t.tx) * inv,
            (t.b * t.tx - t.a * t.ty) * inv};
}
}  // namespace

bool AffineTransform::isInvertible() const {
    const float det = a * d - b * c;
    // The inverse is tried out because a tiny determinant can pass the zero test and still
    // overflow. A scale of 1e-20 on both axes gives about 1e-40, whose reciprocal exceeds the
    // float range.
    return det != 0.f && finite(*this) && std::isfinite(det) && finite(rawInverse(*this));
}

AffineTransform AffineTransform::inverted() const {
    if (!isInvertible()) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return {nan, nan, nan, nan, nan, nan};
    }
    return rawInverse(*this);
}

Rect AffineTransform::apply(const Rect& r) const {
    // Any corner can become an extreme after rotation or a negative scale. A 2 x 1 rectangle at
    // the origin turned by 90 degrees becomes a 1 x 2 box at (0,-2).
    const Vec2 p[4] = {apply(Vec2(r.getMinX(), r.getMinY())), apply(Vec2(r.getMaxX(), r.getMinY())),
                       apply(Vec2(r.getMinX(), r.getMaxY())),
                       apply(Vec2(r.getMaxX(), r.getMaxY()))};
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (const Vec2& q : p) {
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

}  // namespace lw
