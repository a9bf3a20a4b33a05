#pragma once
// Delivers touches, keys and custom events to listeners.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/EventListener.h"

namespace lw {

class Node;

/// Serves listeners in this order: negative fixed priorities (ascending), then scene-graph
/// listeners in reverse draw order (the node drawn last first; several on one node in the
/// order they were added), then positive fixed priorities (ascending). Scene-graph listeners
/// are served only while their node is running (in the running scene).
///
/// Touches: the one-by-one listeners are served first, each touch on its own; a claimed touch
/// of a swallowing listener goes no further. The all-at-once listeners then get the touches
/// that are left. Adding or removing listeners while dispatching is safe: a listener added
/// during a dispatch is served from the next one. The dispatcher retains its listeners.
class EventDispatcher {
public:
    EventDispatcher();
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    /// `priority` must not be 0.
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    /// Adds a custom listener with fixed priority 1 and returns it.
    EventListenerCustom* addCustomEventListener(const std::string& name,
                                                const std::function<void(EventCustom*)>& cb);

    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* node, bool recursive = false);
    void removeCustomEventListeners(const std::string& name);
    void removeAllEventListeners();
    /// The listeners currently registered for `node`.
    std::vector<EventListener*> getListenersForTarget(const Node* node) const;

    void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }

    void dispatchEvent(Event* event);
    void dispatchCustomEvent(const std::string& name, void* userData = nullptr);

    // ---- injection, for drivers ----
    /// One touch phase of finger `id` at a world point.
    void dispatchTouch(EventTouch::EventCode code, int id, const Vec2& worldPoint);
    struct TouchPoint {
        int id;
        Vec2 location;
    };
    /// One phase of several fingers at once.
    void dispatchTouches(EventTouch::EventCode code, const std::vector<TouchPoint>& points);
    void dispatchKey(EventKeyboard::KeyCode code, bool pressed);

private:
    std::vector<EventListener*> listeners_;
    std::map<int, Touch*> activeTouches_;
    uint64_t nextOrder_ = 0;
    int dispatching_ = 0;
    bool enabled_ = true;
    bool needsCompact_ = false;

    // The served order of the registered listeners of each type, kept until a listener is
    // added or removed, the running scene changes or the scene graph changes (the order of
    // scene-graph listeners follows the draw order, and only running nodes are served).
    static constexpr size_t kListenerTypes = 4;
    std::vector<EventListener*> order_[kListenerTypes];
    bool orderValid_ = false;
    uint64_t orderGraphVersion_ = 0;
    uint64_t listenerVersion_ = 0;
    uint64_t orderListenerVersion_ = 0;
    const Node* orderScene_ = nullptr;
    uint64_t drawStamp_ = 0;
    // Reused while the order is rebuilt.
    std::vector<EventListener*> negative_, positive_;
    std::vector<std::pair<size_t, EventListener*>> served_;

    // What one dispatch works with, one set per nesting depth (a handler may dispatch again),
    // so that a dispatch allocates nothing once these have grown.
    struct Scratch {
        std::vector<EventListener*> first, second;
        std::vector<Touch*> original, remaining, touches;
        EventTouch event;
    };
    std::deque<Scratch> scratch_;
    size_t depth_ = 0;
    Scratch& enterScratch();
    void leaveScratch() { --depth_; }

    void refreshOrder();
    void stampDrawOrder(Node* node, size_t& next);
    /// The cached order of `type` that is enabled now (and, for custom events, named `name`).
    void servedNow(EventListener::Type type, const std::string* name,
                   std::vector<EventListener*>& out) const;
    void dispatchTouchEvent(EventTouch* event);
    void dispatchTouchPoints(EventTouch::EventCode code, const TouchPoint* points, size_t count);
    void addListener(EventListener* l);
    void unregistered() {
        ++listenerVersion_;
        needsCompact_ = true;
    }
    void compact();
};

}  // namespace lw
