// The rasteriser's drawing as it was before its vector paths: one pixel at a time, kept as
// the reference that the recorded frames are compared with (tests) and timed against (bench).
#include "bench/render/ScalarRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lw_bench {
namespace scalar {

using namespace lw;
using namespace lw::raster;

namespace {

inline uint32_t mul255(uint32_t a, uint32_t b) {
    uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

inline void blendPixel(uint8_t* d, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    if (a == 0) return;
    if (a == 255) {
        d[0] = static_cast<uint8_t>(r);
        d[1] = static_cast<uint8_t>(g);
        d[2] = static_cast<uint8_t>(b);
        d[3] = 255;
        return;
    }
    uint32_t ia = 255 - a;
    d[0] = static_cast<uint8_t>(std::min<uint32_t>(255, r + mul255(d[0], ia)));
    d[1] = static_cast<uint8_t>(std::min<uint32_t>(255, g + mul255(d[1], ia)));
    d[2] = static_cast<uint8_t>(std::min<uint32_t>(255, b + mul255(d[2], ia)));
    d[3] = static_cast<uint8_t>(std::min<uint32_t>(255, a + mul255(d[3], ia)));
}

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// Source-over of one premultiplied pixel packed as little-endian RGBA (alpha in the top byte).
// Premultiplied colour never exceeds its alpha, so the sums stay within a byte.
inline void blend32(uint8_t* dp, uint32_t s) {
    const uint32_t a = s >> 24;
    if (a == 255) {
        store32(dp, s);
        return;
    }
    if (a == 0) return;
    const uint32_t ia = 255 - a;
    const uint32_t d = load32(dp);
    uint32_t rb = (d & 0x00FF00FFu) * ia + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((d >> 8) & 0x00FF00FFu) * ia + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    store32(dp, s + rb + ag);
}

// Linear mix of two packed pixels, w in 0..256 (weight of q).
inline uint32_t lerp32(uint32_t p, uint32_t q, uint32_t w) {
    const uint32_t iw = 256 - w;
    uint32_t rb = ((p & 0x00FF00FFu) * iw + (q & 0x00FF00FFu) * w + 0x00800080u) >> 8;
    uint32_t ag = (((p >> 8) & 0x00FF00FFu) * iw + ((q >> 8) & 0x00FF00FFu) * w + 0x00800080u);
    return (rb & 0x00FF00FFu) | (ag & 0xFF00FF00u);
}

inline uint32_t modulate32(uint32_t s, const raster::Modulate& m) {
    uint32_t r = mul255(mul255(s & 0xFF, m.r), m.a);
    uint32_t g = mul255(mul255((s >> 8) & 0xFF, m.g), m.a);
    uint32_t b = mul255(mul255((s >> 16) & 0xFF, m.b), m.a);
    uint32_t a = mul255(s >> 24, m.a);
    return r | (g << 8) | (b << 16) | (a << 24);
}

inline bool near(float v, float t) {
    return std::fabs(v - t) < 1e-4f;
}

// Range of integer x on a row where lo <= u0 + k*x < hi.
void solveRange(float u0, float k, float lo, float hi, int& xa, int& xb) {
    if (std::fabs(k) < 1e-12f) {
        if (!(u0 >= lo && u0 < hi)) {
            xa = 1;
            xb = 0;
        }
        return;
    }
    // A step near zero puts the ends far beyond any column: keep them within int range.
    auto column = [](double x) { return static_cast<int>(std::clamp(x, -1e9, 1e9)); };
    const double dk = k, du = u0;
    int a, b;
    if (k > 0) {
        a = column(std::ceil((lo - du) / dk));
        b = column(std::ceil((hi - du) / dk)) - 1;
    } else {
        a = column(std::floor((hi - du) / dk)) + 1;
        b = column(std::floor((lo - du) / dk));
    }
    xa = std::max(xa, a);
    xb = std::min(xb, b);
}

struct Span {
    int y0, y1;  // rows [y0, y1)
};

// One row of a quad: the source coordinates at the row's pixel x = 0 and the columns
// [xa, xb] whose pixel centres fall inside the w x h source box.
struct Row {
    float u0, v0;
    int xa, xb;
};

// Row y of the quad whose pixels map back to source space through `inv`, limited to the
// columns [xMin, xMax]; false when no pixel centre of the row falls inside.
bool quadRow(const raster::Mat& inv, int y, float w, float h, int xMin, int xMax, Row& r) {
    const float py = y + 0.5f;
    r.u0 = inv.a * 0.5f + inv.c * py + inv.tx;
    r.v0 = inv.b * 0.5f + inv.d * py + inv.ty;
    r.xa = xMin;
    r.xb = xMax;
    solveRange(r.u0, inv.a, 0, w, r.xa, r.xb);
    solveRange(r.v0, inv.b, 0, h, r.xa, r.xb);
    return r.xa <= r.xb;
}

// Rows possibly covered by the quad (0..w, 0..h) under m, within the clip.
bool rowSpan(const Framebuffer& fb, const raster::ClipRect& clip, float w, float h,
             const raster::Mat& m, Span& s, int& xMin, int& xMax) {
    const float xs[4] = {0, w, 0, w};
    const float ys[4] = {0, 0, h, h};
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
    for (int i = 0; i < 4; ++i) {
        float X = m.a * xs[i] + m.c * ys[i] + m.tx;
        float Y = m.b * xs[i] + m.d * ys[i] + m.ty;
        minX = std::min(minX, X);
        maxX = std::max(maxX, X);
        minY = std::min(minY, Y);
        maxY = std::max(maxY, Y);
    }
    if (!(maxX > minX) || !(maxY > minY)) return false;
    int cx0 = std::max(0, clip.x0), cy0 = std::max(0, clip.y0);
    int cx1 = std::min(fb.width(), clip.x1), cy1 = std::min(fb.height(), clip.y1);
    if (minY < -1e7f || maxY > 1e7f || minX < -1e7f || maxX > 1e7f) {
        // Degenerate huge transforms: stay within the clip.
        minX = std::max(minX, -1.0f);
        minY = std::max(minY, -1.0f);
        maxX = std::min(maxX, 1e7f);
        maxY = std::min(maxY, 1e7f);
    }
    s.y0 = std::max(cy0, static_cast<int>(std::floor(minY)));
    s.y1 = std::min(cy1, static_cast<int>(std::ceil(maxY)) + 1);
    xMin = std::max(cx0, static_cast<int>(std::floor(minX)));
    xMax = std::min(cx1, static_cast<int>(std::ceil(maxX)) + 1) - 1;
    return s.y0 < s.y1 && xMin <= xMax;
}

}  // namespace

void drawImage(Framebuffer& fb, const ClipRect& clip, const PixelSource& src, int sx, int sy,
               int sw, int sh, const Mat& toFb, Modulate mod) {
    if (!src.pixels || fb.width() <= 0 || fb.height() <= 0 || mod.a == 0) return;
    // Keep the source rectangle inside the picture.
    if (sx < 0) {
        sw += sx;
        sx = 0;
    }
    if (sy < 0) {
        sh += sy;
        sy = 0;
    }
    sw = std::min(sw, src.width - sx);
    sh = std::min(sh, src.height - sy);
    if (sw <= 0 || sh <= 0) return;
    // Unscaled, unrotated pictures are snapped to whole pixels and copied texel for pixel;
    // everything else is sampled bilinearly.
    const bool nearest = near(std::fabs(toFb.a), 1) && near(std::fabs(toFb.d), 1) &&
                         near(toFb.b, 0) && near(toFb.c, 0);
    Mat m = toFb;
    if (nearest) {
        m.a = toFb.a > 0 ? 1.f : -1.f;
        m.d = toFb.d > 0 ? 1.f : -1.f;
        m.b = m.c = 0;
        m.tx = std::round(toFb.tx);
        m.ty = std::round(toFb.ty);
    }
    Mat inv;
    if (!m.invert(inv)) return;
    Span span;
    int xMin, xMax;
    if (!rowSpan(fb, clip, static_cast<float>(sw), static_cast<float>(sh), m, span, xMin, xMax))
        return;
    const bool plain = mod.identity();
    const size_t stride = static_cast<size_t>(src.width) * 4;
    const uint8_t* base =
        src.pixels + static_cast<size_t>(sy) * stride + static_cast<size_t>(sx) * 4;
    const float fw = static_cast<float>(sw), fh = static_cast<float>(sh);

    for (int y = span.y0; y < span.y1; ++y) {
        Row row;
        if (!quadRow(inv, y, fw, fh, xMin, xMax, row)) continue;
        const int xa = row.xa, xb = row.xb;
        uint8_t* d = fb.pixel(xa, y);
        float u = row.u0 + inv.a * xa, v = row.v0 + inv.b * xa;
        if (nearest) {
            int tv = std::clamp(static_cast<int>(v), 0, sh - 1);
            const uint8_t* srow = base + static_cast<size_t>(tv) * stride;
            if (inv.a > 0 && inv.b == 0) {
                // Straight run along a source row.
                int tu = std::clamp(static_cast<int>(u), 0, sw - 1);
                int n = std::min(xb - xa + 1, sw - tu);
                const uint8_t* sp = srow + static_cast<size_t>(tu) * 4;
                if (plain && src.opaque) {
                    if (n > 0) std::memcpy(d, sp, static_cast<size_t>(n) * 4);
                } else if (plain) {
                    for (int i = 0; i < n; ++i, d += 4, sp += 4) blend32(d, load32(sp));
                } else {
                    for (int i = 0; i < n; ++i, d += 4, sp += 4)
                        blend32(d, modulate32(load32(sp), mod));
                }
                continue;
            }
            for (int x = xa; x <= xb; ++x, d += 4, u += inv.a, v += inv.b) {
                int tu = std::clamp(static_cast<int>(u), 0, sw - 1);
                int tvv = std::clamp(static_cast<int>(v), 0, sh - 1);
                uint32_t px =
                    load32(base + static_cast<size_t>(tvv) * stride + static_cast<size_t>(tu) * 4);
                blend32(d, plain ? px : modulate32(px, mod));
            }
        } else {
            // 16.16 fixed point from the texel-centre grid, in 64 bits: a quad shrunk to a
            // speck steps over more than 2^15 texels a pixel. Steps that large leave a single
            // column inside the picture, so capping them changes no sample.
            auto fixed = [](float v) {
                return static_cast<int64_t>(std::clamp(v * 65536.0f, -1e12f, 1e12f));
            };
            const int64_t du = fixed(inv.a), dv = fixed(inv.b);
            int64_t fu = fixed(u - 0.5f), fv = fixed(v - 0.5f);
            const int64_t lastU = sw - 1, lastV = sh - 1;
            for (int x = xa; x <= xb; ++x, d += 4, fu += du, fv += dv) {
                const int64_t iu = fu >> 16, iv = fv >> 16;
                uint32_t wx = static_cast<uint32_t>((fu >> 8) & 0xFF);
                uint32_t wy = static_cast<uint32_t>((fv >> 8) & 0xFF);
                const int x0 = static_cast<int>(std::clamp<int64_t>(iu, 0, lastU));
                const int x1 = static_cast<int>(std::clamp<int64_t>(iu + 1, 0, lastU));
                const int y0 = static_cast<int>(std::clamp<int64_t>(iv, 0, lastV));
                const int y1 = static_cast<int>(std::clamp<int64_t>(iv + 1, 0, lastV));
                const uint8_t* r0 = base + static_cast<size_t>(y0) * stride;
                const uint8_t* r1 = base + static_cast<size_t>(y1) * stride;
                uint32_t top = lerp32(load32(r0 + x0 * 4), load32(r0 + x1 * 4), wx);
                uint32_t bot = lerp32(load32(r1 + x0 * 4), load32(r1 + x1 * 4), wx);
                uint32_t px = lerp32(top, bot, wy);
                blend32(d, plain ? px : modulate32(px, mod));
            }
        }
    }
}

void fillQuad(Framebuffer& fb, const ClipRect& clip, float w, float h, const Mat& toFb, uint8_t r,
              uint8_t g, uint8_t b, uint8_t a) {
    if (a == 0 || w <= 0 || h <= 0) return;
    Mat inv;
    if (!toFb.invert(inv)) return;
    Span span;
    int xMin, xMax;
    if (!rowSpan(fb, clip, w, h, toFb, span, xMin, xMax)) return;
    uint32_t pr = mul255(r, a), pg = mul255(g, a), pb = mul255(b, a);
    for (int y = span.y0; y < span.y1; ++y) {
        Row row;
        if (!quadRow(inv, y, w, h, xMin, xMax, row)) continue;
        uint8_t* d = fb.pixel(row.xa, y);
        for (int x = row.xa; x <= row.xb; ++x, d += 4) blendPixel(d, pr, pg, pb, a);
    }
}

void replay(const RecordedFrame& frame, lw::Framebuffer& fb) {
    if (fb.width() != frame.width || fb.height() != frame.height)
        fb.resize(frame.width, frame.height);
    for (const lw::DrawCall& c : frame.calls) {
        switch (c.kind) {
            case lw::DrawCall::Kind::Clear:
                fb.clear(c.mod.r, c.mod.g, c.mod.b, c.mod.a);
                break;
            case lw::DrawCall::Kind::Image:
                scalar::drawImage(fb, c.clip, c.source, c.sx, c.sy, c.sw, c.sh, c.toFb, c.mod);
                break;
            case lw::DrawCall::Kind::Fill:
                scalar::fillQuad(fb, c.clip, c.w, c.h, c.toFb, c.mod.r, c.mod.g, c.mod.b, c.mod.a);
                break;
        }
    }
}

}  // namespace scalar
}  // namespace lw_bench
