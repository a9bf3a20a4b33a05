#pragma once
// A nine-slice sprite: corners keep their size, edges stretch along one axis, the centre
// along both, to fill a freely set content size.
#include <string>

#include "engine/render/Sprite.h"

namespace lw {

/// Cap insets are in the frame's pixels: left, top, right, bottom widths of the border. By
/// default each is a third of the frame's width or height. When the content is smaller
/// than the two caps of an axis together, the caps of that axis shrink in proportion.
class Scale9Sprite : public Sprite {
public:
    static Scale9Sprite* create();
    static Scale9Sprite* create(const std::string& file);
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name);
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name, const Rect& capInsets);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame);

    /// capInsets: origin = (left, top) cap sizes, size = the centre's size, all in pixels of
    /// the frame (the usual "centre rectangle" form).
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return insets_; }
    /// The frame's own size.
    const Size& getOriginalSize() const { return original_; }
    void setPreferredSize(const Size& s) { setContentSize(s); }
    const Size& getPreferredSize() const { return getContentSize(); }

    void setSpriteFrame(SpriteFrame* frame) override;
    void setTextureRect(const Rect& rect) override;
    void draw(Renderer& renderer, const AffineTransform& world, uint8_t displayedOpacity) override;

protected:
    Scale9Sprite() = default;

private:
    void defaultInsets();
    Rect insets_;
    bool customInsets_ = false;
    Size original_;
};

}  // namespace lw
