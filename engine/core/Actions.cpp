/*
 * Implements the concrete timed actions and the composites that drive them. A simple action
 * records the target's state in startWithTarget(), and update(t) computes the value from that
 * record and t, so rounding does not build up from tick to tick. Composites hold a reference to
 * each child and turn their own progress into child progress; a child that completes gets
 * update(1) and then stop(). User callbacks can stop the enclosing action in the middle of an
 * update, which is why the composites test target_ again after updating a child.
 */
#include "engine/core/Actions.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Node.h"

namespace lw {

namespace {

// The elements a composite holds: each non-null action, with a reference taken.
std::vector<FiniteTimeAction*> held(const std::vector<FiniteTimeAction*>& actions) {
    std::vector<FiniteTimeAction*> out;
    for (FiniteTimeAction* a : actions) {
        if (!a) continue;
        a->retain();
        out.push_back(a);
    }
    return out;
}

void releaseAll(const std::vector<FiniteTimeAction*>& actions) {
    // Gives back the references taken by held(); the composite destructors call it once for their
    // list.
    for (FiniteTimeAction* a : actions) a->release();
}

std::vector<FiniteTimeAction*> clones(const std::vector<FiniteTimeAction*>& actions) {
    std::vector<FiniteTimeAction*> out;
    // No reference is taken here. The receiving composite takes its own through held() when the
    // list is passed to createWithVector().
    for (FiniteTimeAction* a : actions) out.push_back(a->clone());
    return out;
}

}  // namespace

// ---------------------------------------------------------------- MoveTo / MoveBy

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    auto* a = new MoveTo();
    a->initWithDuration(duration);
    a->end_ = position;
    return autoreleased(a);
}
MoveTo* MoveTo::clone() const {
    // Just the duration and destination are copied; the start position is read afresh when the
    // clone starts.
    return create(duration_, end_);
}
void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
}
void MoveTo::update(float t) {
    // t may leave the range 0 to 1 under an overshooting ease: at t = 1.1 the node sits a tenth of
    // the distance beyond end_.
    if (target_) target_->setPosition(start_ + (end_ - start_) * t);
}

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    auto* a = new MoveBy();
    a->initWithDuration(duration);
    a->delta_ = delta;
    return autoreleased(a);
}
MoveBy* MoveBy::clone() const {
    return create(duration_, delta_);
}
void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Read at every start, so running the action again moves the node by a further delta_ from
    // wherever it is then.
    start_ = target->getPosition();
}
void MoveBy::update(float t) {
    if (target_) target_->setPosition(start_ + delta_ * t);
}

// ---------------------------------------------------------------- ScaleTo

ScaleTo* ScaleTo::create(float duration, float scale) {
    return create(duration, scale, scale);
}
ScaleTo* ScaleTo::create(float duration, float sx, float sy) {
    auto* a = new ScaleTo();
    a->initWithDuration(duration);
    a->endX_ = sx;
    a->endY_ = sy;
    return autoreleased(a);
}
ScaleTo* ScaleTo::clone() const {
    return create(duration_, endX_, endY_);
}
void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Each axis keeps its own start value, so a node with unequal scales still reaches both end
    // values at t = 1.
    startX_ = target->getScaleX();
    startY_ = target->getScaleY();
}
void ScaleTo::update(float t) {
    if (target_)
        target_->setScale(startX_ + (endX_ - startX_) * t, startY_ + (endY_ - startY_) * t);
}

// ---------------------------------------------------------------- RotateBy / RotateTo

RotateBy* RotateBy::create(float duration, float angle) {
    auto* a = new RotateBy();
    a->initWithDuration(duration);
    a->angle_ = angle;
    return autoreleased(a);
}
RotateBy* RotateBy::clone() const {
    return create(duration_, angle_);
}
void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getRotation();
}
void RotateBy::update(float t) {
    if (target_) target_->setRotation(start_ + angle_ * t);
}

