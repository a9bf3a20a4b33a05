/*
 * Turns touch points, keys and named events into calls on registered listeners. The injection
 * functions build an event and pass it to dispatchEvent(), which refreshes a cached serving order,
 * copies the enabled listeners into scratch lists and calls their handlers. Removal from
 * listeners_ first clears a flag, and compact() releases the entry once no dispatch is running.
 * Version counters for the listeners and the scene graph tell refreshOrder() when its cache is
 * stale. Touches are kept by finger id from began to ended or cancelled, so one Touch object
 * carries its history through the phases.
 */
#include "engine/core/EventDispatcher.h"

#include <algorithm>

#include "engine/core/Director.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"

namespace lw {

namespace {

bool containsId(const std::vector<int>& v, int id) {
    return std::find(v.begin(), v.end(), id) != v.end();
}

void eraseId(std::vector<int>& v, int id) {
    v.erase(std::remove(v.begin(), v.end(), id), v.end());
}

}  // namespace

EventDispatcher::EventDispatcher() = default;

EventDispatcher::~EventDispatcher() {
    std::vector<EventListener*> all;
    // The list is emptied before the releases, so a release that calls removeEventListener() finds
    // nothing to remove and returns.
    all.swap(listeners_);
    for (EventListener* l : all) {
        l->registered_ = false;
        l->node_ = nullptr;
        l->release();
    }
    for (auto& [id, t] : activeTouches_) t->release();
    activeTouches_.clear();
}

// Takes the dispatcher's reference and a growing order number that breaks ties in sorting. The
// version bump makes the next refreshOrder() rebuild; lists already being served are separate
// copies and do not change.
void EventDispatcher::addListener(EventListener* l) {
    l->retain();
    l->registered_ = true;
    l->order_ = nextOrder_++;
    listeners_.push_back(l);
    ++listenerVersion_;
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    // A listener that is already registered is ignored, so it has one node or one priority at a
    // time and must be removed before it can move.
    if (!listener || !node || listener->registered_) return;
    listener->node_ = node;
    listener->fixedPriority_ = 0;
    addListener(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
    // Zero is refused because it is the value that scene-graph listeners carry.
    if (!listener || priority == 0 || listener->registered_) return;
    listener->node_ = nullptr;
    listener->fixedPriority_ = priority;
    addListener(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(
    const std::string& name, const std::function<void(EventCustom*)>& cb) {
    EventListenerCustom* l = EventListenerCustom::create(name, cb);
    addEventListenerWithFixedPriority(l, 1);
    return l;
}

void EventDispatcher::compact() {
    if (!needsCompact_) return;
    needsCompact_ = false;
    // Keeps the registered listeners in their order and releases the others afterwards
    // (a release may come back here).
    size_t kept = 0;
    const size_t n = listeners_.size();
    for (size_t i = 0; i < n; ++i) {
        EventListener* l = listeners_[i];
        if (!l->registered_) continue;
        // Moves the unregistered one into the tail in exchange.
        std::swap(listeners_[kept], listeners_[i]);
        ++kept;
    }
    if (kept == n) return;
    std::vector<EventListener*> dead(listeners_.begin() + static_cast<std::ptrdiff_t>(kept),
                                     listeners_.end());
    listeners_.resize(kept);
    // Raised so that a removal made during these releases does not start a nested compact(). It
    // sets needsCompact_ again and is handled by the next call.
    ++dispatching_;
    for (EventListener* l : dead) l->release();
    --dispatching_;
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener || !listener->registered_) return;
    // registered_ does not tell which dispatcher holds the listener, so its presence in this list
    // is checked before the flags change.
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) return;
    listener->registered_ = false;
    listener->node_ = nullptr;
    // Drops the touches it had claimed, so that a listener added again while a finger is down does
    // not receive the rest of the old touch.
    if (auto* one = dynamic_cast<EventListenerTouchOneByOne*>(listener)) one->claimed_.clear();
    unregistered();
    if (!dispatching_) compact();
}

void EventDispatcher::removeEventListenersForTarget(Node* node, bool recursive) {
    if (!node) return;
    bool any = false;
    for (EventListener* l : listeners_) {
        if (l->registered_ && l->node_ == node) {
            l->registered_ = false;
            l->node_ = nullptr;
            any = true;
        }
    }
    if (any) unregistered();
    // Children are handled after the loop over listeners_ has finished, because the nested calls
    // may compact that list.
    if (recursive)
        for (Node* c : node->getChildren()) removeEventListenersForTarget(c, true);
    if (any && !dispatching_) compact();
}

void EventDispatcher::removeCustomEventListeners(const std::string& name) {
    for (EventListener* l : listeners_) {
        if (l->registered_ && l->type_ == EventListener::Type::CUSTOM &&
            static_cast<EventListenerCustom*>(l)->getEventName() == name) {
            l->registered_ = false;
            unregistered();
        }
    }
    if (!dispatching_) compact();
}

void EventDispatcher::removeAllEventListeners() {
    for (EventListener* l : listeners_) {
        l->registered_ = false;
        l->node_ = nullptr;
    }
    unregistered();
    if (!dispatching_) compact();
}

std::vector<EventListener*> EventDispatcher::getListenersForTarget(const Node* node) const {
    std::vector<EventListener*> out;
    for (EventListener* l : listeners_)
        if (l->registered_ && l->node_ == node) out.push_back(l);
    return out;
}

// Hands out the scratch set for the current nesting depth; leaveScratch() must follow on each way
// out. An injected touch uses two sets: dispatchTouchPoints() holds one and dispatchTouchEvent()
// takes the next. A deque is needed because adding a set at its end leaves references to the
// earlier ones valid, and outer dispatches still hold those.
EventDispatcher::Scratch& EventDispatcher::enterScratch() {
    if (depth_ == scratch_.size()) scratch_.emplace_back();
    return scratch_[depth_++];
}

// Numbers the subtree in draw order: children with negative z, then the node, then the other
// children. With children at z -1, 0 and 2 and next at 0, the first child gets 0, the node 1 and
// the remaining two 2 and 3. This relies on drawOrder() listing the negative ones first.
void EventDispatcher::stampDrawOrder(Node* node, size_t& next) {
    const std::vector<Node*>& kids = node->drawOrder();
    size_t i = 0;
    for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i) stampDrawOrder(kids[i], next);
    node->dispatchIndex_ = next++;
    node->dispatchStamp_ = drawStamp_;
    for (; i < kids.size(); ++i) stampDrawOrder(kids[i], next);
}

void EventDispatcher::refreshOrder() {
    // Peeks rather than creating a director. Without a director or a running scene, no scene-graph
    // listener is served.
    Director* d = Director::peekInstance();
    const Node* scene = d ? d->getRunningScene() : nullptr;
    const uint64_t graph = Node::graphVersion();
    // Whether a listener is enabled is not part of this test, since servedNow() checks it at each
    // dispatch. Toggling it therefore needs no rebuild.
    if (orderValid_ && graph == orderGraphVersion_ && listenerVersion_ == orderListenerVersion_ &&
        scene == orderScene_)
        return;
    orderValid_ = true;
    orderGraphVersion_ = graph;
    orderListenerVersion_ = listenerVersion_;
    orderScene_ = scene;

    // The draw order of the running scene's nodes: a node's index grows with the order in
    // which it is drawn (the node drawn last has the highest). Nodes elsewhere keep an old
    // stamp and so are not served.
    ++drawStamp_;
    // The walk over the scene is skipped when no registered listener is tied to a node, so
    // fixed-priority listeners alone do not pay for it.
    bool anyGraph = false;
    for (const EventListener* l : listeners_) anyGraph = anyGraph || (l->registered_ && l->node_);
    if (anyGraph && scene) {
        size_t next = 0;
        stampDrawOrder(const_cast<Node*>(scene), next);
    }

    for (size_t t = 0; t < kListenerTypes; ++t) {
        const auto type = static_cast<EventListener::Type>(t);
        negative_.clear();
        positive_.clear();
        served_.clear();
        for (EventListener* l : listeners_) {
            if (!l->registered_ || l->type_ != type) continue;
            if (l->node_) {
                // A stamp from an earlier build means the node was not reached in this walk. If
                // drawStamp_ is now 8, a node still carrying 7 has left the scene and its index is
                // meaningless.
                if (l->node_->dispatchStamp_ == drawStamp_ && l->node_->isRunning())
                    served_.emplace_back(l->node_->dispatchIndex_, l);
            } else if (l->fixedPriority_ < 0) {
                negative_.push_back(l);
            } else {
                positive_.push_back(l);
            }
        }
        // Every key is unique (the order of addition breaks ties), so a plain sort is stable.
        auto byPriority = [](const EventListener* a, const EventListener* b) {
            if (a->fixedPriority_ != b->fixedPriority_)
                return a->fixedPriority_ < b->fixedPriority_;
            return a->order_ < b->order_;
        };
        std::sort(negative_.begin(), negative_.end(), byPriority);
        std::sort(positive_.begin(), positive_.end(), byPriority);
        // A higher index was drawn later and so lies on top: a listener on node 5 comes before one
        // on node 2. Two listeners on the same node share an index and go by order of addition.
        std::sort(served_.begin(), served_.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first > b.first;
            return a.second->order_ < b.second->order_;
        });
        std::vector<EventListener*>& out = order_[t];
        out.clear();
        out.insert(out.end(), negative_.begin(), negative_.end());
        for (auto& entry : served_) out.push_back(entry.second);
        out.insert(out.end(), positive_.begin(), positive_.end());
    }
}

