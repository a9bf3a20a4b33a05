/*
 * Implements the scene tree: ownership of children, draw order, transforms, enter and exit hooks,
 * and recursive drawing. Each parent keeps two lists of the same children, one in order of
 * insertion that stands for ownership and one sorted by z for drawing, and both must change
 * together. Entering and leaving the running tree resumes and pauses a node's callbacks and
 * actions. Those live in managers reached through the Director, and calls to them are skipped
 * while there is no Director.
 */
#include "engine/core/Node.h"

#include <algorithm>

#include "engine/core/Action.h"
#include "engine/core/ActionManager.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scheduler.h"

namespace lw {

namespace {
uint64_t g_nextArrival = 0;
// Moves on when children, their order or a running flag change. Position, opacity and visibility
// do not touch it.
uint64_t g_graphVersion = 1;
// One counter serves all nodes, so a fresh tag differs from those given out before, on this node
// or another.
uint64_t g_nextContentTag = 0;
// Not owned: whoever sets it must clear or replace it before the watcher is destroyed.
DrawWatcher* g_drawWatcher = nullptr;

void graphChanged() {
    ++g_graphVersion;
}

// Where a child with (z, the newest arrival) goes in a draw-ordered list: after every child
// whose z is not greater.
std::vector<Node*>::iterator drawSlot(std::vector<Node*>& sorted, int z) {
    // The binary search relies on the list being sorted already. With z values -1, 0, 0, 2, a new
    // child of z 0 goes just before the 2.
    return std::upper_bound(sorted.begin(), sorted.end(), z,
                            [](int zz, const Node* n) { return zz < n->getLocalZOrder(); });
}

Scheduler* scheduler() {
    Director* d = Director::peekInstance();
    return d ? d->getScheduler() : nullptr;
}
ActionManager* actions() {
    Director* d = Director::peekInstance();
    return d ? d->getActionManager() : nullptr;
}
EventDispatcher* dispatcher() {
    Director* d = Director::peekInstance();
    return d ? d->getEventDispatcher() : nullptr;
}
}  // namespace

Node::Node() : contentTag_(++g_nextContentTag) {}

void Node::markContentChanged() {
    contentTag_ = ++g_nextContentTag;
}

void Node::setDrawWatcher(DrawWatcher* watcher) {
    g_drawWatcher = watcher;
}

uint64_t Node::graphVersion() {
    return g_graphVersion;
}

Node* Node::create() {
    Node* n = new Node();
    if (!n->init()) {
        delete n;
        return nullptr;
    }
    n->autorelease();
    return n;
}

Node::~Node() {
    std::vector<Node*> kids;
    // The lists are emptied before any child is released, so code run by a release does not find
    // half-destroyed links here.
    kids.swap(children_);
    sorted_.clear();
    if (!kids.empty()) graphChanged();
    for (Node* c : kids) {
        // A child retained elsewhere outlives this node and must not keep a pointer to it.
        c->parent_ = nullptr;
        c->release();
    }
    // The managers key their entries by this address, and the update callback captures it, so the
    // entries must go before the memory does.
    if (EventDispatcher* ed = dispatcher()) ed->removeEventListenersForTarget(this);
    if (Scheduler* s = scheduler()) s->unscheduleAllForTarget(this);
    if (ActionManager* am = actions()) am->removeAllActionsFromTarget(this);
}

// ---------------------------------------------------------------- tree

void Node::addChild(Node* child) {
    if (child) insertChild(child, child->localZOrder_, child->tag_);
}
void Node::addChild(Node* child, int localZOrder) {
    if (child) insertChild(child, localZOrder, child->tag_);
}
void Node::addChild(Node* child, int localZOrder, int tag) {
    if (child) insertChild(child, localZOrder, tag);
}

void Node::insertChild(Node* child, int z, int tag) {
    // A child that already has a parent is silently refused; detach it first to move it. Only the
    // node itself is checked for, so callers must not add an ancestor.
    if (child == this || child->parent_ != nullptr) return;
    // This reference belongs to children_. The sorted list holds plain pointers and adds no
    // reference.
    child->retain();
    child->parent_ = this;
    child->localZOrder_ = z;
    child->tag_ = tag;
    child->orderOfArrival_ = ++g_nextArrival;
    children_.push_back(child);
    sorted_.insert(drawSlot(sorted_, z), child);
    graphChanged();
    // Comes last so that the hook sees the child fully linked, with its z, tag and parent set.
    if (running_) child->onEnter();
}

Node* Node::getChildByTag(int tag) const {
    // Follows insertion order, so among equal tags the child added earliest wins, whatever its z.
    for (Node* c : children_)
        if (c->tag_ == tag) return c;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* c : children_)
        if (c->name_ == name) return c;
    return nullptr;
}

