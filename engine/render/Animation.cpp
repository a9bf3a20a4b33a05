/*
 * Playback scales the action's 0 to 1 progress to a position counted in frames and sets that frame
 * on the target sprite. Animation holds a reference on each frame it stores, and Animate holds one
 * on the animation plus one on the sprite's starting frame.
 */
#include "engine/render/Animation.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Sprite.h"
#include "engine/render/TextureCache.h"

namespace lw {

Animation* Animation::create() {
    auto* a = new Animation();
    a->autorelease();
    return a;
}

Animation* Animation::createWithSpriteFrames(const std::vector<SpriteFrame*>& frames,
                                             float delayPerUnit, unsigned int loops) {
    Animation* a = create();
    // Null entries are dropped, so the frame count and the duration may be smaller than the vector
    // suggests.
    for (SpriteFrame* f : frames) a->addSpriteFrame(f);
    a->delay_ = delayPerUnit;
    a->loops_ = loops;
    return a;
}

Animation::~Animation() {
    for (SpriteFrame* f : frames_) f->release();
}

void Animation::addSpriteFrameWithFile(const std::string& file) {
    if (Texture* tex = TextureCache::getInstance()->addImage(file))
        addSpriteFrame(SpriteFrame::create(tex));
}

void Animation::addSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    frame->retain();
    frames_.push_back(frame);
}

Animate* Animate::create(Animation* animation) {
    if (!animation) return nullptr;
    auto* a = new Animate();
    a->animation_ = animation;
    animation->retain();
    // The length is fixed here: 4 frames of 0.1 s with 2 loops give 0.8 s. A loop count of 0 plays
    // once.
    a->initWithDuration(animation->getDuration() *
                        static_cast<float>(std::max(1u, animation->getLoops())));
    a->autorelease();
    return a;
}

Animate::~Animate() {
    if (original_) original_->release();
    if (animation_) animation_->release();
}

Animate* Animate::clone() const {
    return create(animation_);
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // A restarted action drops the frame kept from its earlier run.
    if (original_) {
        original_->release();
        original_ = nullptr;
    }
    if (auto* s = dynamic_cast<Sprite*>(target)) {
        original_ = s->getSpriteFrame();
        if (original_) original_->retain();
    }
    // No index equals -1, so the first update sets a frame.
    shown_ = -1;
}

void Animate::stop() {
    if (animation_ && animation_->getRestoreOriginalFrame() && original_)
        if (auto* s = dynamic_cast<Sprite*>(target_)) s->setSpriteFrame(original_);
    ActionInterval::stop();
}

void Animate::update(float t) {
    auto* s = dynamic_cast<Sprite*>(target_);
    if (!s || !animation_) return;
    const auto& frames = animation_->getFrames();
    if (frames.empty()) return;
    const unsigned int loops = std::max(1u, animation_->getLoops());
    const int n = static_cast<int>(frames.size());
    // Position within the whole run, in frames.
    double pos = static_cast<double>(std::clamp(t, 0.f, 1.f)) * n * loops;
    // With 4 frames and 2 loops, t = 0.6 gives 4.8, so index 0 in the second loop. The small
    // addend keeps rounding from holding back a frame boundary.
    int idx = static_cast<int>(std::floor(pos + 1e-6)) % n;
    // At the end the modulo would wrap to frame 0.
    if (t >= 1.f) idx = n - 1;
    if (idx == shown_) return;
    shown_ = idx;
    s->setSpriteFrame(frames[static_cast<size_t>(idx)]);
}

}  // namespace lw