RotateTo* RotateTo::create(float duration, float angle) {
    auto* a = new RotateTo();
    a->initWithDuration(duration);
    a->dest_ = angle;
    return autoreleased(a);
}
RotateTo* RotateTo::clone() const {
    return create(duration_, dest_);
}
void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getRotation();
    // fmod leaves a value strictly between -360 and 360, so a single correction brings it within
    // half a turn. From 10 to 350 the difference is 340, which becomes -20. The node then ends at
    // -10, equal to the requested angle modulo a full turn.
    diff_ = std::fmod(dest_ - start_, 360.f);
    if (diff_ > 180.f) diff_ -= 360.f;
    if (diff_ < -180.f) diff_ += 360.f;
}
void RotateTo::update(float t) {
    if (target_) target_->setRotation(start_ + diff_ * t);
}

// ---------------------------------------------------------------- fades

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* a = new FadeTo();
    a->initWithDuration(duration);
    a->to_ = opacity;
    return autoreleased(a);
}
FadeTo* FadeTo::clone() const {
    return create(duration_, to_);
}
void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    from_ = target->getOpacity();
}
void FadeTo::update(float t) {
    if (!target_) return;
    // Computed in float because to_ - from_ is negative when fading out and t is fractional.
    const float v = static_cast<float>(from_) + (static_cast<float>(to_) - from_) * t;
    // An overshooting ease can push the value out of range: fading from 0 to 255 at t = 1.1 gives
    // about 280. Without the clamp the narrowing to uint8_t would wrap it to a low opacity.
    target_->setOpacity(static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)));
}

FadeIn* FadeIn::create(float duration) {
    auto* a = new FadeIn();
    a->initWithDuration(duration);
    // Only the end value is fixed; the fade begins at whatever opacity the target has when
    // started.
    a->to_ = 255;
    return autoreleased(a);
}
FadeIn* FadeIn::clone() const {
    return create(duration_);
}

FadeOut* FadeOut::create(float duration) {
    auto* a = new FadeOut();
    a->initWithDuration(duration);
    a->to_ = 0;
    return autoreleased(a);
}
FadeOut* FadeOut::clone() const {
    return create(duration_);
}

// ---------------------------------------------------------------- BezierTo

BezierTo* BezierTo::create(float duration, const BezierConfig& config) {
    auto* a = new BezierTo();
    a->initWithDuration(duration);
    a->config_ = config;
    return autoreleased(a);
}
BezierTo* BezierTo::clone() const {
    return create(duration_, config_);
}
void BezierTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->getPosition();
}
void BezierTo::update(float t) {
    if (!target_) return;
    const float u = 1.f - t;
    // The four weights are the expansion of (u + t) cubed, so they sum to 1. At t = 0.5 they are
    // 1/8, 3/8, 3/8 and 1/8; at t = 0 the result is start_ and at t = 1 it is endPosition.
    const Vec2 p = start_ * (u * u * u) + config_.controlPoint_1 * (3.f * u * u * t) +
                   config_.controlPoint_2 * (3.f * u * t * t) + config_.endPosition * (t * t * t);
    target_->setPosition(p);
}

// ---------------------------------------------------------------- DelayTime, calls

DelayTime* DelayTime::create(float duration) {
    auto* a = new DelayTime();
    a->initWithDuration(duration);
    return autoreleased(a);
}
DelayTime* DelayTime::clone() const {
    return create(duration_);
}

CallFunc* CallFunc::create(const std::function<void()>& func) {
    auto* a = new CallFunc();
    a->func_ = func;
    return autoreleased(a);
}
CallFunc* CallFunc::clone() const {
    return create(func_);
}
void CallFunc::update(float) {
    // Each update() makes one call, so a driver must update once per run. The composites here do
    // so for a zero-length child by sending a single update(1).
    if (func_) {
        std::function<void()> f = func_;  // the call may release this action
        f();
    }
}

CallFuncN* CallFuncN::create(const std::function<void(Node*)>& func) {
    auto* a = new CallFuncN();
    a->func_ = func;
    return autoreleased(a);
}
CallFuncN* CallFuncN::clone() const {
    return create(func_);
}
void CallFuncN::update(float) {
    if (func_ && target_) {
        // Copied for the same reason as in CallFunc: the function object must outlive its own call
        // even if this action does not.
        std::function<void(Node*)> f = func_;
        f(target_);
    }
}

