#pragma once
// The renderer that nodes draw with: maps world points (origin bottom-left, y up) to the
// pixels of its framebuffer (row 0 at the top) and draws textured and solid quads there.
//
// A window frame: clear the framebuffer (opaque), then Director::drawScene(renderer). The
// director already applies the view's design-to-frame transform, so the renderer keeps its
// default view (scale 1, origin 0) and the framebuffer has the frame's size; its pixels are
// premultiplied RGBA8 (byte order R, G, B, A), ready to upload as an opaque surface.
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/render/Raster.h"

namespace lw {

class Texture;

/// One call as the rasteriser receives it, in framebuffer pixels: what a recording renderer
/// keeps so that a frame can be replayed (benchmarks, pixel comparisons).
struct DrawCall {
    enum class Kind : uint8_t { Clear, Image, Fill };
    Kind kind = Kind::Image;
    raster::PixelSource source;  // Image: the picture and its rectangle
    int sx = 0, sy = 0, sw = 0, sh = 0;
    float w = 0, h = 0;  // Fill: the quad's size
    raster::Mat toFb;
    // Image: tint and opacity; Fill and Clear: the straight-alpha colour.
    raster::Modulate mod;
    raster::ClipRect clip;
};

class Renderer {
public:
    /// Draws into fb; one world point is `scale` pixels and world point `origin` lands on
    /// the framebuffer's bottom-left corner.
    explicit Renderer(Framebuffer& fb, float scale = 1.f, Vec2 origin = Vec2::ZERO);

    /// The framebuffer, with any clear still owed done.
    Framebuffer& target() {
        flushClear();
        return *fb_;
    }
    float scale() const { return scale_; }
    const Vec2& origin() const { return origin_; }
    void setView(float scale, Vec2 origin);

    /// Fills the whole target with a straight-alpha colour. The fill waits for the next call:
    /// when that is an opaque picture over the whole target it is skipped (the picture sets
    /// every pixel anyway); the renderer's end or target() does it when nothing else came.
    void clear(const Color4B& c);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Draws the texture rectangle `texRect` (pixels, origin top-left, y down) stretched over
    /// the local quad (0,0)-(quad.width, quad.height) placed by `world`, tinted by `color` and
    /// faded by `opacity`.
    void drawTexture(const Texture& tex, const Rect& texRect, const Size& quad,
                     const AffineTransform& world, const Color3B& color, uint8_t opacity);
    /// The same with a quad at `local` (origin bottom-left) in the node's space.
    void drawTexture(const Texture& tex, const Rect& texRect, const Rect& local,
                     const AffineTransform& world, const Color3B& color, uint8_t opacity);
    /// Fills the local rectangle `local` placed by `world` with colour (alpha * opacity).
    void fillRect(const Rect& local, const AffineTransform& world, const Color4B& color,
                  uint8_t opacity = 255);

    /// Restricts drawing to a world rectangle (intersected with the current clip).
    void pushClip(const Rect& worldRect);
    /// Restricts drawing to a node's box (0, 0)-(box) placed by `world` (the box's bounding
    /// rectangle when it is turned), intersected with the current clip.
    void pushClip(const Size& box, const AffineTransform& world);
    void popClip();

    /// The affine map from world points to framebuffer pixels.
    raster::Mat worldToPixels() const;

    /// Whether a recorded call sets every pixel of fb outright (see raster::coversTarget), so
    /// that a clear before it can be skipped.
    static bool coversTarget(const Framebuffer& fb, const DrawCall& call);

    /// While set, every call is also appended to `calls` (null stops recording).
    void setRecorder(std::vector<DrawCall>* calls) { recorder_ = calls; }
    /// While off, calls are recorded (when a recorder is set) but not drawn.
    void setDrawing(bool on) { drawing_ = on; }

private:
    std::vector<DrawCall>* recorder_ = nullptr;
    bool drawing_ = true;
    bool clearOwed_ = false;
    Color4B clearColour_;
    void flushClear();
    Framebuffer* fb_;
    float scale_;
    Vec2 origin_;
    std::vector<raster::ClipRect> clips_;
    raster::ClipRect clip() const;
};

}  // namespace lw
