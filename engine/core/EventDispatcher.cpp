#include "engine/core/EventDispatcher.h"

#include <algorithm>
#include <unordered_map>

#include "engine/core/Director.h"
#include "engine/core/Node.h"
#include "engine/core/Scene.h"

namespace lw {

namespace {

// Draw order of every node of the running scene: a node's index grows with the order in
// which it is drawn (the node drawn last has the highest).
void indexDrawOrder(Node* node, std::unordered_map<const Node*, size_t>& out) {
    std::vector<Node*> kids = node->sortedChildren();
    size_t i = 0;
    for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i) indexDrawOrder(kids[i], out);
    const size_t idx = out.size();
    out[node] = idx;
    for (; i < kids.size(); ++i) indexDrawOrder(kids[i], out);
}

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
    all.swap(listeners_);
    for (EventListener* l : all) {
        l->registered_ = false;
        l->node_ = nullptr;
        l->release();
    }
    for (auto& [id, t] : activeTouches_) t->release();
    activeTouches_.clear();
}

void EventDispatcher::addListener(EventListener* l) {
    l->retain();
    l->registered_ = true;
    l->order_ = nextOrder_++;
    listeners_.push_back(l);
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!listener || !node || listener->registered_) return;
    listener->node_ = node;
    listener->fixedPriority_ = 0;
    addListener(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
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
    std::vector<EventListener*> dead;
    auto keep = std::stable_partition(listeners_.begin(), listeners_.end(),
                                      [](const EventListener* l) { return l->registered_; });
    dead.assign(keep, listeners_.end());
    listeners_.erase(keep, listeners_.end());
    ++dispatching_;  // releases may come back here
    for (EventListener* l : dead) l->release();
    --dispatching_;
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener || !listener->registered_) return;
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) return;
    listener->registered_ = false;
    listener->node_ = nullptr;
    if (auto* one = dynamic_cast<EventListenerTouchOneByOne*>(listener)) one->claimed_.clear();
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
    if (recursive)
        for (Node* c : node->getChildren()) removeEventListenersForTarget(c, true);
    if (any && !dispatching_) compact();
}

void EventDispatcher::removeCustomEventListeners(const std::string& name) {
    for (EventListener* l : listeners_) {
        if (l->registered_ && l->type_ == EventListener::Type::CUSTOM &&
            static_cast<EventListenerCustom*>(l)->getEventName() == name)
            l->registered_ = false;
    }
    if (!dispatching_) compact();
}

void EventDispatcher::removeAllEventListeners() {
    for (EventListener* l : listeners_) {
        l->registered_ = false;
        l->node_ = nullptr;
    }
    if (!dispatching_) compact();
}

std::vector<EventListener*> EventDispatcher::getListenersForTarget(const Node* node) const {
    std::vector<EventListener*> out;
    for (EventListener* l : listeners_)
        if (l->registered_ && l->node_ == node) out.push_back(l);
    return out;
}

void EventDispatcher::buildDrawIndex(DrawIndex& out) const {
    out.clear();
    bool anyGraph = false;
    for (const EventListener* l : listeners_) anyGraph = anyGraph || (l->registered_ && l->node_);
    if (!anyGraph) return;
    Director* d = Director::peekInstance();
    if (Scene* scene = d ? d->getRunningScene() : nullptr) indexDrawOrder(scene, out);
}

std::vector<EventListener*> EventDispatcher::ordered(EventListener::Type type,
                                                     const std::string* name,
                                                     const DrawIndex& drawIndex) const {
    std::vector<EventListener*> negative, positive;
    std::vector<std::pair<size_t, EventListener*>> served;
    for (EventListener* l : listeners_) {
        if (!l->registered_ || !l->enabled_ || l->type_ != type) continue;
        if (name && static_cast<EventListenerCustom*>(l)->getEventName() != *name) continue;
        if (l->node_) {
            auto it = drawIndex.find(l->node_);
            if (it != drawIndex.end() && l->node_->isRunning()) served.emplace_back(it->second, l);
        } else if (l->fixedPriority_ < 0) {
            negative.push_back(l);
        } else {
            positive.push_back(l);
        }
    }
    auto byPriority = [](const EventListener* a, const EventListener* b) {
        if (a->fixedPriority_ != b->fixedPriority_) return a->fixedPriority_ < b->fixedPriority_;
        return a->order_ < b->order_;
    };
    std::stable_sort(negative.begin(), negative.end(), byPriority);
    std::stable_sort(positive.begin(), positive.end(), byPriority);
    std::stable_sort(served.begin(), served.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return a.second->order_ < b.second->order_;
    });
    std::vector<EventListener*> out;
    out.reserve(negative.size() + served.size() + positive.size());
    out.insert(out.end(), negative.begin(), negative.end());
    for (auto& [idx, l] : served) out.push_back(l);
    out.insert(out.end(), positive.begin(), positive.end());
    return out;
}