void Node::removeListenersRecursive() {
    if (EventDispatcher* ed = dispatcher()) ed->removeEventListenersForTarget(this, true);
}

void Node::detachChild(Node* child, bool doCleanup) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    // The exit hook runs while the child is still linked and can reach its parent. Without
    // cleanup, callbacks and actions are only paused, and onEnter() resumes them if the child is
    // added again.
    if (child->running_) child->onExit();
    if (doCleanup) {
        child->cleanup();
        child->removeListenersRecursive();
    }
    // The exit hooks may have changed the list.
    it = std::find(children_.begin(), children_.end(), child);
    // If a hook already removed the child, its reference has been given up too, and going on would
    // release it twice.
    if (it == children_.end()) return;
    children_.erase(it);
    auto sit = std::find(sorted_.begin(), sorted_.end(), child);
    if (sit != sorted_.end()) sorted_.erase(sit);
    graphChanged();
    child->parent_ = nullptr;
    // May delete the child, so nothing may use it afterwards.
    child->release();
}

void Node::removeChild(Node* child, bool doCleanup) {
    if (child && child->parent_ == this) detachChild(child, doCleanup);
}

void Node::removeChildByTag(int tag, bool doCleanup) {
    if (Node* c = getChildByTag(tag)) removeChild(c, doCleanup);
}

void Node::removeAllChildrenWithCleanup(bool doCleanup) {
    std::vector<Node*> kids = children_;
    // The extra references keep the copied pointers valid while hooks run. The parent test below
    // then passes over children that a hook has already detached.
    for (Node* c : kids) c->retain();
    for (Node* c : kids) {
        if (c->parent_ == this) detachChild(c, doCleanup);
        c->release();
    }
}

void Node::removeFromParentAndCleanup(bool doCleanup) {
    // The parent may hold the last reference, so this node may be gone when the call returns.
    if (parent_) parent_->removeChild(this, doCleanup);
}

void Node::cleanup() {
    // Removes actions and callbacks for the whole subtree but leaves event listeners alone;
    // detachChild() drops those separately.
    stopAllActions();
    unscheduleAllCallbacks();
    std::vector<Node*> kids = children_;
    for (Node* c : kids) c->cleanup();
}

// ---------------------------------------------------------------- properties

void Node::setPosition(const Vec2& p) {
    position_ = p;
    onTransformChanged();
}

void Node::getPosition(float* x, float* y) const {
    if (x) *x = position_.x;
    if (y) *y = position_.y;
}

void Node::setAnchorPoint(const Vec2& anchor) {
    anchor_ = anchor;
    onTransformChanged();
}

Vec2 Node::getAnchorPointInPoints() const {
    // The anchor is a fraction of the size: (0.5,0.5) on 100 x 40 gives (50,20).
    return {anchor_.x * contentSize_.width, anchor_.y * contentSize_.height};
}

void Node::setContentSize(const Size& size) {
    contentSize_ = size;
    onTransformChanged();
}

void Node::setScale(float s) {
    scaleX_ = scaleY_ = s;
    onTransformChanged();
}