// Copies the matching listeners instead of handing out order_ itself, because a handler may
// dispatch again and that nested dispatch may rebuild order_ while the outer loop is still
// running.
void EventDispatcher::servedNow(EventListener::Type type, const std::string* name,
                                std::vector<EventListener*>& out) const {
    out.clear();
    for (EventListener* l : order_[static_cast<size_t>(type)]) {
        if (!l->registered_ || !l->enabled_) continue;
        if (name && static_cast<EventListenerCustom*>(l)->getEventName() != *name) continue;
        out.push_back(l);
    }
}

void EventDispatcher::dispatchEvent(Event* event) {
    if (!event || !enabled_) return;
    if (event->getType() == Event::Type::TOUCH) {
        dispatchTouchEvent(static_cast<EventTouch*>(event));
        return;
    }
    refreshOrder();
    Scratch& scratch = enterScratch();
    std::vector<EventListener*>& list = scratch.first;
    if (event->getType() == Event::Type::KEYBOARD) {
        servedNow(EventListener::Type::KEYBOARD, nullptr, list);
    } else {
        const std::string& name = static_cast<EventCustom*>(event)->getEventName();
        servedNow(EventListener::Type::CUSTOM, &name, list);
    }
    // While this count is above zero, removals leave their entries in listeners_, so loops over
    // that list further up the call stack stay valid.
    ++dispatching_;
    for (EventListener* l : list) l->retain();
    for (EventListener* l : list) {
        // Checked again because an earlier handler in this loop may have removed or disabled this
        // listener.
        if (!l->registered_ || !l->enabled_) continue;
        event->setCurrentTarget(l->node_);
        if (event->getType() == Event::Type::KEYBOARD) {
            auto* kl = static_cast<EventListenerKeyboard*>(l);
            auto* ke = static_cast<EventKeyboard*>(event);
            auto& fn = ke->isPressed() ? kl->onKeyPressed : kl->onKeyReleased;
            if (fn) {
                // Calls a copy, since the handler may replace or clear its own callback, and a
                // std::function must not be destroyed while it runs.
                auto f = fn;
                f(ke->getKeyCode(), event);
            }
        } else {
            auto* cl = static_cast<EventListenerCustom*>(l);
            if (cl->onEvent) {
                auto f = cl->onEvent;
                f(static_cast<EventCustom*>(event));
            }
        }
        if (event->isStopped()) break;
    }
    event->setCurrentTarget(nullptr);
    for (EventListener* l : list) l->release();
    --dispatching_;
    leaveScratch();
    // Only the outermost dispatch gets here with a count of zero and releases what was removed on
    // the way.
    if (!dispatching_) compact();
}

