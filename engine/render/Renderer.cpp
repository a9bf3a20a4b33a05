/*
 * Turns world-space pictures, fills and clips into framebuffer-space calls for the rasteriser.
 * Each draw builds one matrix from local space to pixels, is appended to the recorder if there is
 * one, and is then rasterised unless drawing is off. A clear is only noted as owed: the next draw
 * carries it out first, or drops it when a picture will overwrite every pixel. Clips are kept as a
 * stack of pixel rectangles, each already cut to the one below.
 */
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Texture.h"

namespace lw {

namespace {
raster::Mat toMat(const AffineTransform& t) {
    return {t.a, t.b, t.c, t.d, t.tx, t.ty};
}
}  // namespace

Renderer::Renderer(Framebuffer& fb, float scale, Vec2 origin)
    : fb_(&fb), scale_(scale), origin_(origin) {}

// Affects later draws and clips only; clips already pushed are stored in pixels and stay where
// they were.
void Renderer::setView(float scale, Vec2 origin) {
    scale_ = scale;
    origin_ = origin;
}

// Only image calls can qualify: a recorded clear gives false although it too sets every pixel, so
// callers must check for that kind themselves.
bool Renderer::coversTarget(const Framebuffer& fb, const DrawCall& call) {
    return call.kind == DrawCall::Kind::Image &&
           raster::coversTarget(fb, call.clip, call.source, call.sx, call.sy, call.sw, call.sh,
                                call.toFb, call.mod);
}

// Without this a clear with no draw after it would never reach the framebuffer, which must
// therefore outlive the renderer.
Renderer::~Renderer() {
    flushClear();
}

void Renderer::flushClear() {
    if (!clearOwed_) return;
    clearOwed_ = false;
    fb_->clear(clearColour_.r, clearColour_.g, clearColour_.b, clearColour_.a);
}

void Renderer::clear(const Color4B& c) {
    if (recorder_) {
        DrawCall call;
        call.kind = DrawCall::Kind::Clear;
        call.mod = {c.r, c.g, c.b, c.a};
        // A clear ignores the clip stack and is recorded with the whole target as its clip.
        call.clip = {0, 0, fb_->width(), fb_->height()};
        recorder_->push_back(call);
    }
    if (!drawing_) return;
    clearOwed_ = true;  // a clear still owed is overwritten whole
    clearColour_ = c;
}

// The y scale is negative because world y runs up and rows run down. With scale 2, origin (10, 5)
// and height 100, world (10, 5) maps to (0, 100), the bottom-left corner, and y = 55 maps to row
// 0.
raster::Mat Renderer::worldToPixels() const {
    // px = (x - ox) * s ; py = H - (y - oy) * s
    return {scale_,
            0,
            0,
            -scale_,
            -origin_.x * scale_,
            static_cast<float>(fb_->height()) + origin_.y * scale_};
}

raster::ClipRect Renderer::clip() const {
    if (clips_.empty()) return {0, 0, fb_->width(), fb_->height()};
    return clips_.back();
}

void Renderer::drawTexture(const Texture& tex, const Rect& texRect, const Size& quad,
                           const AffineTransform& world, const Color3B& color, uint8_t opacity) {
    drawTexture(tex, texRect, Rect(0, 0, quad.width, quad.height), world, color, opacity);
}

void Renderer::drawTexture(const Texture& tex, const Rect& texRect, const Rect& local,
                           const AffineTransform& world, const Color3B& color, uint8_t opacity) {
    int sx = static_cast<int>(std::lround(texRect.origin.x));
    int sy = static_cast<int>(std::lround(texRect.origin.y));
    int sw = static_cast<int>(std::lround(texRect.size.width));
    int sh = static_cast<int>(std::lround(texRect.size.height));
    // Sizes are tested after rounding, so a source 0.4 pixels wide counts as 0 and never reaches
    // the divisions below.
    if (sw <= 0 || sh <= 0 || local.size.width <= 0 || local.size.height <= 0 || opacity == 0)
        return;
    // Source pixel space (u right, v down) -> node local: x = ox + u*kx, y = oy + h - v*ky.
    float kx = local.size.width / static_cast<float>(sw);
    float ky = local.size.height / static_cast<float>(sh);
    raster::Mat srcToLocal{kx, 0, 0, -ky, local.origin.x, local.origin.y + local.size.height};
    // The rightmost matrix applies first: source pixels to local, local to world, world to
    // framebuffer.
    raster::Mat m = worldToPixels() * toMat(world) * srcToLocal;
    raster::Modulate mod{color.r, color.g, color.b, opacity};
    if (recorder_) {
        DrawCall call;
        call.source = tex.source();
        call.sx = sx;
        call.sy = sy;
        call.sw = sw;
        call.sh = sh;
        call.toFb = m;
        call.mod = mod;
        call.clip = clip();
        recorder_->push_back(call);
    }
    if (!drawing_) return;
    const raster::PixelSource src = tex.source();
    if (clearOwed_) {
        if (raster::coversTarget(*fb_, clip(), src, sx, sy, sw, sh, m, mod))
            clearOwed_ = false;
        else
            flushClear();
    }
    raster::drawImage(*fb_, clip(), src, sx, sy, sw, sh, m, mod);
}

void Renderer::fillRect(const Rect& local, const AffineTransform& world, const Color4B& color,
                        uint8_t opacity) {
    // Rounds the product to the nearest step: 128 and 128 give 16511 / 255 = 64. A product under
    // 128 becomes 0 and draws nothing.
    uint32_t a = (static_cast<uint32_t>(color.a) * opacity + 127) / 255;
    if (a == 0) return;
    raster::Mat m =
        worldToPixels() * toMat(world) * raster::Mat::translate(local.origin.x, local.origin.y);
    if (recorder_) {
        DrawCall call;
        call.kind = DrawCall::Kind::Fill;
        call.w = local.size.width;
        call.h = local.size.height;
        call.toFb = m;
        call.mod = {color.r, color.g, color.b, static_cast<uint8_t>(a)};
        call.clip = clip();
        recorder_->push_back(call);
    }
    if (!drawing_) return;
    flushClear();
    raster::fillQuad(*fb_, clip(), local.size.width, local.size.height, m, color.r, color.g,
                     color.b, static_cast<uint8_t>(a));
}

void Renderer::pushClip(const Rect& r) {
    raster::Mat m = worldToPixels();
    float x0 = m.a * r.getMinX() + m.tx, x1 = m.a * r.getMaxX() + m.tx;
    float y0 = m.d * r.getMaxY() + m.ty, y1 = m.d * r.getMinY() + m.ty;
    // Pixels, kept just outside the framebuffer so that far edges fit in an int; an edge that
    // is not a number clips everything away.
    auto px = [](float v, int limit) {
        if (!(v >= -1.f)) return -1;
        if (!(v <= static_cast<float>(limit) + 1.f)) return limit + 1;
        return static_cast<int>(v);
    };
    const int w = fb_->width(), h = fb_->height();
    // Rounds outwards so partly covered pixels stay inside: edges 10.3 and 20.2 become 10 and 21.
    raster::ClipRect c{px(std::floor(std::min(x0, x1)), w), px(std::floor(std::min(y0, y1)), h),
                       px(std::ceil(std::max(x0, x1)), w), px(std::ceil(std::max(y0, y1)), h)};
    raster::ClipRect cur = clip();
    // A nested clip can only shrink the current one. An empty result is pushed all the same, so
    // that each push still pairs with one pop.
    c.x0 = std::max(c.x0, cur.x0);
    c.y0 = std::max(c.y0, cur.y0);
    c.x1 = std::min(c.x1, cur.x1);
    c.y1 = std::min(c.y1, cur.y1);
    clips_.push_back(c);
}

void Renderer::pushClip(const Size& box, const AffineTransform& world) {
    pushClip(world.apply(Rect(0, 0, box.width, box.height)));
}

void Renderer::popClip() {
    // A surplus pop is ignored; with the stack empty the clip is the whole framebuffer again.
    if (!clips_.empty()) clips_.pop_back();
}

}  // namespace lw
