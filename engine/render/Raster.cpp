#include "engine/render/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lw {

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

inline bool near(float v, float t) {
    return std::fabs(v - t) < 1e-4f;
}

inline bool nearInt(float v) {
    return std::fabs(v - std::round(v)) < 1e-3f;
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
    int a, b;
    if (k > 0) {
        a = static_cast<int>(std::ceil((lo - u0) / k));
        b = static_cast<int>(std::ceil((hi - u0) / k)) - 1;
    } else {
        a = static_cast<int>(std::floor((hi - u0) / k)) + 1;
        b = static_cast<int>(std::floor((lo - u0) / k));
    }
    xa = std::max(xa, a);
    xb = std::min(xb, b);
}

struct Span {
    int y0, y1;  // rows [y0, y1)
};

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

void Framebuffer::resize(int w, int h) {
    width_ = std::max(0, w);
    height_ = std::max(0, h);
    pixels_.assign(static_cast<size_t>(width_) * height_ * 4, 0);
}

void Framebuffer::clear(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t px[4] = {static_cast<uint8_t>(mul255(r, a)), static_cast<uint8_t>(mul255(g, a)),
                     static_cast<uint8_t>(mul255(b, a)), a};
    size_t n = static_cast<size_t>(width_) * height_;
    uint8_t* d = pixels_.data();
    for (size_t i = 0; i < n; ++i) std::memcpy(d + i * 4, px, 4);
}

Image Framebuffer::toImage() const {
    Image img;
    img.width = width_;
    img.height = height_;
    img.rgba = pixels_;
    size_t n = static_cast<size_t>(width_) * height_;
    for (size_t i = 0; i < n; ++i) {
        uint8_t* p = &img.rgba[i * 4];
        uint32_t a = p[3];
        if (a == 0 || a == 255) continue;
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<uint8_t>(std::min<uint32_t>(255, (p[c] * 255 + a / 2) / a));
    }
    return img;
}

Image Framebuffer::toPremultipliedImage() const {
    Image img;
    img.width = width_;
    img.height = height_;
    img.rgba = pixels_;
    return img;
}

