#pragma once
// The play scene's frames recorded as the rasteriser receives them, for replaying through our
// rasteriser and its peers: a returning player's level on the shipped tables and art, the
// wheel's intro over and the first-time pages closed ("play"), the same level with the finger
// half way along a swipe over the wheel's letters ("swipe"), and the pause dialog open over it
// with its full-screen grey mask ("paused").
//
// Recording needs the game's singletons (director, view, caches): it runs once per process,
// for every frame size asked for, before any replay.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Raster.h"
#include "engine/render/Renderer.h"

namespace lw_bench {

struct RecordedFrame {
    std::string name;  // "play", "swipe" or "paused"
    int width = 0, height = 0;
    std::vector<lw::DrawCall> calls;  // clear first; sources point into `pictures`
    // Copies of the pictures the calls read (premultiplied), alive as long as the frame.
    std::vector<std::shared_ptr<std::vector<uint8_t>>> pictures;

    std::string label() const {
        return name + "/" + std::to_string(width) + "x" + std::to_string(height);
    }
    size_t imageCalls() const;
};

struct FrameSize {
    int width, height;
};

/// Records the three frames at each size (the scene laid out anew for each). `resDir` holds
/// the shipped assets. Aborts when the scene cannot be built.
std::vector<RecordedFrame> recordPlayFrames(const std::string& resDir,
                                            const std::vector<FrameSize>& sizes);

/// Replays a frame through the engine's rasteriser into fb (resized to the frame), its clear
/// skipped where the renderer skips it.
void replay(const RecordedFrame& frame, lw::Framebuffer& fb);

}  // namespace lw_bench
