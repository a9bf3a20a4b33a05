/*
 * Turns frame times into progress: intervals add up dt and pass a clamped fraction to update(),
 * while instants go straight to 1 and finish.
 */
#include "engine/core/Action.h"

#include <algorithm>

namespace lw {

void Action::startWithTarget(Node* target) {
    originalTarget_ = target_ = target;
}

void Action::stop() {
    // originalTarget_ is kept, so getOriginalTarget() still answers after a stop.
    target_ = nullptr;
}

void Action::step(float) {}

void Action::update(float) {}

bool ActionInterval::initWithDuration(float d) {
    duration_ = std::max(0.f, d);
    elapsed_ = 0.0;
    firstTick_ = true;
    return true;
}

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0.0;
    firstTick_ = true;
}

void ActionInterval::step(float dt) {
    if (firstTick_) {
        firstTick_ = false;
        elapsed_ = 0.0;
    } else {
        elapsed_ += dt;
    }
    // With duration 2, steps of 0.5 give 0, 0.25, 0.5; a zero duration skips the division and
    // gives 1 on the first step.
    const double t = duration_ > 0.f ? std::clamp(elapsed_ / duration_, 0.0, 1.0) : 1.0;
    update(static_cast<float>(t));
}

bool ActionInterval::isDone() const {
    return elapsed_ >= duration_;
}

void ActionInstant::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    // Without this reset, a restarted instant would report done before its step.
    done_ = false;
}

void ActionInstant::step(float) {
    done_ = true;
    update(1.f);
}

}  // namespace lw