// ---------------------------------------------------------------- Sequence

Sequence* Sequence::createWithVector(const std::vector<FiniteTimeAction*>& actions) {
    auto* a = new Sequence();
    a->actions_ = held(actions);
    // Running sum of child durations, in double to limit rounding over long lists. Durations 1, 0
    // and 2 give starts 0, 1, 1 and a total of 3. An empty list gives a zero-length sequence whose
    // update() does nothing.
    double total = 0.0;
    for (FiniteTimeAction* child : a->actions_) {
        a->starts_.push_back(total);
        total += child->getDuration();
    }
    a->initWithDuration(static_cast<float>(total));
    return autoreleased(a);
}

Sequence::~Sequence() {
    releaseAll(actions_);
}

Sequence* Sequence::clone() const {
    return createWithVector(clones(actions_));
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    current_ = 0;
    currentStarted_ = false;
}

void Sequence::stop() {
    // At most one child is running: earlier ones were stopped by update() and later ones have not
    // been started.
    if (currentStarted_ && current_ < actions_.size()) actions_[current_]->stop();
    currentStarted_ = false;
    ActionInterval::stop();
}

void Sequence::update(float t) {
    // Loops so that one large tick can complete several children in order. With durations 1, 0 and
    // 2, a first update at t = 0.5 means time 1.5: the first two children are started, completed
    // and stopped, and the third gets (1.5 - 1) / 2 = 0.25.
    const double time = static_cast<double>(t) * duration_;
    while (target_ && current_ < actions_.size()) {
        FiniteTimeAction* a = actions_[current_];
        const double start = starts_[current_];
        const double d = a->getDuration();
        // The t test completes every remaining child at the end, even if rounding leaves time
        // slightly short of the last boundary.
        const bool finishes = t >= 1.f || time >= start + d;
        // Progress that falls before the current child's start, such as a negative eased t, leaves
        // that child alone. Finished children are not revisited, because current_ only advances
        // until the next start.
        if (!finishes && time < start) break;
        if (!currentStarted_) {
            currentStarted_ = true;
            a->startWithTarget(target_);
        }
        if (finishes) {
            a->update(1.f);
            // The element's call may have stopped this sequence.
            if (!target_) return;
            // Stopped before the next child starts, so the next one reads the target in its final
            // state.
            a->stop();
            currentStarted_ = false;
            ++current_;
            continue;
        }
        // Reaching this point means start <= time < start + d, so d is above zero and the division
        // is valid.
        a->update(static_cast<float>(std::clamp((time - start) / d, 0.0, 1.0)));
        break;
    }
}

// ---------------------------------------------------------------- Spawn

Spawn* Spawn::createWithVector(const std::vector<FiniteTimeAction*>& actions) {
    auto* a = new Spawn();
    a->actions_ = held(actions);
    float longest = 0.f;
    for (FiniteTimeAction* child : a->actions_) longest = std::max(longest, child->getDuration());
    // One flag per child, index for index with actions_; both must keep the same length.
    a->finished_.assign(a->actions_.size(), false);
    a->initWithDuration(longest);
    return autoreleased(a);
}

Spawn::~Spawn() {
    releaseAll(actions_);
}

Spawn* Spawn::clone() const {
    return createWithVector(clones(actions_));
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Cleared at each start so the same Spawn can run again after its children finished.
    finished_.assign(actions_.size(), false);
    for (FiniteTimeAction* a : actions_) a->startWithTarget(target);
}

void Spawn::stop() {
    // Children that completed were already stopped in update(). Marking all of them finished
    // afterwards keeps a second stop() from reaching them again.
    for (size_t i = 0; i < actions_.size(); ++i)
        if (!finished_[i]) actions_[i]->stop();
    finished_.assign(actions_.size(), true);
    ActionInterval::stop();
}

