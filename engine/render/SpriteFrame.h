#pragma once
// A rectangle of a texture that a sprite shows.
#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"
#include "engine/render/Texture.h"

namespace lw {

class SpriteFrame : public Ref {
public:
    /// `rect` is in the texture's pixels, origin top-left, y down. Null without a texture.
    static SpriteFrame* create(Texture* texture, const Rect& rect);
    /// The whole texture.
    static SpriteFrame* create(Texture* texture);
    ~SpriteFrame() override;

    Texture* getTexture() const { return texture_; }
    const Rect& getRect() const { return rect_; }
    /// The frame's size in points (its rectangle's size; frames are never trimmed).
    Size getOriginalSize() const { return rect_.size; }

protected:
    SpriteFrame() = default;

private:
    Texture* texture_ = nullptr;
    Rect rect_;
};

}  // namespace lw
