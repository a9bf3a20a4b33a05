#pragma once
// Easing wrappers: they run an interval action with a reshaped progress curve.

#include "engine/core/Action.h"

namespace lw {

/// Base of the easing wrappers: same duration as the inner action.
class ActionEase : public ActionInterval {
public:
    ~ActionEase() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    ActionInterval* getInnerAction() const { return inner_; }
    /// The eased progress for t in [0, 1].
    virtual float ease(float t) const = 0;

protected:
    bool initWithAction(ActionInterval* action);
    ActionInterval* inner_ = nullptr;
};

#define LW_DECLARE_EASE(Name)                        \
    class Name : public ActionEase {                 \
    public:                                          \
        static Name* create(ActionInterval* action); \
        Name* clone() const override;                \
        float ease(float t) const override;          \
    };

/// Overshoots past the end and settles back.
LW_DECLARE_EASE(EaseBackOut)
/// Pulls back before moving forward.
LW_DECLARE_EASE(EaseBackIn)
/// Starts slowly: 1 - cos(t * pi/2).
LW_DECLARE_EASE(EaseSineIn)
/// Ends slowly: sin(t * pi/2).
LW_DECLARE_EASE(EaseSineOut)
/// Slow at both ends: (1 - cos(t * pi)) / 2.
LW_DECLARE_EASE(EaseSineInOut)

#undef LW_DECLARE_EASE

/// Power curve in and out: t^rate for the first half, mirrored for the second.
class EaseInOut : public ActionEase {
public:
    static EaseInOut* create(ActionInterval* action, float rate);
    EaseInOut* clone() const override;
    float ease(float t) const override;

protected:
    float rate_ = 2.f;
};

}  // namespace lw
