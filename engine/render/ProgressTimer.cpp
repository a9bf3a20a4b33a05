/*
 * Draws a rectangular part of a sprite's picture as a bar. visibleRect turns percentage, midpoint
 * and change rate into a part of the content box, and draw maps the same fractions onto the
 * sprite's texture rectangle, so the picture is cut off, not squeezed. The sprite is retained as
 * the source of texture, rectangle and colour, and is not added as a child here.
 */
#include "engine/render/ProgressTimer.h"

#include <algorithm>

#include "engine/render/Renderer.h"

namespace lw {

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    if (!sprite) return nullptr;
    auto* p = new ProgressTimer();
    p->setAnchorPoint(Vec2(0.5f, 0.5f));
    p->setSprite(sprite);
    p->autorelease();
    return p;
}

ProgressTimer::~ProgressTimer() {
    if (sprite_) sprite_->release();
}

void ProgressTimer::setSprite(Sprite* sprite) {
    if (sprite == sprite_) return;
    // Retaining first keeps the new sprite alive even if the old one held the last other reference
    // to it.
    if (sprite) sprite->retain();
    if (sprite_) sprite_->release();
    sprite_ = sprite;
    markContentChanged();
    setContentSize(sprite_ ? sprite_->getContentSize() : Size::ZERO);
}

void ProgressTimer::setPercentage(float p) {
    percentage_ = std::clamp(p, 0.f, 100.f);
}

Rect ProgressTimer::visibleRect() const {
    const Size cs = getContentSize();
    const float p = percentage_ / 100.f;
    auto axis = [p](float mid, float rate, float& lo, float& hi) {
        float m = std::clamp(mid, 0.f, 1.f);
        float r = std::clamp(rate, 0.f, 1.f);
        // At 25 percent with rate 1 and midpoint 0.5, frac is 0.25 and the range is 0.375 to
        // 0.625. Rate 0 gives frac 1, the full axis at any percentage.
        float frac = (1.f - r) + r * p;
        lo = m * (1.f - frac);
        hi = lo + frac;
    };
    float x0, x1, y0, y1;
    axis(midpoint_.x, rate_.x, x0, x1);
    axis(midpoint_.y, rate_.y, y0, y1);
    return Rect(x0 * cs.width, y0 * cs.height, (x1 - x0) * cs.width, (y1 - y0) * cs.height);
}

void ProgressTimer::draw(Renderer& renderer, const AffineTransform& world,
                         uint8_t displayedOpacity) {
    if (!sprite_ || !sprite_->getTexture() || displayedOpacity == 0) return;
    const Size cs = getContentSize();
    if (cs.width <= 0 || cs.height <= 0) return;
    Rect vis = visibleRect();
    if (vis.size.width <= 0 || vis.size.height <= 0) return;
    const Rect& tr = sprite_->getTextureRect();
    float fx0 = vis.getMinX() / cs.width, fx1 = vis.getMaxX() / cs.width;
    float fy0 = vis.getMinY() / cs.height, fy1 = vis.getMaxY() / cs.height;
    // Texture rows run top-down.
    Rect src(tr.origin.x + fx0 * tr.size.width, tr.origin.y + (1.f - fy1) * tr.size.height,
             (fx1 - fx0) * tr.size.width, (fy1 - fy0) * tr.size.height);
    Color3B c = sprite_->getColor();
    Color3B mine = getColor();
    // Multiplies the two tints per channel: 200 with 128 gives 100, and 255 leaves the other
    // unchanged.
    Color3B tint(static_cast<uint8_t>(c.r * mine.r / 255), static_cast<uint8_t>(c.g * mine.g / 255),
                 static_cast<uint8_t>(c.b * mine.b / 255));
    renderer.drawTexture(*sprite_->getTexture(), src, vis, world, tint, displayedOpacity);
}

}  // namespace lw
