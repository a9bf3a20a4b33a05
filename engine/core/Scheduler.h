#pragma once
// Timers and per-node update steps.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Node.h"

namespace lw {

/// Runs per-node update steps and keyed timers once per frame.
///
/// Order within update(dt): every update step (in the order they were started), then every
/// timer in registration order. A timer is identified by (target, key): scheduling the same
/// pair again only changes its interval. interval 0 fires once per frame; a shorter interval
/// than the frame fires as many times as it fits. Timers and steps added during update()
/// start on the next frame. Unscheduling anything (itself included) from inside a callback
/// is safe. Targets are not retained.
class Scheduler {
public:
    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    /// `repeat` extra runs after the first (kRepeatForever: no end); the first run comes
    /// `delay` seconds after scheduling (0: on the next frame), the next ones every `interval`.
    void schedule(const SchedulerFunc& callback, void* target, float interval, unsigned int repeat,
                  float delay, bool paused, const std::string& key);
    /// Repeats forever, first run after `interval`.
    void schedule(const SchedulerFunc& callback, void* target, float interval, bool paused,
                  const std::string& key);
    void unschedule(const std::string& key, void* target);
    bool isScheduled(const std::string& key, const void* target) const;

    /// Runs `step` every frame for `target` (usually [node](float dt){ node->update(dt); }).
    /// A second call for the same target has no effect.
    void scheduleUpdate(const SchedulerFunc& step, void* target, bool paused);
    void unscheduleUpdate(void* target);
    bool isUpdateScheduled(const void* target) const;

    /// Removes every timer and the update step of `target`.
    void unscheduleAllForTarget(void* target);
    /// Removes everything.
    void unscheduleAll();

    /// Pauses / resumes every timer and the update step of `target`.
    void pauseTarget(void* target);
    void resumeTarget(void* target);
    /// True when the target has entries and all of them are paused.
    bool isTargetPaused(const void* target) const;

    /// Multiplies every dt.
    void setTimeScale(float scale) { timeScale_ = scale; }
    float getTimeScale() const { return timeScale_; }

    void update(float dt);

private:
    struct Timer;
    struct UpdateEntry;
    std::vector<std::shared_ptr<Timer>> timers_;
    std::vector<std::shared_ptr<UpdateEntry>> updates_;
    float timeScale_ = 1.f;
    uint64_t generation_ = 0;
    bool updating_ = false;
    void compact();
    void addTimer(const SchedulerFunc& callback, void* target, float interval, unsigned int repeat,
                  float delay, bool useDelay, bool paused, const std::string& key);
};

}  // namespace lw
