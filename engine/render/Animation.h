#pragma once
// Frame animations: a list of sprite frames with a delay each, and the action that plays it.
#include <string>
#include <vector>

#include "engine/core/Action.h"
#include "engine/render/SpriteFrame.h"

namespace lw {

class Animation : public Ref {
public:
    static Animation* create();
    static Animation* createWithSpriteFrames(const std::vector<SpriteFrame*>& frames,
                                             float delayPerUnit, unsigned int loops = 1);
    ~Animation() override;

    /// A whole picture file through the texture cache; a missing file adds nothing.
    void addSpriteFrameWithFile(const std::string& file);
    void addSpriteFrame(SpriteFrame* frame);
    void setDelayPerUnit(float d) { delay_ = d; }
    float getDelayPerUnit() const { return delay_; }
    void setLoops(unsigned int loops) { loops_ = loops; }
    unsigned int getLoops() const { return loops_; }
    /// When true, the sprite gets its own frame back when the animation stops.
    void setRestoreOriginalFrame(bool r) { restore_ = r; }
    bool getRestoreOriginalFrame() const { return restore_; }
    const std::vector<SpriteFrame*>& getFrames() const { return frames_; }
    /// frames * delay (one loop).
    float getDuration() const { return delay_ * static_cast<float>(frames_.size()); }

protected:
    Animation() = default;

private:
    std::vector<SpriteFrame*> frames_;
    float delay_ = 0;
    unsigned int loops_ = 1;
    bool restore_ = false;
};

/// Plays an Animation on a Sprite: frame k shows from k * delay until (k + 1) * delay.
/// Lasts frames * delay * loops. On stop (finished or stopped early) it puts back the
/// sprite's own frame when the animation asks for that.
class Animate : public ActionInterval {
public:
    static Animate* create(Animation* animation);
    ~Animate() override;
    Animate* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Animation* getAnimation() const { return animation_; }

protected:
    Animate() = default;

private:
    Animation* animation_ = nullptr;
    SpriteFrame* original_ = nullptr;
    int shown_ = -1;
};

}  // namespace lw
