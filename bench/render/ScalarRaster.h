#pragma once
// The rasteriser's one-pixel-at-a-time drawing, as the engine had it before its vector paths:
// the reference for pixel comparisons and the bench's "scalar" row.
#include "bench/render/PlayFrames.h"
#include "engine/render/Raster.h"

namespace lw_bench {
namespace scalar {

void drawImage(lw::Framebuffer& fb, const lw::raster::ClipRect& clip,
               const lw::raster::PixelSource& src, int sx, int sy, int sw, int sh,
               const lw::raster::Mat& toFb, lw::raster::Modulate mod);
void fillQuad(lw::Framebuffer& fb, const lw::raster::ClipRect& clip, float w, float h,
              const lw::raster::Mat& toFb, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

/// Replays a recorded frame through the drawing above.
void replay(const RecordedFrame& frame, lw::Framebuffer& fb);

}  // namespace scalar
}  // namespace lw_bench
