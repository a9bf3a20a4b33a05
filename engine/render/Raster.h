#pragma once
// The software rasteriser: textured quads and solid quads into an RGBA8 framebuffer.
//
// All colour in the framebuffer and in pixel sources is premultiplied by alpha; blending is
// source-over on premultiplied values (dst = src + dst * (1 - srcAlpha)). A pixel is covered
// when its centre lies inside the transformed quad. A quad that is neither scaled nor rotated
// is snapped to whole pixels and copied texel for pixel; any other is sampled bilinearly
// (clamped to the source rectangle so neighbouring frames of a sheet never bleed in).
//
// The spans run through SSE2 (always there on x86-64) four pixels at a time with the same
// integer arithmetic as the one-pixel code, so both give the same bytes. A quad that is only
// scaled keeps a table of its columns' texel pairs and weights, and the horizontal mix of each
// source row it reads, for the whole call; a picture of one colour is blended as a fill.
#include <cstdint>
#include <vector>

#include "engine/render/Image.h"

namespace lw {

// Pixels in premultiplied RGBA8, row 0 at the top.
class Framebuffer {
public:
    Framebuffer() = default;
    Framebuffer(int w, int h) { resize(w, h); }
    void resize(int w, int h);
    int width() const { return width_; }
    int height() const { return height_; }
    uint8_t* data() { return pixels_.data(); }
    const uint8_t* data() const { return pixels_.data(); }
    uint8_t* pixel(int x, int y) { return &pixels_[(static_cast<size_t>(y) * width_ + x) * 4]; }
    const uint8_t* pixel(int x, int y) const {
        return &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    }
    // Fills every pixel with the given straight-alpha colour.
    void clear(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    // Straight-alpha copy (for saving); JPEG then sees colour over black where transparent.
    Image toImage() const;
    // Premultiplied copy (what is displayed when uploaded as an opaque surface).
    Image toPremultipliedImage() const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pixels_;
};

namespace raster {

// 2D affine map: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Mat {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    static Mat translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static Mat scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    // this applied after m: (this * m)(p) = this(m(p))
    Mat operator*(const Mat& m) const {
        return {a * m.a + c * m.b, b * m.a + d * m.b,        a * m.c + c * m.d,
                b * m.c + d * m.d, a * m.tx + c * m.ty + tx, b * m.tx + d * m.ty + ty};
    }
    bool invert(Mat& out) const;
};

// Premultiplied RGBA8 pixels, row 0 at the top.
struct PixelSource {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    bool opaque = false;      // every pixel has alpha 255 (rows may then be copied outright)
    bool solid = false;       // every pixel is solidPixel (drawn as a fill of that colour)
    uint32_t solidPixel = 0;  // little-endian packed R, G, B, A
    // Names these exact pixels (a new id whenever they change); 0 for none. Scaled and
    // turned draws of a named picture may keep their samples for drawing it again.
    uint64_t id = 0;
};

// Whether every pixel of RGBA data is the same; its packed value (R in the low byte) if so.
bool allOnePixel(const std::vector<uint8_t>& rgba, uint32_t& pixel);

// True when every pixel of straight or premultiplied RGBA data has alpha 255.
bool allOpaque(const std::vector<uint8_t>& rgba);

// Integer clip rectangle in framebuffer pixels: [x0, x1) x [y0, y1).
struct ClipRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// Modulation applied to each source pixel: colour channels multiplied by r, g, b and every
// channel by a (all 0..255).
struct Modulate {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    bool identity() const { return r == 255 && g == 255 && b == 255 && a == 255; }
};

// Draws the source rectangle (sx, sy, sw, sh) (pixels, y down) of src. toFb maps the
// rectangle's own pixel space (0..sw, 0..sh, y down) to framebuffer pixels.
void drawImage(Framebuffer& fb, const ClipRect& clip, const PixelSource& src, int sx, int sy,
               int sw, int sh, const Mat& toFb, Modulate mod);

// True when drawImage with these arguments would set every pixel of fb outright (an opaque
// picture, unfaded, unturned, covering the whole target with no clip inside it): whatever the
// target held before no longer shows, so clearing it first can be skipped.
bool coversTarget(const Framebuffer& fb, const ClipRect& clip, const PixelSource& src, int sx,
                  int sy, int sw, int sh, const Mat& toFb, Modulate mod);

// Fills the quad (0..w, 0..h) mapped by toFb with a straight-alpha colour.
void fillQuad(Framebuffer& fb, const ClipRect& clip, float w, float h, const Mat& toFb, uint8_t r,
              uint8_t g, uint8_t b, uint8_t a);

// Bytes each drawing thread may keep of samples of scaled and turned pictures (32 MiB at
// first); 0 keeps none and drops what this thread kept. Returns the previous budget.
size_t keepSamples(size_t bytes);

// Converts straight-alpha RGBA in place to premultiplied.
void premultiply(std::vector<uint8_t>& rgba);

}  // namespace raster
}  // namespace lw
