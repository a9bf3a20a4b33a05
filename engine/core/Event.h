#pragma once
// Touches and the events the dispatcher delivers.

#include <string>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"

namespace lw {

class Node;

/// One finger: its id and its location in world (design) coordinates.
class Touch : public Ref {
public:
    Touch() = default;
    int getID() const { return id_; }
    Vec2 getLocation() const { return location_; }
    Vec2 getPreviousLocation() const { return previous_; }
    Vec2 getStartLocation() const { return start_; }
    Vec2 getDelta() const { return location_ - previous_; }
    /// Sets id and location; the first call also sets the start and previous location.
    void setTouchInfo(int id, const Vec2& location);

private:
    int id_ = 0;
    Vec2 location_, previous_, start_;
    bool started_ = false;
};

/// Base of the events.
class Event {
public:
    enum class Type { TOUCH, KEYBOARD, CUSTOM };
    explicit Event(Type type) : type_(type) {}
    virtual ~Event() = default;
    Type getType() const { return type_; }
    /// Serves no further listener.
    void stopPropagation() { stopped_ = true; }
    bool isStopped() const { return stopped_; }
    /// The node of the scene-graph listener being served (null for fixed priority).
    Node* getCurrentTarget() const { return currentTarget_; }
    void setCurrentTarget(Node* n) { currentTarget_ = n; }
    /// Makes a reused event new again: not stopped, no current target.
    void restart() {
        stopped_ = false;
        currentTarget_ = nullptr;
    }

private:
    Type type_;
    bool stopped_ = false;
    Node* currentTarget_ = nullptr;
};

/// A touch phase with the touches that took part in it.
class EventTouch : public Event {
public:
    enum class EventCode { BEGAN, MOVED, ENDED, CANCELLED };
    EventTouch() : Event(Type::TOUCH) {}
    EventCode getEventCode() const { return code_; }
    void setEventCode(EventCode c) { code_ = c; }
    const std::vector<Touch*>& getTouches() const { return touches_; }
    /// Copies into the event's own list (its room is kept for the next touches).
    void setTouches(const std::vector<Touch*>& t) { touches_.assign(t.begin(), t.end()); }

private:
    EventCode code_ = EventCode::BEGAN;
    std::vector<Touch*> touches_;
};

/// A key press or release.
class EventKeyboard : public Event {
public:
    /// Our key numbering. The back key (Escape on a desktop) is 6.
    enum class KeyCode : int {
        KEY_NONE = 0,
        KEY_PAUSE = 1,
        KEY_SCROLL_LOCK = 2,
        KEY_PRINT = 3,
        KEY_SYSREQ = 4,
        KEY_BREAK = 5,
        KEY_BACK = 6,
        KEY_ESCAPE = 6,
        KEY_BACKSPACE = 7,
        KEY_TAB = 8,
        KEY_ENTER = 9,
        KEY_SPACE = 10,
        KEY_MENU = 11,
        KEY_LEFT_ARROW = 12,
        KEY_RIGHT_ARROW = 13,
        KEY_UP_ARROW = 14,
        KEY_DOWN_ARROW = 15,
        KEY_0 = 20,
        KEY_9 = 29,
        KEY_A = 30,
        KEY_Z = 55,
    };
    EventKeyboard(KeyCode code, bool pressed)
        : Event(Type::KEYBOARD), code_(code), pressed_(pressed) {}
    KeyCode getKeyCode() const { return code_; }
    bool isPressed() const { return pressed_; }

private:
    KeyCode code_;
    bool pressed_;
};

/// A named event with an optional user pointer.
class EventCustom : public Event {
public:
    explicit EventCustom(const std::string& name, void* userData = nullptr)
        : Event(Type::CUSTOM), name_(name), userData_(userData) {}
    const std::string& getEventName() const { return name_; }
    void* getUserData() const { return userData_; }
    void setUserData(void* d) { userData_ = d; }

private:
    std::string name_;
    void* userData_;
};

/// Raised by Director::raiseComeToBackground() when the app leaves the foreground.
inline constexpr const char* EVENT_COME_TO_BACKGROUND = "event_come_to_background";
/// Raised by Director::raiseComeToForeground() when the app returns.
inline constexpr const char* EVENT_COME_TO_FOREGROUND = "event_come_to_foreground";

}  // namespace lw