void Spawn::update(float t) {
    const double time = static_cast<double>(t) * duration_;
    for (size_t i = 0; i < actions_.size() && target_; ++i) {
        if (finished_[i]) continue;
        FiniteTimeAction* a = actions_[i];
        const double d = a->getDuration();
        // Shorter children complete on their own time while the rest go on. With durations 1 and
        // 4, t = 0.5 means time 2: the first gets update(1) and stop(), the second gets 2 / 4 =
        // 0.5.
        if (t >= 1.f || time >= d) {
            finished_[i] = true;
            a->update(1.f);
            if (!target_) return;
            a->stop();
        } else {
            a->update(static_cast<float>(time / d));
        }
    }
}

// ---------------------------------------------------------------- Repeat

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times) {
    if (!action) return nullptr;
    auto* a = new Repeat();
    action->retain();
    a->inner_ = action;
    // A count of zero is raised to 1, so the action runs at least once.
    a->times_ = std::max(1u, times);
    a->initWithDuration(action->getDuration() * static_cast<float>(a->times_));
    return autoreleased(a);
}

Repeat::~Repeat() {
    if (inner_) inner_->release();
}

Repeat* Repeat::clone() const {
    return create(inner_->clone(), times_);
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    completed_ = 0;
    inner_->startWithTarget(target);
    innerRunning_ = true;
}

void Repeat::stop() {
    if (innerRunning_) inner_->stop();
    innerRunning_ = false;
    ActionInterval::stop();
}

void Repeat::update(float t) {
    const double d = inner_->getDuration();
    const double time = static_cast<double>(t) * duration_;
    // Number of runs that must be complete by now. With d = 2 and three runs, t = 0.75 means time
    // 4.5, so two are due and the third gets (4.5 - 4) / 2 = 0.25. A zero-length inner action, or
    // t at 1, makes all runs due at once.
    unsigned int due = times_;
    if (t < 1.f && d > 0.0) due = std::min(times_, static_cast<unsigned int>(time / d));
    while (target_ && completed_ < due) {
        // Each run starts the inner action anew, so relative actions build on the previous end
        // state: a 90 degree RotateBy repeated three times turns 270 degrees.
        if (!innerRunning_) inner_->startWithTarget(target_);
        innerRunning_ = true;
        inner_->update(1.f);
        if (!target_) return;
        inner_->stop();
        innerRunning_ = false;
        ++completed_;
    }
    if (target_ && completed_ < times_) {
        if (!innerRunning_) inner_->startWithTarget(target_);
        innerRunning_ = true;
        // d is above zero here, because a zero-length action has had all its runs completed by the
        // loop.
        inner_->update(static_cast<float>(std::clamp((time - completed_ * d) / d, 0.0, 1.0)));
    }
}

// ---------------------------------------------------------------- RepeatForever

RepeatForever* RepeatForever::create(ActionInterval* action) {
    if (!action) return nullptr;
    // No duration is set: this action is driven through step() and isDone() stays false, so its
    // own length plays no part.
    auto* a = new RepeatForever();
    action->retain();
    a->inner_ = action;
    return autoreleased(a);
}

RepeatForever::~RepeatForever() {
    if (inner_) inner_->release();
}

RepeatForever* RepeatForever::clone() const {
    return create(inner_->clone());
}

void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    inner_->startWithTarget(target);
}

void RepeatForever::stop() {
    inner_->stop();
    ActionInterval::stop();
}

void RepeatForever::step(float dt) {
    if (!target_) return;
    // The inner action receives real time rather than a progress fraction and keeps its own
    // elapsed count.
    inner_->step(dt);
    if (target_ && inner_->isDone()) {
        // Time past the end is carried into the next run so that the loop does not drift. With a
        // duration of 1 and 1.25 elapsed, the restarted action receives the remaining 0.25. It is
        // read before stop() and the restart, and at most one restart happens per call, however
        // large dt is.
        const float over = std::max(0.f, inner_->getElapsed() - inner_->getDuration());
        inner_->stop();
        inner_->startWithTarget(target_);
        // A zero-length body runs once per frame, not again in the same step.
        if (inner_->getDuration() > 0.f) {
            inner_->step(0.f);
            if (over > 0.f) inner_->step(over);
        }
    }
}

}  // namespace lw
