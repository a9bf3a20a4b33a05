#pragma once

#include <vector>

#include "engine/core/Macros.h"
#include "engine/core/Node.h"

namespace lw {

class Touch;
class Event;

/// A full-window node (anchor (0,0), the window's size) with virtual touch handlers.
///
/// setTouchEnabled() only records the switch: it registers no listener. Subclasses add
/// their own listeners and may bind them to these virtual handlers.
class Layer : public Node {
public:
    LW_CREATE_FUNC(Layer)
    bool init() override;

    virtual void setTouchEnabled(bool enabled) { touchEnabled_ = enabled; }
    bool isTouchEnabled() const { return touchEnabled_; }

    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);

    virtual void onTouchesBegan(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesMoved(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesEnded(const std::vector<Touch*>& touches, Event* event);
    virtual void onTouchesCancelled(const std::vector<Touch*>& touches, Event* event);

protected:
    Layer();

private:
    bool touchEnabled_ = false;
};

}  // namespace lw
