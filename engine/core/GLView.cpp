/*
 * Fits a design area into a frame of pixels and converts between the two. The frame size, design
 * size and policy are the only inputs; scale, visible area and transform are worked out from them
 * on every call, so nothing cached can go stale after a resize.
 */
#include "engine/core/GLView.h"

#include <algorithm>

namespace lw {

namespace {
// Shared by all views rather than stored per view.
GLContextAttrs g_attrs;
}

GLView* GLView::create(const std::string& viewName) {
    auto* v = new GLView();
    v->name_ = viewName;
    v->autorelease();
    return v;
}

GLView* GLView::createWithRect(const std::string& viewName, const Rect& rect) {
    GLView* v = create(viewName);
    v->setFrameSize(rect.size.width, rect.size.height);
    return v;
}

void GLView::setGLContextAttrs(const GLContextAttrs& attrs) {
    g_attrs = attrs;
}
GLContextAttrs GLView::getGLContextAttrs() {
    return g_attrs;
}

void GLView::setFrameSize(float width, float height) {
    // A size that is not positive is ignored and the old one stays, which keeps zero out of the
    // scale divisions.
    if (width > 0.f && height > 0.f) frame_ = Size(width, height);
}

void GLView::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    // A rejected size also leaves the old policy in place.
    if (width <= 0.f || height <= 0.f) return;
    design_ = Size(width, height);
    policy_ = policy;
}

Size GLView::getDesignResolutionSize() const {
    return design_.width > 0.f ? design_ : frame_;
}

float GLView::getScaleX() const {
    const Size d = getDesignResolutionSize();
    const float sx = frame_.width / d.width, sy = frame_.height / d.height;
    switch (policy_) {
        case ResolutionPolicy::NO_BORDER:
            // With a frame of 870 x 1430 and a design of 640 x 960, sx is about 1.359 and sy about
            // 1.490. NO_BORDER takes 1.490 and SHOW_ALL takes 1.359.
            return std::max(sx, sy);
        case ResolutionPolicy::SHOW_ALL:
            return std::min(sx, sy);
        case ResolutionPolicy::EXACT_FIT:
            return sx;
        case ResolutionPolicy::FIXED_HEIGHT:
            return sy;
        case ResolutionPolicy::FIXED_WIDTH:
            return sx;
        case ResolutionPolicy::UNKNOWN:
            break;
    }
    return 1.f;
}

float GLView::getScaleY() const {
    // EXACT_FIT is the one policy that may stretch the axes differently.
    if (policy_ == ResolutionPolicy::EXACT_FIT) {
        const Size d = getDesignResolutionSize();
        return frame_.height / d.height;
    }
    return getScaleX();
}

Size GLView::getVisibleSize() const {
    switch (policy_) {
        case ResolutionPolicy::NO_BORDER:
        case ResolutionPolicy::FIXED_HEIGHT:
        case ResolutionPolicy::FIXED_WIDTH:
            // In the 640 x 960 example NO_BORDER shows about 584 x 960 design units.
            return Size(frame_.width / getScaleX(), frame_.height / getScaleY());
        default:
            return getDesignResolutionSize();
    }
}

Vec2 GLView::getVisibleOrigin() const {
    const Size d = getDesignResolutionSize();
    const Size v = getVisibleSize();
    // Negative when more than the design area is visible, as with FIXED_HEIGHT on a relatively
    // wider frame.
    return Vec2((d.width - v.width) / 2.f, (d.height - v.height) / 2.f);
}

AffineTransform GLView::getDesignToFrameTransform() const {
    const Size d = getDesignResolutionSize();
    const float sx = getScaleX(), sy = getScaleY();
    // Centres the scaled design. Cropping makes the offset negative: (870 - 953.3) / 2 is about
    // -41.7.
    const float ox = (frame_.width - d.width * sx) / 2.f;
    const float oy = (frame_.height - d.height * sy) / 2.f;
    return AffineTransform(sx, 0.f, 0.f, sy, ox, oy);
}

Vec2 GLView::convertFramePointToWorld(float x, float yFromTop) const {
    // The flip to y up must come before the inverse, which expects frame pixels measured from the
    // bottom.
    return getDesignToFrameTransform().inverted().apply(Vec2(x, frame_.height - yFromTop));
}

}  // namespace lw
