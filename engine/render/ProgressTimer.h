#pragma once
// A progress bar: shows part of a sprite's picture.
#include "engine/render/Sprite.h"

namespace lw {

/// Bar mode: along each axis the visible fraction is (1 - rate) + rate * percentage/100,
/// placed so that the midpoint stays fixed: it grows out of the midpoint (0 = from the left /
/// bottom edge, 1 = from the right / top edge, 0.5 = from the centre). With midpoint (0, 0)
/// and rate (1, 0) the bar fills from the left and always shows the full height. The
/// content size is the sprite's; the sprite's colour and the timer's opacity apply. Only
/// bar mode is drawn: a timer left in radial mode draws the same way as a bar.
class ProgressTimer : public Node {
public:
    enum class Type { RADIAL, BAR };
    /// Null when `sprite` is null.
    static ProgressTimer* create(Sprite* sprite);
    ~ProgressTimer() override;

    void setType(Type t) { type_ = t; }
    Type getType() const { return type_; }
    void setMidpoint(const Vec2& m) { midpoint_ = m; }
    const Vec2& getMidpoint() const { return midpoint_; }
    void setBarChangeRate(const Vec2& r) { rate_ = r; }
    const Vec2& getBarChangeRate() const { return rate_; }
    /// Clamped to 0..100.
    void setPercentage(float p);
    float getPercentage() const { return percentage_; }
    Sprite* getSprite() const { return sprite_; }
    void setSprite(Sprite* sprite);

    /// The shown part of the content box, in local coordinates.
    Rect visibleRect() const;
    void draw(Renderer& renderer, const AffineTransform& world, uint8_t displayedOpacity) override;

protected:
    ProgressTimer() = default;

private:
    Sprite* sprite_ = nullptr;
    Type type_ = Type::RADIAL;
    Vec2 midpoint_{0.5f, 0.5f};
    Vec2 rate_{1.f, 1.f};
    float percentage_ = 0.f;
};

}  // namespace lw
