/*
 * Runs an interval action under a reshaped progress curve: update(t) maps t through the subclass's
 * ease() and hands the result to the inner action's update(). Start and stop are forwarded, and
 * the wrapper takes over the inner action's duration. One reference to the inner action is held
 * from initWithAction() until destruction. The forwarding methods use inner_ without a null check,
 * so initWithAction() must have succeeded before they run.
 */
#include "engine/core/ActionEase.h"

#include <cmath>

namespace lw {

namespace {
constexpr float kPi = 3.14159265358979323846f;
constexpr float kBackOvershoot = 1.70158f;
}  // namespace

ActionEase::~ActionEase() {
    if (inner_) inner_->release();
}

bool ActionEase::initWithAction(ActionInterval* action) {
    if (!action) return false;
    action->retain();
    inner_ = action;
    initWithDuration(action->getDuration());
    return true;
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    inner_->startWithTarget(target);
}

void ActionEase::stop() {
    inner_->stop();
    ActionInterval::stop();
}

void ActionEase::update(float t) {
    inner_->update(ease(t));
}

// clone() clones the inner action as well, so a copy does not share its inner action with the
// original.
#define LW_DEFINE_EASE(Name, expr)               \
    Name* Name::create(ActionInterval* action) { \
        if (!action) return nullptr;             \
        auto* a = new Name();                    \
        a->initWithAction(action);               \
        a->autorelease();                        \
        return a;                                \
    }                                            \
    Name* Name::clone() const {                  \
        return create(inner_->clone());          \
    }                                            \
    float Name::ease(float t) const {            \
        return (expr);                           \
    }

// Peaks near 1.1 around t = 0.58 before returning to 1, so inner actions receive progress above 1.
LW_DEFINE_EASE(EaseBackOut,
               ((t - 1.f) * (t - 1.f) * ((kBackOvershoot + 1.f) * (t - 1.f) + kBackOvershoot) +
                1.f))
LW_DEFINE_EASE(EaseBackIn, (t * t * ((kBackOvershoot + 1.f) * t - kBackOvershoot)))
LW_DEFINE_EASE(EaseSineIn, (1.f - std::cos(t * kPi / 2.f)))
LW_DEFINE_EASE(EaseSineOut, (std::sin(t * kPi / 2.f)))
LW_DEFINE_EASE(EaseSineInOut, (-0.5f * (std::cos(kPi * t) - 1.f)))

#undef LW_DEFINE_EASE

EaseInOut* EaseInOut::create(ActionInterval* action, float rate) {
    if (!action) return nullptr;
    auto* a = new EaseInOut();
    a->initWithAction(action);
    a->rate_ = rate;
    a->autorelease();
    return a;
}

EaseInOut* EaseInOut::clone() const {
    return create(inner_->clone(), rate_);
}

float EaseInOut::ease(float t) const {
    // At rate 2, t = 0.25 gives u = 0.5 and 0.125, and t = 0.75 gives u = 1.5 and 0.875. The
    // halves meet at 0.5 for any rate.
    const float u = t * 2.f;
    if (u < 1.f) return 0.5f * std::pow(u, rate_);
    return 1.f - 0.5f * std::pow(2.f - u, rate_);
}

}  // namespace lw
