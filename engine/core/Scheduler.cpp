/*
 * Keeps two lists, per-frame steps and keyed timers, and runs them in that order from update().
 * Callbacks may change both lists during the walk, so removal only marks an entry cancelled, and
 * it is erased once no update is running. New entries are appended with the current generation
 * number, which keeps them out of the pass that added them. Pausing is a flag on each entry, and a
 * paused timer gathers no time.
 */
#include "engine/core/Scheduler.h"

#include <algorithm>

namespace lw {

struct Scheduler::Timer {
    SchedulerFunc callback;
    void* target = nullptr;
    std::string key;
    double interval = 0.0;
    unsigned int repeat = kRepeatForever;
    double delay = 0.0;
    bool useDelay = false;
    double elapsed = 0.0;
    unsigned int timesExecuted = 0;
    bool paused = false;
    bool cancelled = false;
    uint64_t generation = 0;
};

struct Scheduler::UpdateEntry {
    SchedulerFunc step;
    void* target = nullptr;
    bool paused = false;
    bool cancelled = false;
    uint64_t generation = 0;
};

Scheduler::Scheduler() = default;

Scheduler::~Scheduler() {
    // Callbacks may hold objects whose destructors call back in: empty the lists first.
    std::vector<std::shared_ptr<Timer>> timers;
    timers.swap(timers_);
    std::vector<std::shared_ptr<UpdateEntry>> updates;
    updates.swap(updates_);
}

void Scheduler::schedule(const SchedulerFunc& callback, void* target, float interval,
                         unsigned int repeat, float delay, bool paused, const std::string& key) {
    // An explicit first delay counts from now, a zero one included: the first run then comes on
    // the next frame, not one interval later.
    addTimer(callback, target, interval, repeat, std::max(0.f, delay), true, paused, key);
}

void Scheduler::schedule(const SchedulerFunc& callback, void* target, float interval, bool paused,
                         const std::string& key) {
    addTimer(callback, target, interval, kRepeatForever, 0.f, false, paused, key);
}

void Scheduler::addTimer(const SchedulerFunc& callback, void* target, float interval,
                         unsigned int repeat, float delay, bool useDelay, bool paused,
                         const std::string& key) {
    // Only a live entry counts as the same timer; it keeps its callback, repeat count, delay,
    // pause flag and elapsed time. A cancelled one is passed over, so a callback can unschedule
    // its own key and schedule it anew.
    for (auto& t : timers_) {
        if (!t->cancelled && t->target == target && t->key == key) {
            t->interval = std::max(0.f, interval);
            return;
        }
    }
    auto t = std::make_shared<Timer>();
    t->callback = callback;
    t->target = target;
    t->key = key;
    t->interval = std::max(0.f, interval);
    t->repeat = repeat;
    t->delay = delay;
    t->useDelay = useDelay;
    t->paused = paused;
    // Added from a callback, the timer gets the running pass's number, so update() skips it until
    // the next pass.
    t->generation = generation_;
    timers_.push_back(std::move(t));
}

void Scheduler::unschedule(const std::string& key, void* target) {
    for (auto& t : timers_)
        if (!t->cancelled && t->target == target && t->key == key) t->cancelled = true;
    // Erasing in the middle of update() would shift entries under its index and skip some, so the
    // outermost update() erases at its end.
    if (!updating_) compact();
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
    for (const auto& t : timers_)
        if (!t->cancelled && t->target == target && t->key == key) return true;
    return false;
}

void Scheduler::scheduleUpdate(const SchedulerFunc& step, void* target, bool paused) {
    // A cancelled entry does not count, so a step stopped and restarted within one frame gets a
    // fresh entry.
    if (isUpdateScheduled(target)) return;
    auto e = std::make_shared<UpdateEntry>();
    e->step = step;
    e->target = target;
    e->paused = paused;
    e->generation = generation_;
    updates_.push_back(std::move(e));
}

void Scheduler::unscheduleUpdate(void* target) {
    for (auto& e : updates_)
        if (e->target == target) e->cancelled = true;
    if (!updating_) compact();
}

bool Scheduler::isUpdateScheduled(const void* target) const {
    for (const auto& e : updates_)
        if (!e->cancelled && e->target == target) return true;
    return false;
}

void Scheduler::unscheduleAllForTarget(void* target) {
    bool any = false;
    for (auto& t : timers_)
        if (t->target == target) any = t->cancelled = true;
    for (auto& e : updates_)
        if (e->target == target) any = e->cancelled = true;
    if (any && !updating_) compact();
}

void Scheduler::unscheduleAll() {
    for (auto& t : timers_) t->cancelled = true;
    for (auto& e : updates_) e->cancelled = true;
    if (!updating_) compact();
}

void Scheduler::pauseTarget(void* target) {
    for (auto& t : timers_)
        if (t->target == target) t->paused = true;
    for (auto& e : updates_)
        if (e->target == target) e->paused = true;
}

void Scheduler::resumeTarget(void* target) {
    for (auto& t : timers_)
        if (t->target == target) t->paused = false;
    for (auto& e : updates_)
        if (e->target == target) e->paused = false;
}

bool Scheduler::isTargetPaused(const void* target) const {
    bool any = false;
    for (const auto& t : timers_) {
        if (t->cancelled || t->target != target) continue;
        if (!t->paused) return false;
        any = true;
    }
    for (const auto& e : updates_) {
        if (e->cancelled || e->target != target) continue;
        if (!e->paused) return false;
        any = true;
    }
    // False for a target without live entries, not only for a running one.
    return any;
}

void Scheduler::compact() {
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [](const std::shared_ptr<Timer>& t) { return t->cancelled; }),
                  timers_.end());
    updates_.erase(
        std::remove_if(updates_.begin(), updates_.end(),
                       [](const std::shared_ptr<UpdateEntry>& e) { return e->cancelled; }),
        updates_.end());
}

