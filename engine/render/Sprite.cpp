/*
 * Shows a rectangle of a texture on a node, holding one reference to that texture for as long as
 * it is shown. The factories start from an empty sprite and fill it only when a texture or frame
 * was found. Changes of picture go through assignTexture, which keeps the reference count right,
 * and setTextureRect, which keeps the content size equal to the rectangle. draw then hands both to
 * the renderer.
 */
#include "engine/render/Sprite.h"

#include "engine/render/Renderer.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"
#include "engine/services/Log.h"

namespace lw {

Sprite::Sprite() = default;

Sprite::~Sprite() {
    if (texture_) texture_->release();
}

bool Sprite::init() {
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

Sprite* Sprite::create() {
    // The sprite is autoreleased, so a caller that wants to keep it must retain it or give it to
    // an owner that does.
    auto* s = new Sprite();
    s->init();
    s->autorelease();
    return s;
}

Sprite* Sprite::create(const std::string& file) {
    Sprite* s = create();
    Texture* tex = TextureCache::getInstance()->addImage(file);
    if (tex) s->initWithTexture(tex, Rect(Vec2::ZERO, tex->getContentSize()));
    return s;
}

Sprite* Sprite::create(const std::string& file, const Rect& rect) {
    Sprite* s = create();
    Texture* tex = TextureCache::getInstance()->addImage(file);
    if (tex) s->initWithTexture(tex, rect);
    return s;
}

Sprite* Sprite::createWithTexture(Texture* texture) {
    Sprite* s = create();
    if (texture) s->initWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSize()));
    return s;
}

Sprite* Sprite::createWithTexture(Texture* texture, const Rect& rect) {
    Sprite* s = create();
    if (texture) s->initWithTexture(texture, rect);
    return s;
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    Sprite* s = create();
    if (frame) s->setSpriteFrame(frame);
    return s;
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    // An unknown name gives a null frame here, which createWithSpriteFrame turns into an empty
    // sprite.
    return createWithSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(name));
}

bool Sprite::initWithTexture(Texture* texture, const Rect& rect) {
    assignTexture(texture);
    setTextureRect(rect);
    return true;
}

void Sprite::assignTexture(Texture* texture) {
    if (texture == texture_) return;
    // The new texture is retained before the old one is released, so the old one's release cannot
    // take the new one down with it. The early return above also avoids marking the content as
    // changed for the same texture.
    if (texture) texture->retain();
    if (texture_) texture_->release();
    texture_ = texture;
    markContentChanged();
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    // A null frame leaves the current picture in place, unlike setTexture(nullptr), which drops
    // the texture but keeps the rectangle.
    if (!frame) return;
    assignTexture(frame->getTexture());
    setTextureRect(frame->getRect());
}

void Sprite::setSpriteFrame(const std::string& frameName) {
    setSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName));
}

SpriteFrame* Sprite::getSpriteFrame() const {
    if (!texture_) return nullptr;
    // The new frame retains the texture itself, so it stays valid when this sprite later changes
    // its picture.
    return SpriteFrame::create(texture_, rect_);
}

void Sprite::setTexture(Texture* texture) {
    assignTexture(texture);
    // hasRect_ records that a rectangle was set once. An empty sprite given a 64x32 texture takes
    // (0, 0, 64, 32); a 128x128 texture set after that still shows only that 64x32 part.
    if (texture && !hasRect_) setTextureRect(Rect(Vec2::ZERO, texture->getContentSize()));
}

void Sprite::setTexture(const std::string& file) {
    Texture* tex = TextureCache::getInstance()->addImage(file);
    // A file that cannot be loaded leaves the old texture showing.
    if (tex) setTexture(tex);
}

void Sprite::setTextureRect(const Rect& rect) {
    rect_ = rect;
    hasRect_ = true;
    setContentSize(rect.size);
}

void Sprite::draw(Renderer& renderer, const AffineTransform& world, uint8_t displayedOpacity) {
    if (!texture_ || displayedOpacity == 0) return;
    const Size& cs = getContentSize();
    if (!flipX_ && !flipY_) {
        renderer.drawTexture(*texture_, rect_, cs, world, getColor(), displayedOpacity);
        return;
    }
    // Mirror inside the content box.
    AffineTransform flip(flipX_ ? -1.f : 1.f, 0, 0, flipY_ ? -1.f : 1.f, flipX_ ? cs.width : 0.f,
                         flipY_ ? cs.height : 0.f);
    // Negating an axis alone would throw the picture out of its box, so flip also shifts it by the
    // box size: at width 32, x 0 goes to 32 and x 32 goes to 0.
    renderer.drawTexture(*texture_, rect_, cs, AffineTransform::concat(flip, world), getColor(),
                         displayedOpacity);
}

}  // namespace lw
