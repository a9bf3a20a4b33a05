/*
 * The opening marker pushes a clip and tells its partner, which pops only when told, keeping
 * pushes and pops paired even with clipping off.
 */
#include "engine/render/ClipMarker.h"

#include "engine/render/Renderer.h"

namespace lw {

// Without attach the marker has no partner to notify.
ClipMarker* ClipMarker::create(bool begin) {
    auto* m = new ClipMarker();
    m->begin_ = begin;
    m->autorelease();
    return m;
}

void ClipMarker::attach(Node* owner, ClipMarker** begin, ClipMarker** end) {
    ClipMarker* b = create(true);
    ClipMarker* e = create(false);
    b->partner_ = e;
    e->partner_ = b;
    owner->addChild(b, kBeginZ);
    owner->addChild(e, kEndZ);
    *begin = b;
    *end = e;
}

void ClipMarker::draw(Renderer& renderer, const AffineTransform& world, uint8_t) {
    // Only the opening marker reads the size and enabled flag; setting them on the closing one
    // changes nothing.
    if (begin_) {
        pushed_ = false;
        if (!enabled_) return;
        // The marker sits at its owner's origin, so `world` is the owner's transform.
        renderer.pushClip(world.apply(Rect(0, 0, clipSize_.width, clipSize_.height)));
        pushed_ = true;
        if (partner_) partner_->pushed_ = true;
    } else if (pushed_) {
        renderer.popClip();
        pushed_ = false;
    }
}

}  // namespace lw
