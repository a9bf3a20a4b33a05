#include "engine/core/Geometry.h"

#include <algorithm>

namespace lw {

AffineTransform AffineTransform::rotation(float degrees) {
    const double r = static_cast<double>(degrees) * 3.14159265358979323846 / 180.0;
    const float cs = static_cast<float>(std::cos(r));
    const float sn = static_cast<float>(std::sin(r));
    // Clockwise with y up: (1,0) turns towards (0,-1).
    return {cs, -sn, sn, cs, 0.f, 0.f};
}

AffineTransform AffineTransform::concat(const AffineTransform& f, const AffineTransform& t) {
    return {t.a * f.a + t.c * f.b, t.b * f.a + t.d * f.b,          t.a * f.c + t.c * f.d,
            t.b * f.c + t.d * f.d, t.a * f.tx + t.c * f.ty + t.tx, t.b * f.tx + t.d * f.ty + t.ty};
}

AffineTransform AffineTransform::inverted() const {
    const float det = a * d - b * c;
    if (det == 0.f) return IDENTITY;
    const float inv = 1.f / det;
    return {d * inv, -b * inv, -c * inv, a * inv, (c * ty - d * tx) * inv, (b * tx - a * ty) * inv};
}

Rect AffineTransform::apply(const Rect& r) const {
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