namespace raster {

bool Mat::invert(Mat& out) const {
    float det = a * d - b * c;
    if (std::fabs(det) < 1e-12f || !std::isfinite(det)) return false;
    float id = 1.0f / det;
    out.a = d * id;
    out.b = -b * id;
    out.c = -c * id;
    out.d = a * id;
    out.tx = -(out.a * tx + out.c * ty);
    out.ty = -(out.b * tx + out.d * ty);
    return true;
}

void premultiply(std::vector<uint8_t>& rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        uint32_t a = rgba[i + 3];
        if (a == 255) continue;
        rgba[i] = static_cast<uint8_t>(mul255(rgba[i], a));
        rgba[i + 1] = static_cast<uint8_t>(mul255(rgba[i + 1], a));
        rgba[i + 2] = static_cast<uint8_t>(mul255(rgba[i + 2], a));
    }
}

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
    Mat inv;
    if (!toFb.invert(inv)) return;
    Span span;
    int xMin, xMax;
    if (!rowSpan(fb, clip, static_cast<float>(sw), static_cast<float>(sh), toFb, span, xMin, xMax))
        return;

    const bool nearest = near(std::fabs(toFb.a), 1) && near(std::fabs(toFb.d), 1) &&
                         near(toFb.b, 0) && near(toFb.c, 0) && nearInt(toFb.tx) && nearInt(toFb.ty);
    const bool plain = mod.identity();
    const size_t stride = static_cast<size_t>(src.width) * 4;
    const uint8_t* base =
        src.pixels + static_cast<size_t>(sy) * stride + static_cast<size_t>(sx) * 4;
    const float fw = static_cast<float>(sw), fh = static_cast<float>(sh);

    for (int y = span.y0; y < span.y1; ++y) {
        float py = y + 0.5f;
        float u0 = inv.a * 0.5f + inv.c * py + inv.tx;
        float v0 = inv.b * 0.5f + inv.d * py + inv.ty;
        int xa = xMin, xb = xMax;
        solveRange(u0, inv.a, 0, fw, xa, xb);
        solveRange(v0, inv.b, 0, fh, xa, xb);
        if (xa > xb) continue;
        uint8_t* d = fb.pixel(xa, y);
        float u = u0 + inv.a * xa, v = v0 + inv.b * xa;
        if (nearest) {
            for (int x = xa; x <= xb; ++x, d += 4, u += inv.a, v += inv.b) {
                int tu = std::clamp(static_cast<int>(u), 0, sw - 1);
                int tv = std::clamp(static_cast<int>(v), 0, sh - 1);
                const uint8_t* s =
                    base + static_cast<size_t>(tv) * stride + static_cast<size_t>(tu) * 4;
                uint32_t r = s[0], g = s[1], b = s[2], a = s[3];
                if (!plain) {
                    r = mul255(mul255(r, mod.r), mod.a);
                    g = mul255(mul255(g, mod.g), mod.a);
                    b = mul255(mul255(b, mod.b), mod.a);
                    a = mul255(a, mod.a);
                }
                blendPixel(d, r, g, b, a);
            }
        } else {
            // 16.16 fixed point from the texel-centre grid.
            const int32_t du = static_cast<int32_t>(std::lround(inv.a * 65536.0f));
            const int32_t dv = static_cast<int32_t>(std::lround(inv.b * 65536.0f));
            int32_t fu = static_cast<int32_t>(std::lround((u - 0.5f) * 65536.0f));
            int32_t fv = static_cast<int32_t>(std::lround((v - 0.5f) * 65536.0f));
            for (int x = xa; x <= xb; ++x, d += 4, fu += du, fv += dv) {
                int32_t iu = fu >> 16, iv = fv >> 16;
                uint32_t wx = static_cast<uint32_t>((fu >> 8) & 0xFF);
                uint32_t wy = static_cast<uint32_t>((fv >> 8) & 0xFF);
                int x0 = std::clamp(iu, 0, sw - 1), x1 = std::clamp(iu + 1, 0, sw - 1);
                int y0 = std::clamp(iv, 0, sh - 1), y1 = std::clamp(iv + 1, 0, sh - 1);
                const uint8_t* r0 = base + static_cast<size_t>(y0) * stride;
                const uint8_t* r1 = base + static_cast<size_t>(y1) * stride;
                const uint8_t* p00 = r0 + x0 * 4;
                const uint8_t* p10 = r0 + x1 * 4;
                const uint8_t* p01 = r1 + x0 * 4;
                const uint8_t* p11 = r1 + x1 * 4;
                uint32_t w00 = (256 - wx) * (256 - wy), w10 = wx * (256 - wy);
                uint32_t w01 = (256 - wx) * wy, w11 = wx * wy;
                uint32_t c[4];
                for (int k = 0; k < 4; ++k)
                    c[k] =
                        (p00[k] * w00 + p10[k] * w10 + p01[k] * w01 + p11[k] * w11 + 32768) >> 16;
                if (!plain) {
                    c[0] = mul255(mul255(c[0], mod.r), mod.a);
                    c[1] = mul255(mul255(c[1], mod.g), mod.a);
                    c[2] = mul255(mul255(c[2], mod.b), mod.a);
                    c[3] = mul255(c[3], mod.a);
                }
                blendPixel(d, c[0], c[1], c[2], c[3]);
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
        float py = y + 0.5f;
        float u0 = inv.a * 0.5f + inv.c * py + inv.tx;
        float v0 = inv.b * 0.5f + inv.d * py + inv.ty;
        int xa = xMin, xb = xMax;
        solveRange(u0, inv.a, 0, w, xa, xb);
        solveRange(v0, inv.b, 0, h, xa, xb);
        uint8_t* d = xa <= xb ? fb.pixel(xa, y) : nullptr;
        for (int x = xa; x <= xb; ++x, d += 4) blendPixel(d, pr, pg, pb, a);
    }
}

}  // namespace raster
}  // namespace lw