void Node::setScale(float sx, float sy) {
    scaleX_ = sx;
    scaleY_ = sy;
    onTransformChanged();
}

void Node::setScaleX(float sx) {
    scaleX_ = sx;
    onTransformChanged();
}

void Node::setScaleY(float sy) {
    scaleY_ = sy;
    onTransformChanged();
}

void Node::setRotation(float degrees) {
    rotation_ = degrees;
    onTransformChanged();
}

void Node::setOpacity(uint8_t opacity) {
    opacity_ = opacity;
}
void Node::setColor(const Color3B& color) {
    color_ = color;
}
void Node::setVisible(bool visible) {
    visible_ = visible;
}

void Node::setLocalZOrder(int z) {
    // Setting the same z again does not move the node behind its equals.
    if (z == localZOrder_) return;
    localZOrder_ = z;
    // A reordered child goes last among its new equals.
    if (!parent_) return;
    orderOfArrival_ = ++g_nextArrival;
    std::vector<Node*>& order = parent_->sorted_;
    auto it = std::find(order.begin(), order.end(), this);
    // The node must leave the list before the new slot is searched: its z has already changed, so
    // the list would otherwise be out of order. With A and B at 0 and C at 1, setting A to 1 gives
    // B, C, A.
    if (it != order.end()) order.erase(it);
    order.insert(drawSlot(order, z), this);
    graphChanged();
}

// ---------------------------------------------------------------- transforms

AffineTransform Node::getNodeToParentTransform() const {
    const Vec2 ap = getAnchorPointInPoints();
    // The anchor is moved to the origin first, so scale and rotation pivot on it and it ends up
    // exactly at the position. For size 100 x 40, a middle anchor, scale 2 and position (200,100),
    // the corner (100,40) goes to (50,20), then (100,40), then (300,140).
    AffineTransform t = AffineTransform::translation(-ap.x, -ap.y);
    t = t.then(AffineTransform::scaling(scaleX_, scaleY_));
    if (rotation_ != 0.f) t = t.then(AffineTransform::rotation(rotation_));
    return t.then(AffineTransform::translation(position_.x, position_.y));
}

AffineTransform Node::getParentToNodeTransform() const {
    return getNodeToParentTransform().inverted();
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Goes from the nearest parent outwards, since each step maps into the space of the next
    // ancestor.
    for (const Node* p = parent_; p; p = p->parent_) t = t.then(p->getNodeToParentTransform());
    return t;
}

AffineTransform Node::getWorldToNodeTransform() const {
    // A scale of 0 on this node or an ancestor leaves no inverse, and converted points are then
    // NaN.
    return getNodeToWorldTransform().inverted();
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().apply(
        Rect(0.f, 0.f, contentSize_.width, contentSize_.height));
}

// ---------------------------------------------------------------- lifecycle

void Node::onEnter() {
    // Set before the hooks of the children run, so a child added meanwhile is entered by
    // insertChild().
    running_ = true;
    graphChanged();
    if (Scheduler* s = scheduler()) s->resumeTarget(this);
    if (ActionManager* am = actions()) am->resumeTarget(this);
    std::vector<Node*> kids = children_;
    for (Node* c : kids)
        if (c->parent_ == this && !c->running_) c->onEnter();
}

void Node::onExit() {
    // Cleared first, so a child added during the exit is not entered.
    running_ = false;
    graphChanged();
    if (Scheduler* s = scheduler()) s->pauseTarget(this);
    if (ActionManager* am = actions()) am->pauseTarget(this);
    std::vector<Node*> kids = children_;
    for (Node* c : kids)
        if (c->parent_ == this && c->running_) c->onExit();
}

void Node::update(float) {}

// ---------------------------------------------------------------- scheduling

void Node::scheduleUpdate() {
    // The last argument starts the callback paused while the node is outside the running tree;
    // onEnter() resumes it. The lambda calls the virtual update(), so overrides are reached.
    if (Scheduler* s = scheduler())
        s->scheduleUpdate([this](float dt) { update(dt); }, this, !running_);
}

