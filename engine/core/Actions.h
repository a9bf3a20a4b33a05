#pragma once
// Concrete actions: moves, scales, rotations, fades, a Bezier move, waits, calls and the
// composites. Every create() returns an autoreleased action.

#include <cstddef>
#include <functional>
#include <type_traits>
#include <vector>

#include "engine/core/Action.h"
#include "engine/core/Geometry.h"

namespace lw {

/// Moves to an absolute position.
class MoveTo : public ActionInterval {
public:
    static MoveTo* create(float duration, const Vec2& position);
    MoveTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 end_, start_;
};

/// Moves by an offset from the position at start.
class MoveBy : public ActionInterval {
public:
    static MoveBy* create(float duration, const Vec2& delta);
    MoveBy* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 delta_, start_;
};

/// Scales to absolute x and y scales.
class ScaleTo : public ActionInterval {
public:
    static ScaleTo* create(float duration, float scale);
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    ScaleTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float endX_ = 1.f, endY_ = 1.f, startX_ = 1.f, startY_ = 1.f;
};

/// Adds `angle` degrees (clockwise positive) to the rotation at start.
class RotateBy : public ActionInterval {
public:
    static RotateBy* create(float duration, float angle);
    RotateBy* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float angle_ = 0.f, start_ = 0.f;
};

/// Rotates to an absolute angle the short way round (at most 180 degrees).
class RotateTo : public ActionInterval {
public:
    static RotateTo* create(float duration, float angle);
    RotateTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    float dest_ = 0.f, start_ = 0.f, diff_ = 0.f;
};

/// Fades to an absolute opacity.
class FadeTo : public ActionInterval {
public:
    static FadeTo* create(float duration, uint8_t opacity);
    FadeTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    uint8_t to_ = 255, from_ = 255;
};

/// Fades to opacity 255.
class FadeIn : public FadeTo {
public:
    static FadeIn* create(float duration);
    FadeIn* clone() const override;
};

/// Fades to opacity 0.
class FadeOut : public FadeTo {
public:
    static FadeOut* create(float duration);
    FadeOut* clone() const override;
};

/// The control points and end of a cubic Bezier curve, in the parent's space.
struct BezierConfig {
    Vec2 controlPoint_1;
    Vec2 controlPoint_2;
    Vec2 endPosition;
};

/// Moves along the absolute cubic Bezier curve from the position at start.
class BezierTo : public ActionInterval {
public:
    static BezierTo* create(float duration, const BezierConfig& config);
    BezierTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    BezierConfig config_;
    Vec2 start_;
};

/// Waits.
class DelayTime : public ActionInterval {
public:
    static DelayTime* create(float duration);
    DelayTime* clone() const override;
    void update(float) override {}
};

/// Calls a function (bind any arguments into it).
class CallFunc : public ActionInstant {
public:
    static CallFunc* create(const std::function<void()>& func);
    CallFunc* clone() const override;
    void update(float t) override;

protected:
    std::function<void()> func_;
};

/// Calls a function with the target node.
class CallFuncN : public ActionInstant {
public:
    static CallFuncN* create(const std::function<void(Node*)>& func);
    CallFuncN* clone() const override;
    void update(float t) override;

protected:
    std::function<void(Node*)> func_;
};

namespace detail {
inline void collectActions(std::vector<FiniteTimeAction*>&) {}
template <typename... Rest>
void collectActions(std::vector<FiniteTimeAction*>& out, std::nullptr_t, Rest... rest) {
    collectActions(out, rest...);
}
// A literal NULL (an integer zero) ends the list like nullptr does.
template <typename... Rest>
void collectActions(std::vector<FiniteTimeAction*>& out, long, Rest... rest) {
    collectActions(out, rest...);
}
template <typename... Rest>
void collectActions(std::vector<FiniteTimeAction*>& out, int, Rest... rest) {
    collectActions(out, rest...);
}
template <typename First, typename... Rest>
void collectActions(std::vector<FiniteTimeAction*>& out, First* first, Rest... rest) {
    static_assert(std::is_base_of_v<FiniteTimeAction, First>, "Sequence/Spawn take timed actions");
    if (first) out.push_back(first);
    collectActions(out, rest...);
}
/// The non-null actions of an argument list that may end in nullptr or NULL.
template <typename... A>
std::vector<FiniteTimeAction*> actionList(A... actions) {
    std::vector<FiniteTimeAction*> v;
    collectActions(v, actions...);
    return v;
}
}  // namespace detail

/// Runs actions one after another. Each element is started when the one before it has fully
/// finished (its end state applied); zero-length elements run in the same tick.
/// Sequence::create(a, b, c) and Sequence::create(a, b, c, nullptr) are both accepted.
class Sequence : public ActionInterval {
public:
    template <typename... A>
    static Sequence* create(A... actions) {
        return createWithVector(detail::actionList(actions...));
    }
    static Sequence* createWithVector(const std::vector<FiniteTimeAction*>& actions);
    ~Sequence() override;
    Sequence* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    std::vector<FiniteTimeAction*> actions_;
    std::vector<double> starts_;
    size_t current_ = 0;
    bool currentStarted_ = false;
};

/// Runs actions together; lasts as long as the longest one.
class Spawn : public ActionInterval {
public:
    template <typename... A>
    static Spawn* create(A... actions) {
        return createWithVector(detail::actionList(actions...));
    }
    static Spawn* createWithVector(const std::vector<FiniteTimeAction*>& actions);
    ~Spawn() override;
    Spawn* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    std::vector<FiniteTimeAction*> actions_;
    std::vector<bool> finished_;
};

/// Runs an action `times` times in a row.
class Repeat : public ActionInterval {
public:
    static Repeat* create(FiniteTimeAction* action, unsigned int times);
    ~Repeat() override;
    Repeat* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

protected:
    FiniteTimeAction* inner_ = nullptr;
    unsigned int times_ = 1;
    unsigned int completed_ = 0;
    bool innerRunning_ = false;
};

/// Runs an interval action again and again; never done.
class RepeatForever : public ActionInterval {
public:
    static RepeatForever* create(ActionInterval* action);
    ~RepeatForever() override;
    RepeatForever* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }
    void update(float) override {}
    ActionInterval* getInnerAction() const { return inner_; }

protected:
    ActionInterval* inner_ = nullptr;
};

}  // namespace lw
