/*
 * Draws a texture frame as up to nine quads, so that its border keeps its size while the middle
 * fills the content size. The factories and setters only record the frame, its size and the
 * insets. Each draw() works out afresh where the source and the destination are cut and sends the
 * slices to the renderer. A new texture rectangle recomputes the insets unless setCapInsets() has
 * set them.
 */
#include "engine/render/Scale9Sprite.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Renderer.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"

namespace lw {

Scale9Sprite* Scale9Sprite::create() {
    auto* s = new Scale9Sprite();
    s->init();
    s->autorelease();
    return s;
}

Scale9Sprite* Scale9Sprite::create(const std::string& file) {
    Scale9Sprite* s = create();
    if (Texture* tex = TextureCache::getInstance()->addImage(file))
        s->setSpriteFrame(SpriteFrame::create(tex));
    return s;
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name) {
    return createWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(name));
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name,
                                                      const Rect& capInsets) {
    Scale9Sprite* s = createWithSpriteFrameName(name);
    s->setCapInsets(capInsets);
    return s;
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    Scale9Sprite* s = create();
    if (frame) s->setSpriteFrame(frame);
    return s;
}

void Scale9Sprite::defaultInsets() {
    float w = original_.width, h = original_.height;
    // Rounding the caps down leaves the remainder to the centre: a width of 10 gives caps of 3 and
    // a centre of 4.
    float cw = std::floor(w / 3.f), ch = std::floor(h / 3.f);
    insets_ = Rect(cw, ch, w - 2.f * cw, h - 2.f * ch);
}

// The values are stored unchecked, as draw() clamps them to the frame. The flag makes them outlast
// later changes of the texture rectangle.
void Scale9Sprite::setCapInsets(const Rect& capInsets) {
    insets_ = capInsets;
    customInsets_ = true;
}

void Scale9Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    Sprite::setSpriteFrame(frame);
}

void Scale9Sprite::setTextureRect(const Rect& rect) {
    // Must come before defaultInsets(), which divides this size.
    original_ = rect.size;
    if (!customInsets_) defaultInsets();
    Sprite::setTextureRect(rect);
}

void Scale9Sprite::draw(Renderer& renderer, const AffineTransform& world,
                        uint8_t displayedOpacity) {
    if (!texture_ || displayedOpacity == 0) return;
    const Size cs = getContentSize();
    if (cs.width <= 0 || cs.height <= 0) return;
    const float ow = original_.width, oh = original_.height;
    // Source columns (x) and rows (y, from the top) in frame pixels.
    float l = std::clamp(insets_.origin.x, 0.f, ow);
    float t = std::clamp(insets_.origin.y, 0.f, oh);
    // The right cap is what the left cap and the centre leave over: 30 - 10 - 12 = 8. Clamping to
    // ow - l keeps the cuts in ascending order even when the insets exceed the frame.
    float r = std::clamp(ow - l - insets_.size.width, 0.f, ow - l);
    float b = std::clamp(oh - t - insets_.size.height, 0.f, oh - t);
    const float sx[4] = {0, l, ow - r, ow};
    const float sy[4] = {0, t, oh - b, oh};
    // Destination caps, shrunk when the content is too small.
    float kx = (l + r) > cs.width && (l + r) > 0 ? cs.width / (l + r) : 1.f;
    // Caps of 10 and 10 in a height of 10 give a factor of 0.5, so both shrink to 5 and the middle
    // row gets no height.
    float ky = (t + b) > cs.height && (t + b) > 0 ? cs.height / (t + b) : 1.f;
    const float dx[4] = {0, l * kx, cs.width - r * kx, cs.width};
    // Destination rows are laid out from the top of the box downwards.
    const float dyTop[4] = {0, t * ky, cs.height - b * ky, cs.height};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            float sw = sx[col + 1] - sx[col], sh = sy[row + 1] - sy[row];
            float dw = dx[col + 1] - dx[col], dh = dyTop[row + 1] - dyTop[row];
            // Empty slices are normal here: a zero inset or a centre squeezed out by shrunken caps
            // produces them.
            if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) continue;
            Rect src(rect_.origin.x + sx[col], rect_.origin.y + sy[row], sw, sh);
            // dyTop counts down from the top but the local quad has y up, so the slice's lower
            // edge, dyTop[row + 1], becomes its y.
            Rect dst(dx[col], cs.height - dyTop[row + 1], dw, dh);
            renderer.drawTexture(*texture_, src, dst, world, getColor(), displayedOpacity);
        }
    }
}

}  // namespace lw
