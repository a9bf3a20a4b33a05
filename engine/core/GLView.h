#pragma once
// The view stand-in: frame size, design resolution and the fit policy.

#include <string>

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"

namespace lw {

/// How the design area is fitted to the frame.
enum class ResolutionPolicy {
    EXACT_FIT,
    /// Uniform scale that covers the frame; the overflow is cropped.
    NO_BORDER,
    /// Uniform scale that shows the whole design area.
    SHOW_ALL,
    FIXED_HEIGHT,
    FIXED_WIDTH,
    UNKNOWN,
};

/// Bits per channel of the drawing surface.
struct GLContextAttrs {
    int redBits = 8;
    int greenBits = 8;
    int blueBits = 8;
    int alphaBits = 8;
    int depthBits = 24;
    int stencilBits = 8;
};

/// A window (or headless surface) of `frame` pixels showing the design area.
///
/// With NO_BORDER: scale = max(fw/dw, fh/dh), visible size = frame/scale, visible origin =
/// ((dw - vw)/2, (dh - vh)/2). Frame pixels here have y up, (0,0) at the bottom-left.
class GLView : public Ref {
public:
    /// A view of 870 x 1430 pixels until setFrameSize() says otherwise.
    static GLView* create(const std::string& viewName);
    static GLView* createWithRect(const std::string& viewName, const Rect& rect);

    static void setGLContextAttrs(const GLContextAttrs& attrs);
    static GLContextAttrs getGLContextAttrs();

    const std::string& getViewName() const { return name_; }
    void setFrameSize(float width, float height);
    Size getFrameSize() const { return frame_; }
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    /// The design size; the frame size while none was set.
    Size getDesignResolutionSize() const;
    ResolutionPolicy getResolutionPolicy() const { return policy_; }
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    float getScaleX() const;
    float getScaleY() const;

    /// World (design) coordinates to frame pixels (y up).
    AffineTransform getDesignToFrameTransform() const;
    /// A frame pixel with y DOWN from the top-left (as windows report mice) to world.
    Vec2 convertFramePointToWorld(float x, float yFromTop) const;

    /// Asks the view to close; the host reads it.
    void end() { ended_ = true; }
    bool isEnded() const { return ended_; }
    bool isOpenGLReady() const { return true; }

private:
    GLView() = default;
    std::string name_;
    Size frame_{870.f, 1430.f};
    Size design_;
    ResolutionPolicy policy_ = ResolutionPolicy::UNKNOWN;
    bool ended_ = false;
};

}  // namespace lw
