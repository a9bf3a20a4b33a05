/*
 * Keeps a list of action/target registrations and advances them in the order they were added.
 * Removal only flags an entry; compact() later takes flagged entries out of the list and drops
 * their references. The updating_ counter is above zero while update() or compact() is at work,
 * which postpones compaction so that entries stay valid under callbacks. Each entry is stamped
 * with the current frame_, and update() passes over it until beginFrame() has moved the counter
 * on.
 */
#include "engine/core/ActionManager.h"

#include <algorithm>

#include "engine/core/Action.h"
#include "engine/core/Node.h"

namespace lw {

// One registration, owning a reference to its action and its target until it is deleted. The
// started flag tells removal whether there is a run to stop().
struct ActionManager::Entry {
    Action* action = nullptr;
    Node* target = nullptr;
    uint64_t frame = 0;
    bool started = false;
    bool removed = false;
    bool paused = false;
};

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() {
    // Releasing may destroy nodes that call back in: empty the list first.
    std::vector<Entry*> all;
    all.swap(entries_);
    for (Entry* e : all) {
        e->action->release();
        e->target->release();
        delete e;
    }
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    for (Entry* e : entries_) {
        if (e->action == action && !e->removed) {
            // Running it again restarts it.
            if (e->started && !action->isDone()) action->stop();
            e->removed = true;
        }
    }
    Entry* e = new Entry();
    // The new references come before compact() frees an older entry for the same action, whose
    // release could otherwise be the last one.
    action->retain();
    target->retain();
    e->action = action;
    e->target = target;
    // An entry stamped 5 is skipped while frame_ is 5 and becomes eligible once beginFrame() makes
    // it 6.
    e->frame = frame_;
    e->paused = paused;
    entries_.push_back(e);
    if (!updating_) compact();
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    for (Entry* e : entries_) {
        if (e->action != action || e->removed) continue;
        // Flagged before stop() so that a removal made from inside stop() skips this entry.
        e->removed = true;
        if (e->started) action->stop();
    }
    if (!updating_) compact();
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    for (Entry* e : entries_) {
        if (e->removed || e->target != target || e->action->getTag() != tag) continue;
        e->removed = true;
        if (e->started) e->action->stop();
        // Just the earliest added match goes; later actions with the same tag keep running.
        break;
    }
    if (!updating_) compact();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    bool any = false;
    for (Entry* e : entries_) {
        if (e->removed || e->target != target) continue;
        e->removed = true;
        any = true;
        if (e->started) e->action->stop();
    }
    if (any && !updating_) compact();
}

void ActionManager::removeAllActions() {
    for (Entry* e : entries_) {
        if (e->removed) continue;
        e->removed = true;
        if (e->started) e->action->stop();
    }
    if (!updating_) compact();
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    for (Entry* e : entries_)
        if (!e->removed && e->target == target && e->action->getTag() == tag) return e->action;
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    size_t n = 0;
    for (Entry* e : entries_)
        if (!e->removed && e->target == target) ++n;
    return n;
}

void ActionManager::pauseTarget(Node* target) {
    // Affects the entries present now; an action added later follows the paused argument of
    // addAction().
    for (Entry* e : entries_)
        if (e->target == target) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    for (Entry* e : entries_)
        if (e->target == target) e->paused = false;
}

void ActionManager::compact() {
    std::vector<Entry*> dead;
    // The stable partition keeps the surviving entries in the order they were added, which is also
    // their run order.
    auto keep = std::stable_partition(entries_.begin(), entries_.end(),
                                      [](const Entry* e) { return !e->removed; });
    dead.assign(keep, entries_.end());
    entries_.erase(keep, entries_.end());
    // Releasing can destroy nodes, whose destructors come back here.
    ++updating_;
    for (Entry* e : dead) {
        e->action->release();
        e->target->release();
        delete e;
    }
    --updating_;
    if (!updating_ &&
        std::any_of(entries_.begin(), entries_.end(), [](const Entry* e) { return e->removed; }))
        compact();
}

void ActionManager::update(float dt) {
    ++updating_;
    // Indexed, with the size read again each time, because callbacks may add entries and
    // reallocate the vector.
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry* e = entries_[i];
        if (e->removed || e->paused || e->frame >= frame_) continue;
        Action* action = e->action;
        Node* target = e->target;
        action->retain();
        target->retain();
        if (!e->started) {
            // Set before the call so that a removal from inside startWithTarget() also calls
            // stop().
            e->started = true;
            action->startWithTarget(target);
        }
        // The removed flag is read again after each callback, since the action may have been
        // removed during it and must not be stepped or stopped a second time.
        if (!e->removed) action->step(dt);
        if (!e->removed && action->isDone()) {
            e->removed = true;
            action->stop();
        }
        action->release();
        target->release();
    }
    --updating_;
    if (!updating_) compact();
}

}  // namespace lw