namespace {

// Counts one run; returns false when the timer is used up.
bool countRun(unsigned int& executed, unsigned int repeat) {
    if (repeat == kRepeatForever) return true;
    ++executed;
    // With repeat 2, counts 1 and 2 return true and 3 returns false: three runs in all.
    return executed <= repeat;
}

}  // namespace

void Scheduler::update(float frameDt) {
    const float dt = frameDt * timeScale_;
    // If a callback calls update() again, only the outermost call may clear the flag and erase,
    // since its loops still index the lists.
    const bool outer = !updating_;
    updating_ = true;
    const uint64_t gen = ++generation_;

    // Walked by index, with a shared_ptr copy of the entry, because a step may append entries and
    // so reallocate the vector.
    for (size_t i = 0; i < updates_.size(); ++i) {
        std::shared_ptr<UpdateEntry> e = updates_[i];
        if (e->cancelled || e->paused || e->generation >= gen) continue;
        SchedulerFunc step = e->step;
        step(dt);
    }

    for (size_t i = 0; i < timers_.size(); ++i) {
        std::shared_ptr<Timer> t = timers_[i];
        if (t->cancelled || t->paused || t->generation >= gen) continue;
        t->elapsed += dt;
        // Copy: the callback may unschedule (and so destroy) the timer's own function.
        SchedulerFunc cb = t->callback;
        // Time beyond the delay carries over to the interval. With delay 0.5, interval 0.25 and
        // frames of 0.375, the first frame only waits; the second reaches 0.75, runs the callback
        // with 0.5, and the 0.25 left gives one interval run in the same frame.
        if (t->useDelay) {
            if (t->elapsed < t->delay) continue;
            t->elapsed -= t->delay;
            t->useDelay = false;
            cb(static_cast<float>(t->delay));
            if (t->cancelled) continue;
            if (!countRun(t->timesExecuted, t->repeat)) {
                t->cancelled = true;
                continue;
            }
            // A per-frame timer ends its turn here; falling through would run it twice in this
            // frame.
            if (t->interval <= 0.0) {
                t->elapsed = 0.0;
                continue;
            }
        }
        // Subtracting a zero interval would never use up the elapsed time, so these timers run
        // once here instead of in the loop below.
        if (t->interval <= 0.0) {
            t->elapsed = 0.0;
            cb(dt);
            if (t->cancelled) continue;
            if (!countRun(t->timesExecuted, t->repeat)) t->cancelled = true;
            continue;
        }
        // Catches up on a long frame: interval 0.25 and a frame of 0.625 give two runs and leave
        // 0.125. The flags are tested before each run because the callback may pause or cancel its
        // timer; after a pause the unused time stays for the resume.
        while (!t->cancelled && !t->paused && t->elapsed >= t->interval) {
            t->elapsed -= t->interval;
            cb(static_cast<float>(t->interval));
            if (t->cancelled) break;
            if (!countRun(t->timesExecuted, t->repeat)) t->cancelled = true;
        }
    }

    if (outer) {
        updating_ = false;
        compact();
    }
}

}  // namespace lw
