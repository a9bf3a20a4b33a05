/*
 * Builds autoreleased frames that each retain their texture from create to destructor, so a frame
 * stays usable after the sprite or cache that supplied the texture lets go of it.
 */
#include "engine/render/SpriteFrame.h"

namespace lw {

SpriteFrame* SpriteFrame::create(Texture* texture, const Rect& rect) {
    if (!texture) return nullptr;
    auto* f = new SpriteFrame();
    f->texture_ = texture;
    texture->retain();
    f->rect_ = rect;
    f->autorelease();
    return f;
}

SpriteFrame* SpriteFrame::create(Texture* texture) {
    if (!texture) return nullptr;
    return create(texture, Rect(Vec2::ZERO, texture->getContentSize()));
}

SpriteFrame::~SpriteFrame() {
    if (texture_) texture_->release();
}

}  // namespace lw