void Node::unscheduleUpdate() {
    if (Scheduler* s = scheduler()) s->unscheduleUpdate(this);
}

void Node::schedule(const SchedulerFunc& callback, const std::string& key) {
    schedule(callback, 0.f, key);
}

void Node::schedule(const SchedulerFunc& callback, float interval, const std::string& key) {
    if (Scheduler* s = scheduler()) s->schedule(callback, this, interval, !running_, key);
}

void Node::schedule(const SchedulerFunc& callback, float interval, unsigned int repeat, float delay,
                    const std::string& key) {
    if (Scheduler* s = scheduler())
        s->schedule(callback, this, interval, repeat, delay, !running_, key);
}

void Node::scheduleOnce(const SchedulerFunc& callback, float delay, const std::string& key) {
    // Goes through the keyed form with a repeat count of zero, so unschedule() with the same key
    // applies to it as well.
    schedule(callback, 0.f, 0, delay, key);
}

void Node::unschedule(const std::string& key) {
    if (Scheduler* s = scheduler()) s->unschedule(key, this);
}

bool Node::isScheduled(const std::string& key) const {
    Scheduler* s = scheduler();
    return s && s->isScheduled(key, this);
}

void Node::unscheduleAllCallbacks() {
    if (Scheduler* s = scheduler()) s->unscheduleAllForTarget(this);
}

// ---------------------------------------------------------------- actions

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    // The action is returned even when there is no manager to take it, so a non-null result does
    // not prove that it was started.
    if (ActionManager* am = actions()) am->addAction(action, this, !running_);
    return action;
}

void Node::stopAllActions() {
    if (ActionManager* am = actions()) am->removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    if (ActionManager* am = actions()) am->removeAction(action);
}

void Node::stopActionByTag(int tag) {
    if (ActionManager* am = actions()) am->removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
    ActionManager* am = actions();
    return am ? am->getActionByTag(tag, this) : nullptr;
}

size_t Node::getNumberOfRunningActions() const {
    ActionManager* am = actions();
    return am ? am->getNumberOfRunningActionsInTarget(this) : 0;
}

// ---------------------------------------------------------------- drawing

void Node::draw(Renderer&, const AffineTransform&, uint8_t) {}

void Node::visit(Renderer& renderer, const AffineTransform& parentWorld, uint8_t parentOpacity) {
    // Hides the whole subtree, and the watcher is not told about any of it.
    if (!visible_) return;
    const AffineTransform world = getNodeToParentTransform().then(parentWorld);
    // Multiplies the opacities as fractions of 255, where adding 127 rounds to nearest. 128 under
    // 128 gives 16511 / 255 = 64, and a parent at 255 leaves the value unchanged.
    const uint8_t displayed = static_cast<uint8_t>((opacity_ * parentOpacity + 127) / 255);
    // Without cascading, children start again from full opacity, which also cuts them off from the
    // fading of higher ancestors.
    const uint8_t forChildren = cascadeOpacity_ ? displayed : 255;
    // The kept draw order, by index: a draw that changes the children cannot leave this
    // loop with a stale pointer, and the child being drawn is held while it draws.
    const std::vector<Node*>& kids = sorted_;
    auto visitChild = [&](Node* c) {
        c->retain();
        c->visit(renderer, world, forChildren);
        c->release();
    };
    size_t i = 0;
    // Children with negative z are drawn behind this node and the rest in front. The index carries
    // on into the second loop: z values -1, 0, 2 draw as -1, the node, 0, 2.
    for (; i < kids.size() && kids[i]->localZOrder_ < 0; ++i) visitChild(kids[i]);
    // Called between the two groups, right before the node's own drawing.
    if (g_drawWatcher) g_drawWatcher->willDraw(*this);
    draw(renderer, world, displayed);
    for (; i < kids.size(); ++i) visitChild(kids[i]);
}

}  // namespace lw
