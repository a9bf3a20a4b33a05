#include "engine/core/EventListener.h"

namespace lw {

void Touch::setTouchInfo(int id, const Vec2& location) {
    id_ = id;
    if (!started_) {
        started_ = true;
        start_ = previous_ = location;
    } else {
        previous_ = location_;
    }
    location_ = location;
}

namespace {
template <typename T>
T* autoreleased(T* t) {
    t->autorelease();
    return t;
}
}  // namespace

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

}  // namespace lw