void EventDispatcher::dispatchTouchEvent(EventTouch* event) {
    refreshOrder();
    Scratch& scratch = enterScratch();
    std::vector<EventListener*>& single = scratch.first;
    std::vector<EventListener*>& all = scratch.second;
    servedNow(EventListener::Type::TOUCH_ONE_BY_ONE, nullptr, single);
    servedNow(EventListener::Type::TOUCH_ALL_AT_ONCE, nullptr, all);
    if (single.empty() && all.empty()) {
        leaveScratch();
        return;
    }
    ++dispatching_;
    for (EventListener* l : single) l->retain();
    for (EventListener* l : all) l->retain();

    std::vector<Touch*>& original = scratch.original;
    // Copied because the event's own list is replaced for the all-at-once listeners and put back
    // afterwards. remaining starts out equal and loses each swallowed touch.
    original = event->getTouches();
    std::vector<Touch*>& remaining = scratch.remaining;
    remaining = original;
    const EventTouch::EventCode code = event->getEventCode();
    // A new touch with an id ends any earlier claim on that id, also by listeners that were
    // not served when the earlier touch ended (their scene was off screen).
    auto forgetClaims = [this, &original] {
        for (EventListener* base : listeners_) {
            if (base->type_ != EventListener::Type::TOUCH_ONE_BY_ONE) continue;
            auto* l = static_cast<EventListenerTouchOneByOne*>(base);
            for (Touch* t : original) eraseId(l->claimed_, t->getID());
        }
    };
    if (code == EventTouch::EventCode::BEGAN) forgetClaims();

    for (Touch* touch : original) {
        const int id = touch->getID();
        bool swallowed = false;
        for (EventListener* base : single) {
            if (!base->registered_ || !base->enabled_) continue;
            auto* l = static_cast<EventListenerTouchOneByOne*>(base);
            bool claimed = false;
            event->setCurrentTarget(l->node_);
            if (code == EventTouch::EventCode::BEGAN) {
                if (l->onTouchBegan) {
                    auto f = l->onTouchBegan;
                    claimed = f(touch, event);
                    // A listener that removed itself in its began handler gets no claim recorded,
                    // but its true result still counts for swallowing below.
                    if (claimed && l->registered_ && !containsId(l->claimed_, id))
                        l->claimed_.push_back(id);
                }
            } else if (containsId(l->claimed_, id)) {
                claimed = true;
                std::function<void(Touch*, Event*)> f;
                if (code == EventTouch::EventCode::MOVED) {
                    f = l->onTouchMoved;
                } else {
                    // The claim ends before the handler runs, so a handler that dispatches again
                    // finds this finger already finished.
                    eraseId(l->claimed_, id);
                    f = code == EventTouch::EventCode::ENDED ? l->onTouchEnded
                                                             : l->onTouchCancelled;
                }
                if (f) f(touch, event);
            }
            // Applies to later phases as well: a swallowing listener that claimed the began also
            // keeps the moves and the end from the listeners behind it.
            if (claimed && l->swallow_) {
                swallowed = true;
                break;
            }
            if (event->isStopped()) break;
        }
        // If fingers 1 and 2 go down together and a swallowing listener claims 1, remaining
        // becomes {2}, and the all-at-once listeners see finger 2 alone.
        if (swallowed)
            remaining.erase(std::remove(remaining.begin(), remaining.end(), touch),
                            remaining.end());
        // A stop ends the whole event, not just this touch: later touches are not offered, and the
        // all-at-once stage is skipped too.
        if (event->isStopped()) break;
    }

    if (!remaining.empty() && !event->isStopped()) {
        // Keeps event->getTouches() in agreement with the list passed to the handlers.
        event->setTouches(remaining);
        for (EventListener* base : all) {
            if (!base->registered_ || !base->enabled_) continue;
            auto* l = static_cast<EventListenerTouchAllAtOnce*>(base);
            event->setCurrentTarget(l->node_);
            std::function<void(const std::vector<Touch*>&, Event*)> f;
            switch (code) {
                case EventTouch::EventCode::BEGAN:
                    f = l->onTouchesBegan;
                    break;
                case EventTouch::EventCode::MOVED:
                    f = l->onTouchesMoved;
                    break;
                case EventTouch::EventCode::ENDED:
                    f = l->onTouchesEnded;
                    break;
                case EventTouch::EventCode::CANCELLED:
                    f = l->onTouchesCancelled;
                    break;
            }
            if (f) f(remaining, event);
            if (event->isStopped()) break;
        }
        event->setTouches(original);
    }
    event->setCurrentTarget(nullptr);
    // Clears claims the loop above could not, such as those of a listener that was disabled
    // between began and ended and so was not served.
    if (code == EventTouch::EventCode::ENDED || code == EventTouch::EventCode::CANCELLED)
        forgetClaims();
    for (EventListener* l : single) l->release();
    for (EventListener* l : all) l->release();
    --dispatching_;
    leaveScratch();
    if (!dispatching_) compact();
}

