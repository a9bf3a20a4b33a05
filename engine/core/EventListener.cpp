/*
 * Creates and copies event listeners, and keeps the first, previous and current position of a
 * touch. The factories hand back autoreleased objects, so a caller that holds one outside a
 * retaining owner must retain it.
 */
#include "engine/core/EventListener.h"

namespace lw {

void Touch::setTouchInfo(int id, const Vec2& location) {
    id_ = id;
    if (!started_) {
        started_ = true;
        // The first report fills all three points alike, so a new touch shows no movement. After
        // (10,10) and then (15,10), start and previous are (10,10) and the location is (15,10).
        start_ = previous_ = location;
    } else {
        previous_ = location_;
    }
    location_ = location;
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    return autoreleased(new EventListenerTouchOneByOne());
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::create() {
    return autoreleased(new EventListenerTouchAllAtOnce());
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    return autoreleased(new EventListenerKeyboard());
}

EventListenerCustom* EventListenerCustom::create(const std::string& eventName,
                                                 const std::function<void(EventCustom*)>& cb) {
    auto* l = new EventListenerCustom();
    l->name_ = eventName;
    l->onEvent = cb;
    return autoreleased(l);
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::clone() const {
    EventListenerTouchOneByOne* l = create();
    // Only the enabled flag, swallow flag and handlers are carried over. Registration state, node,
    // priority and claimed touches keep their fresh defaults, so the copy never acts on touches
    // claimed by the original.
    l->setEnabled(isEnabled());
    l->swallow_ = swallow_;
    l->onTouchBegan = onTouchBegan;
    l->onTouchMoved = onTouchMoved;
    l->onTouchEnded = onTouchEnded;
    l->onTouchCancelled = onTouchCancelled;
    return l;
}

EventListenerTouchAllAtOnce* EventListenerTouchAllAtOnce::clone() const {
    EventListenerTouchAllAtOnce* l = create();
    l->setEnabled(isEnabled());
    l->onTouchesBegan = onTouchesBegan;
    l->onTouchesMoved = onTouchesMoved;
    l->onTouchesEnded = onTouchesEnded;
    l->onTouchesCancelled = onTouchesCancelled;
    return l;
}

EventListenerKeyboard* EventListenerKeyboard::clone() const {
    EventListenerKeyboard* l = create();
    l->setEnabled(isEnabled());
    l->onKeyPressed = onKeyPressed;
    l->onKeyReleased = onKeyReleased;
    return l;
}

EventListenerCustom* EventListenerCustom::clone() const {
    // The name goes through create(), as the class offers no setter for it.
    EventListenerCustom* l = create(name_, onEvent);
    l->setEnabled(isEnabled());
    return l;
}

}  // namespace lw
