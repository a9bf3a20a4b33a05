#pragma once
// What the nodes that take touches themselves (menus, scroll and page views) share: hit tests
// in world coordinates, the visibility of a node's whole chain, the drag start distance and
// the one-by-one listener each of them owns.
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/GLView.h"
#include "engine/core/Node.h"

namespace lw {

/// True when the node's world transform can be inverted, i.e. the node is not squashed to
/// nothing (scale 0 on some axis of it or of a parent). Such a node covers no point.
inline bool hasArea(const Node* node) {
    return node->getNodeToWorldTransform().isInvertible();
}

/// True when the world point falls inside the node's box (0, 0)-(w, h), edges included,
/// under its whole world transform.
inline bool hitsBox(const Node* node, const Vec2& worldPoint, const Size& box) {
    if (!hasArea(node)) return false;
    Vec2 p = node->convertToNodeSpace(worldPoint);
    return p.x >= 0 && p.y >= 0 && p.x <= box.width && p.y <= box.height;
}

/// True when the node and every ancestor are visible.
inline bool visibleChain(const Node* node) {
    for (const Node* n = node; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

/// The distance a finger must travel before a drag starts: 7/160 inch at the director's DPI,
/// in world points (the view's frame pixels per point divide it).
inline float dragStartDistance() {
    Director* d = Director::getInstance();
    float pixels = 7.0f / 160.0f * d->getDPI();
    float scale = 1.f;
    if (GLView* v = d->getOpenGLView()) scale = v->getScaleX();
    if (!(scale > 0)) scale = 1.f;
    return pixels / scale;
}

/// A retained one-by-one listener that hands every phase to the owner's onTouch* members.
template <typename Owner>
EventListenerTouchOneByOne* makeOwnTouchListener(Owner* owner, bool swallow) {
    auto* l = EventListenerTouchOneByOne::create();
    l->retain();
    l->setSwallowTouches(swallow);
    l->onTouchBegan = [owner](Touch* t, Event* e) { return owner->onTouchBegan(t, e); };
    l->onTouchMoved = [owner](Touch* t, Event* e) { owner->onTouchMoved(t, e); };
    l->onTouchEnded = [owner](Touch* t, Event* e) { owner->onTouchEnded(t, e); };
    l->onTouchCancelled = [owner](Touch* t, Event* e) { owner->onTouchCancelled(t, e); };
    return l;
}

/// Registers the owner's listener with its scene-graph priority unless it already is.
inline void registerOwnTouchListener(EventListenerTouchOneByOne* listener, Node* owner) {
    if (listener && !listener->isRegistered())
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
            listener, owner);
}

/// Unregisters and drops the owner's listener (for its destructor).
inline void dropOwnTouchListener(EventListenerTouchOneByOne*& listener) {
    if (!listener) return;
    if (listener->isRegistered())
        if (Director* d = Director::peekInstance())
            d->getEventDispatcher()->removeEventListener(listener);
    listener->release();
    listener = nullptr;
}

}  // namespace lw