void EventDispatcher::dispatchEvent(Event* event) {
    if (!event || !enabled_) return;
    if (event->getType() == Event::Type::TOUCH) {
        dispatchTouchEvent(static_cast<EventTouch*>(event));
        return;
    }
    DrawIndex drawIndex;
    buildDrawIndex(drawIndex);
    std::vector<EventListener*> list;
    if (event->getType() == Event::Type::KEYBOARD) {
        list = ordered(EventListener::Type::KEYBOARD, nullptr, drawIndex);
    } else {
        const std::string& name = static_cast<EventCustom*>(event)->getEventName();
        list = ordered(EventListener::Type::CUSTOM, &name, drawIndex);
    }
    ++dispatching_;
    for (EventListener* l : list) l->retain();
    for (EventListener* l : list) {
        if (!l->registered_ || !l->enabled_) continue;
        event->setCurrentTarget(l->node_);
        if (event->getType() == Event::Type::KEYBOARD) {
            auto* kl = static_cast<EventListenerKeyboard*>(l);
            auto* ke = static_cast<EventKeyboard*>(event);
            auto& fn = ke->isPressed() ? kl->onKeyPressed : kl->onKeyReleased;
            if (fn) {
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
    if (!dispatching_) compact();
}

void EventDispatcher::dispatchTouchEvent(EventTouch* event) {
    DrawIndex drawIndex;
    buildDrawIndex(drawIndex);
    std::vector<EventListener*> single =
        ordered(EventListener::Type::TOUCH_ONE_BY_ONE, nullptr, drawIndex);
    std::vector<EventListener*> all =
        ordered(EventListener::Type::TOUCH_ALL_AT_ONCE, nullptr, drawIndex);
    if (single.empty() && all.empty()) return;
    ++dispatching_;
    for (EventListener* l : single) l->retain();
    for (EventListener* l : all) l->retain();

    const std::vector<Touch*> original = event->getTouches();
    std::vector<Touch*> remaining = original;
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
                    if (claimed && l->registered_ && !containsId(l->claimed_, id))
                        l->claimed_.push_back(id);
                }
            } else if (containsId(l->claimed_, id)) {
                claimed = true;
                std::function<void(Touch*, Event*)> f;
                if (code == EventTouch::EventCode::MOVED) {
                    f = l->onTouchMoved;
                } else {
                    eraseId(l->claimed_, id);
                    f = code == EventTouch::EventCode::ENDED ? l->onTouchEnded
                                                             : l->onTouchCancelled;
                }
                if (f) f(touch, event);
            }
            if (claimed && l->swallow_) {
                swallowed = true;
                break;
            }
            if (event->isStopped()) break;
        }
        if (swallowed)
            remaining.erase(std::remove(remaining.begin(), remaining.end(), touch),
                            remaining.end());
        if (event->isStopped()) break;
    }

    if (!remaining.empty() && !event->isStopped()) {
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
    if (code == EventTouch::EventCode::ENDED || code == EventTouch::EventCode::CANCELLED)
        forgetClaims();
    for (EventListener* l : single) l->release();
    for (EventListener* l : all) l->release();
    --dispatching_;
    if (!dispatching_) compact();
}

void EventDispatcher::dispatchTouches(EventTouch::EventCode code,
                                      const std::vector<TouchPoint>& points) {
    std::vector<Touch*> touches;
    for (const TouchPoint& p : points) {
        auto it = activeTouches_.find(p.id);
        Touch* t = nullptr;
        if (code == EventTouch::EventCode::BEGAN) {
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
    if (touches.empty()) return;
    for (Touch* t : touches) t->retain();
    EventTouch event;
    event.setEventCode(code);
    event.setTouches(touches);
    dispatchEvent(&event);
    if (code == EventTouch::EventCode::ENDED || code == EventTouch::EventCode::CANCELLED) {
        for (Touch* t : touches) {
            auto it = activeTouches_.find(t->getID());
            if (it != activeTouches_.end() && it->second == t) {
                activeTouches_.erase(it);
                t->release();
            }
        }
    }
    for (Touch* t : touches) t->release();
}

void EventDispatcher::dispatchTouch(EventTouch::EventCode code, int id, const Vec2& worldPoint) {
    dispatchTouches(code, {TouchPoint{id, worldPoint}});
}

void EventDispatcher::dispatchKey(EventKeyboard::KeyCode code, bool pressed) {
    EventKeyboard event(code, pressed);
    dispatchEvent(&event);
}

void EventDispatcher::dispatchCustomEvent(const std::string& name, void* userData) {
    EventCustom event(name, userData);
    dispatchEvent(&event);
}

}  // namespace lw
