#pragma once
// Draws the running scene into a framebuffer again only where it changed since the frame
// before.
//
// Each frame the scene is first visited without drawing: the renderer records its calls
// (picture, rectangle, placement, tint, clip), each tied to the content tag of the node that
// made it. The calls are matched against the previous frame's in order; every call that found
// no equal (a node moved, shown, hidden, re-tinted, re-textured, re-ordered, a label's new
// text, an action's step) damages the pixels it covers, in the old frame and in the new one.
// Outside those pixels every remaining call is the same and in the same order, so the
// picture there is already right. The damaged rows are cleared and the new calls are
// replayed clipped to them, which gives the same bytes as drawing the frame whole (a clip
// that cuts rows short would not: the rasteriser steps along a row from where it starts).
#include <cstdint>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Node.h"
#include "engine/render/Raster.h"
#include "engine/render/Renderer.h"

namespace lw {

class DamageRedraw {
public:
    /// Draws the running scene into `fb` on an opaque `background`, only where it changed
    /// since the previous call (everything on the first call, after invalidate(), after a
    /// size change or after a render target captured new pixels). Returns the rectangles
    /// redrawn (bands of whole rows), in framebuffer pixels; empty when nothing changed.
    const std::vector<raster::ClipRect>& draw(Framebuffer& fb, const Color4B& background);
    /// The next draw() draws everything.
    void invalidate() { valid_ = false; }
    /// Every tracker draws everything on its next draw() (a render target has new pixels).
    static void invalidateAll();

    /// Whether the last draw() drew the whole frame.
    bool lastWasWhole() const { return lastWhole_; }
    /// Pixels redrawn by the last draw().
    uint64_t lastPixels() const { return lastPixels_; }
    /// Draw calls the last frame made.
    size_t lastCalls() const { return calls_[cur_].size(); }

private:
    struct Tagger : DrawWatcher {
        void willDraw(const Node& node) override;
        void finish();
        std::vector<DrawCall>* calls = nullptr;
        std::vector<uint64_t>* tags = nullptr;
        uint64_t current = 0;
    };
    void damage(const raster::ClipRect& r);
    void replay(Framebuffer& fb, const raster::ClipRect& area);
    raster::ClipRect bounds(const DrawCall& call) const;

    std::vector<DrawCall> calls_[2];
    std::vector<uint64_t> tags_[2];
    std::vector<raster::ClipRect> bounds_[2];  ///< of each call in calls_
    Framebuffer swatch_;                       ///< one pixel of the background
    int cur_ = 0;
    bool valid_ = false;
    uint64_t epoch_ = 0;
    int width_ = 0, height_ = 0;
    Color4B background_;
    std::vector<raster::ClipRect> damage_;
    bool lastWhole_ = false;
    uint64_t lastPixels_ = 0;
    Tagger tagger_;
};

}  // namespace lw
