#pragma once
// Sprites: a texture rectangle drawn over the node's content box.
#include <string>

#include "engine/core/Node.h"
#include "engine/render/SpriteFrame.h"
#include "engine/render/Texture.h"

namespace lw {

/// A node that shows a rectangle of a texture at its content size (the rectangle's size).
///
/// Default anchor (0.5, 0.5). The node colour tints it and its own opacity fades it; the
/// opacity is not passed on to children (Node's cascade switch is off). A picture or frame
/// that cannot be found gives an empty sprite (nothing drawn, size 0) and a log line, never
/// null, so a missing asset cannot crash its user.
class Sprite : public Node {
public:
    static Sprite* create();
    /// A picture file through the texture cache (whole picture).
    static Sprite* create(const std::string& file);
    static Sprite* create(const std::string& file, const Rect& rect);
    static Sprite* createWithTexture(Texture* texture);
    /// `rect` in texture pixels, origin top-left.
    static Sprite* createWithTexture(Texture* texture, const Rect& rect);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithSpriteFrameName(const std::string& name);
    ~Sprite() override;

    bool init() override;

    /// Shows another frame (texture and rectangle); the content size becomes its size.
    virtual void setSpriteFrame(SpriteFrame* frame);
    void setSpriteFrame(const std::string& frameName);
    /// The frame shown now (a new frame object of the current texture and rectangle), or
    /// null when the sprite has no texture.
    SpriteFrame* getSpriteFrame() const;

    /// Swaps the texture and keeps the sprite's rectangle. A sprite without a rectangle yet
    /// takes the whole texture.
    virtual void setTexture(Texture* texture);
    void setTexture(const std::string& file);
    Texture* getTexture() const { return texture_; }

    /// Sets the rectangle and the content size to its size.
    virtual void setTextureRect(const Rect& rect);
    const Rect& getTextureRect() const { return rect_; }

    void setFlippedX(bool f) { flipX_ = f; }
    void setFlippedY(bool f) { flipY_ = f; }
    bool isFlippedX() const { return flipX_; }
    bool isFlippedY() const { return flipY_; }

    void draw(Renderer& renderer, const AffineTransform& world, uint8_t displayedOpacity) override;

protected:
    Sprite();
    bool initWithTexture(Texture* texture, const Rect& rect);
    void assignTexture(Texture* texture);

    Texture* texture_ = nullptr;
    Rect rect_;
    bool hasRect_ = false;
    bool flipX_ = false;
    bool flipY_ = false;
};

}  // namespace lw
