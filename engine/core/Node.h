#pragma once
// The scene-graph node.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"

namespace lw {

class Renderer;  // provided by the render module
class Action;
class Scene;
class Node;

/// Callback of a node timer; receives the time since its last call.
using SchedulerFunc = std::function<void(float)>;

/// Repeat count meaning "until unscheduled".
inline constexpr unsigned int kRepeatForever = 0xFFFFFFFEu;

/// Told before each node of a visit draws itself, so that damage tracking can tell which
/// node made which draw calls.
class DrawWatcher {
public:
    virtual ~DrawWatcher() = default;
    virtual void willDraw(const Node& node) = 0;
};

/// A node of the scene graph: transform, children, timers, actions and a draw hook.
///
/// Transform: the node's position is where its anchor point (a fraction of the content size)
/// lands in the parent's space. Local points are scaled, then rotated (degrees, clockwise
/// positive), then translated. Children are drawn sorted by (local z, order of arrival):
/// negative z behind the node, the rest in front. Timers and actions of a node that is not
/// running (not in the running scene) are paused and start when it enters.
class Node : public Ref {
public:
    static constexpr int INVALID_TAG = -1;

    static Node* create();
    ~Node() override;
    virtual bool init() { return true; }

    // ---- tree ----
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    Node* getChildByTag(int tag) const;
    Node* getChildByName(const std::string& name) const;
    const std::vector<Node*>& getChildren() const { return children_; }
    size_t getChildrenCount() const { return children_.size(); }
    Node* getParent() const { return parent_; }
    /// Removes `child`; with cleanup its actions, timers and listeners stop recursively.
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);
    void removeFromParent() { removeFromParentAndCleanup(true); }
    /// Stops the actions and timers of this node and its descendants (listeners stay).
    virtual void cleanup();

    // ---- properties ----
    virtual void setPosition(const Vec2& p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return position_; }
    void getPosition(float* x, float* y) const;
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
    void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }

    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return anchor_; }
    /// The anchor in points: anchor * content size.
    Vec2 getAnchorPointInPoints() const;

    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return contentSize_; }

    virtual void setScale(float s);
    void setScale(float sx, float sy);
    virtual void setScaleX(float sx);
    virtual void setScaleY(float sy);
    /// The x scale (the uniform scale when x and y agree).
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }

    /// Rotation in degrees, clockwise positive.
    virtual void setRotation(float degrees);
    float getRotation() const { return rotation_; }

    virtual void setOpacity(uint8_t opacity);
    uint8_t getOpacity() const { return opacity_; }
    /// When enabled, this node's opacity multiplies into its children's displayed opacity.
    /// Off by default.
    void setCascadeOpacityEnabled(bool on) { cascadeOpacity_ = on; }
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }

    virtual void setColor(const Color3B& color);
    const Color3B& getColor() const { return color_; }

    virtual void setVisible(bool visible);
    bool isVisible() const { return visible_; }

    virtual void setLocalZOrder(int z);
    int getLocalZOrder() const { return localZOrder_; }

    void setTag(int tag) { tag_ = tag; }
    int getTag() const { return tag_; }
    void setName(const std::string& name) { name_ = name; }
    const std::string& getName() const { return name_; }

    /// An opaque pointer the owner may attach.
    void setUserData(void* data) { userData_ = data; }
    void* getUserData() const { return userData_; }

    // ---- transforms ----
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getParentToNodeTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    /// The world point in this node's space. A node squashed to nothing (scale 0 on some axis
    /// of it or of a parent) covers no point: the result is (NaN, NaN), inside no rectangle.
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    /// The content rectangle (0,0,w,h) carried into the parent's space (bounding box of the
    /// transformed corners, so scale and rotation count).
    Rect getBoundingBox() const;

    // ---- lifecycle ----
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish() {}
    virtual void onExit();
    bool isRunning() const { return running_; }
    /// The per-frame step, run when scheduleUpdate() was called.
    virtual void update(float dt);

    // ---- scheduling (the director's scheduler, this node as target) ----
    /// Runs update(dt) every frame. Calling it again has no further effect.
    void scheduleUpdate();
    void unscheduleUpdate();
    /// Every frame.
    void schedule(const SchedulerFunc& callback, const std::string& key);
    /// Every `interval` seconds (0 = every frame).
    void schedule(const SchedulerFunc& callback, float interval, const std::string& key);
    /// `repeat` extra runs after the first (kRepeatForever for no end), first after `delay`
    /// (0: on the next frame).
    void schedule(const SchedulerFunc& callback, float interval, unsigned int repeat, float delay,
                  const std::string& key);
    void scheduleOnce(const SchedulerFunc& callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    /// Stops every timer of this node, its update step included. Actions keep running.
    void unscheduleAllCallbacks();

    // ---- actions (the director's action manager, this node as target) ----
    /// Runs `action` on this node; it begins stepping on the next frame's action pass.
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // ---- drawing ----
    /// Draws this node alone. `world` maps its local space to the target's space. Empty here.
    virtual void draw(Renderer& renderer, const AffineTransform& world, uint8_t displayedOpacity);
    /// Draws this node and its visible children in order (see the class comment). Nodes that
    /// limit their children's drawing (scroll and page views) wrap it.
    virtual void visit(Renderer& renderer, const AffineTransform& parentWorld,
                       uint8_t parentOpacity);
    /// Children sorted by (local z, order of arrival): a copy of drawOrder().
    std::vector<Node*> sortedChildren() const { return sorted_; }
    /// Children sorted by (local z, order of arrival), kept in step with every addition,
    /// removal and z change (no sorting per call).
    const std::vector<Node*>& drawOrder() const { return sorted_; }
    /// A counter that grows whenever any node's children, draw order or running state
    /// changes; caches of the scene graph's order compare it.
    static uint64_t graphVersion();
    /// A number unique to this node that changes whenever its picture changes in a way its
    /// draw calls may not show (new pixels for a picture at an address used before): damage
    /// tracking compares it with the calls.
    uint64_t getContentTag() const { return contentTag_; }
    /// Nodes call it when their pictures' pixels are replaced (new text, a new texture).
    void markContentChanged();
    /// The watcher told about every node drawn in a visit (null: none).
    static void setDrawWatcher(DrawWatcher* watcher);
    /// The order in which this node was last added to a parent (grows with every addition).
    uint64_t getOrderOfArrival() const { return orderOfArrival_; }

protected:
    Node();
    /// Called when anything affecting the transform changes.
    virtual void onTransformChanged() {}

private:
    void insertChild(Node* child, int z, int tag);
    void detachChild(Node* child, bool cleanup);
    void removeListenersRecursive();

    friend class EventDispatcher;

    Node* parent_ = nullptr;
    std::vector<Node*> children_;
    std::vector<Node*> sorted_;  ///< children_ in draw order
    /// The place in the running scene's draw order the event dispatcher last gave this node,
    /// valid while dispatchStamp_ matches the dispatcher's current stamp.
    size_t dispatchIndex_ = 0;
    uint64_t dispatchStamp_ = 0;
    uint64_t contentTag_;
    Vec2 position_;
    Vec2 anchor_;
    Size contentSize_;
    float scaleX_ = 1.f;
    float scaleY_ = 1.f;
    float rotation_ = 0.f;
    uint8_t opacity_ = 255;
    bool cascadeOpacity_ = false;
    Color3B color_;
    bool visible_ = true;
    bool running_ = false;
    int localZOrder_ = 0;
    uint64_t orderOfArrival_ = 0;
    int tag_ = INVALID_TAG;
    std::string name_;
    void* userData_ = nullptr;
};

}  // namespace lw
