#pragma once
// The action interface. Concrete kinds live in Actions.h and ActionEase.h.

#include "engine/core/Ref.h"

namespace lw {

class Node;

/// Something that changes a node over time.
///
/// The action manager calls startWithTarget() on the action's first tick (so start values are
/// read then, not when runAction() is called), then step(dt) every frame until isDone(), then
/// stop(). An action may be started again after it finished.
class Action : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    virtual Action* clone() const = 0;
    virtual void startWithTarget(Node* target);
    virtual void stop();
    virtual bool isDone() const { return true; }
    /// Advances by dt seconds.
    virtual void step(float dt);
    /// Sets the state for progress t in [0, 1].
    virtual void update(float t);

    Node* getTarget() const { return target_; }
    void setTarget(Node* target) { target_ = target; }
    Node* getOriginalTarget() const { return originalTarget_; }
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

protected:
    Action() = default;
    Node* target_ = nullptr;
    Node* originalTarget_ = nullptr;
    int tag_ = INVALID_TAG;
};

/// An action with a known duration.
class FiniteTimeAction : public Action {
public:
    FiniteTimeAction* clone() const override = 0;
    float getDuration() const { return duration_; }
    void setDuration(float d) { duration_ = d; }

protected:
    float duration_ = 0.f;
};

/// An action that spreads over its duration. The first step after a start applies progress
/// 0; each later step adds its dt.
class ActionInterval : public FiniteTimeAction {
public:
    ActionInterval* clone() const override = 0;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    float getElapsed() const { return static_cast<float>(elapsed_); }

protected:
    bool initWithDuration(float d);
    double elapsed_ = 0.0;
    bool firstTick_ = true;
};

/// An action that happens at once (duration 0) on its first step.
class ActionInstant : public FiniteTimeAction {
public:
    ActionInstant* clone() const override = 0;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return done_; }

protected:
    bool done_ = false;
};

}  // namespace lw
