#pragma once
// An off-screen RGBA8 target that nodes can be drawn into and that can be saved to a file.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Node.h"
#include "engine/render/Image.h"
#include "engine/render/Raster.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"

namespace lw {

/// Capture: begin() gives the renderer of the target; visit nodes with it (visitNode() does
/// that for one tree, e.g. the running scene); end() copies the result into the target's
/// texture, which getSprite() shows. One world point is one pixel and the world origin is
/// the target's bottom-left corner, so a window-sized target holds the window.
///
/// As a node it has the target's size and anchor (0.5, 0.5); its sprite sits over its box.
/// saveToFile() writes the pixels captured so far into the writable path when the next
/// frame runs (on the engine thread) and then calls the callback there, whether or not the
/// write succeeded (the path is empty on failure). The target stays alive until then.
class RenderTexture : public Node {
public:
    enum class Format { RGBA8888 };
    using SaveCallback = std::function<void(RenderTexture*, const std::string& fullPath)>;

    /// Null when the size is not positive or too large (over 16384 on a side).
    static RenderTexture* create(int width, int height, Format format = Format::RGBA8888);
    ~RenderTexture() override;

    Renderer& begin();
    Renderer& beginWithClear(float r, float g, float b, float a);
    /// Draws `node` and its tree into the target (between begin() and end()).
    void visitNode(Node* node);
    void end();
    void clear(float r, float g, float b, float a);

    Sprite* getSprite() const { return sprite_; }
    Framebuffer& getFramebuffer() { return fb_; }
    /// The captured pixels, straight alpha.
    Image newImage() const { return fb_.toImage(); }

    /// name: a file name appended to the writable path; format JPEG or PNG; isRGBA keeps the
    /// alpha channel where the format has one (JPEG has none: it stores the colour over
    /// black). Returns false (and queues nothing) on an empty name.
    bool saveToFile(const std::string& name, ImageFormat format, bool isRGBA = true,
                    SaveCallback callback = nullptr);
    /// Writes at once to a full path; returns success.
    bool saveToFileNow(const std::string& fullPath, ImageFormat format, bool isRGBA = true);

protected:
    RenderTexture() = default;

private:
    Framebuffer fb_;
    std::unique_ptr<Renderer> renderer_;
    Sprite* sprite_ = nullptr;
    Texture* texture_ = nullptr;
    bool drawing_ = false;
};

}  // namespace lw