// Maps finger ids to Touch objects and sends one phase for them. Began creates the object, later
// phases look it up, and ended or cancelled drops it. The map owns one reference to each active
// touch.
void EventDispatcher::dispatchTouchPoints(EventTouch::EventCode code, const TouchPoint* points,
                                          size_t count) {
    Scratch& scratch = enterScratch();
    std::vector<Touch*>& touches = scratch.touches;
    touches.clear();
    for (size_t i = 0; i < count; ++i) {
        const TouchPoint& p = points[i];
        auto it = activeTouches_.find(p.id);
        Touch* t = nullptr;
        if (code == EventTouch::EventCode::BEGAN) {
            // A second began for a finger that is already down replaces its Touch, so the start
            // location belongs to the new press.
            if (it != activeTouches_.end()) {
                it->second->release();
                activeTouches_.erase(it);
            }
            t = new Touch();
            activeTouches_[p.id] = t;
        } else {
            if (it == activeTouches_.end()) continue;  // no touch of that id is down
            t = it->second;
        }
        t->setTouchInfo(p.id, p.location);
        touches.push_back(t);
    }
    if (touches.empty()) {
        leaveScratch();
        return;
    }
    // Held for the whole dispatch: a handler may inject a began with the same id, which makes the
    // map release the old Touch while it is still in use here.
    for (Touch* t : touches) t->retain();
    EventTouch& event = scratch.event;
    // The event is reused, so a stop left over from an earlier phase would cut this one short.
    event.restart();
    event.setEventCode(code);
    event.setTouches(touches);
    // While the dispatcher is disabled this returns without calling a listener, yet the
    // bookkeeping around it still runs, so activeTouches_ keeps following the fingers.
    dispatchEvent(&event);
    if (code == EventTouch::EventCode::ENDED || code == EventTouch::EventCode::CANCELLED) {
        for (Touch* t : touches) {
            auto it = activeTouches_.find(t->getID());
            // The map may by now hold a newer Touch under this id, put there by a nested began.
            // That one stays; just the Touch that ended is removed.
            if (it != activeTouches_.end() && it->second == t) {
                activeTouches_.erase(it);
                t->release();
            }
        }
    }
    for (Touch* t : touches) t->release();
    // The event stores plain pointers without references, so they are cleared before it goes back
    // for reuse.
    event.setTouches({});
    leaveScratch();
}

void EventDispatcher::dispatchTouches(EventTouch::EventCode code,
                                      const std::vector<TouchPoint>& points) {
    dispatchTouchPoints(code, points.data(), points.size());
}

void EventDispatcher::dispatchTouch(EventTouch::EventCode code, int id, const Vec2& worldPoint) {
    const TouchPoint point{id, worldPoint};
    dispatchTouchPoints(code, &point, 1);
}

void EventDispatcher::dispatchKey(EventKeyboard::KeyCode code, bool pressed) {
    // The event lives on the stack for the length of the dispatch, so a handler must not keep the
    // pointer.
    EventKeyboard event(code, pressed);
    dispatchEvent(&event);
}

// Reaches the custom listeners whose name equals this one exactly, before returning. userData is
// passed on untouched, and the dispatcher does not free it.
void EventDispatcher::dispatchCustomEvent(const std::string& name, void* userData) {
    EventCustom event(name, userData);
    dispatchEvent(&event);
}

}  // namespace lw
