/*
 * Exercises the scene graph on its own: bounding boxes, conversion between local and world space,
 * draw order, opacity, tree edits and node lifetime. Nodes come autoreleased from create(), so a
 * test that runs no frame can keep using raw pointers, while one that runs frames must have a
 * parent or a retain holding them. Draw tests visit a tree of Probe nodes with a Renderer and read
 * back the names and opacities it recorded. Each test gets a fresh fixture, which supplies the
 * director, the running scene and the frame stepping.
 */
#include <gtest/gtest.h>

#include "engine/core/Actions.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Layer.h"
#include "tests/engine/EngineTestUtil.h"

using namespace lw;
using lwtest::EngineTest;
using lwtest::Probe;

namespace {

// Compares field by field with a tolerance, since rotated boxes carry rounding from sine and
// cosine.
void expectRectNear(const Rect& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.origin.x, x, 1e-3);
    EXPECT_NEAR(r.origin.y, y, 1e-3);
    EXPECT_NEAR(r.size.width, w, 1e-3);
    EXPECT_NEAR(r.size.height, h, 1e-3);
}

}  // namespace

using NodeTest = EngineTest;

struct BoxCase {
    float scaleX, scaleY, rotation;
    Rect expected;
};

// The anchor is the node's middle, so each box stays centred on (200, 300). In the last case the
// scale applies before the turn: 100 x 40 becomes 200 x 40, then lies on its side as 40 x 200,
// starting at (200 - 20, 300 - 100).
TEST_F(NodeTest, BoundingBoxIncludesScaleAndRotation) {
    // A 100 x 40 node centred at (200, 300).
    const BoxCase cases[] = {
        {1.f, 1.f, 0.f, Rect(150.f, 280.f, 100.f, 40.f)},
        {2.f, 2.f, 0.f, Rect(100.f, 260.f, 200.f, 80.f)},
        {0.5f, 1.5f, 0.f, Rect(175.f, 270.f, 50.f, 60.f)},
        {1.f, 1.f, 90.f, Rect(180.f, 250.f, 40.f, 100.f)},
        {2.f, 1.f, -90.f, Rect(180.f, 200.f, 40.f, 200.f)},
    };
    for (const auto& c : cases) {
        Node* n = Node::create();
        n->setContentSize(Size(100.f, 40.f));
        n->setAnchorPoint(Vec2(0.5f, 0.5f));
        n->setPosition(200.f, 300.f);
        n->setScaleX(c.scaleX);
        n->setScaleY(c.scaleY);
        n->setRotation(c.rotation);
        SCOPED_TRACE(c.rotation);
        expectRectNear(n->getBoundingBox(), c.expected.origin.x, c.expected.origin.y,
                       c.expected.size.width, c.expected.size.height);
    }
}

TEST_F(NodeTest, BoundingBoxUnderFortyFiveDegreesGrows) {
    Node* n = Node::create();
    n->setContentSize(Size(10.f, 10.f));
    n->setAnchorPoint(Vec2(0.5f, 0.5f));
    n->setRotation(45.f);
    // The box of a square turned by 45 degrees is as wide as its diagonal, about 14.14. No
    // position is set, so it is centred on the origin.
    const float d = 10.f * std::sqrt(2.f);
    expectRectNear(n->getBoundingBox(), -d / 2, -d / 2, d, d);
}

TEST_F(NodeTest, PointConversionFollowsNestedTransforms) {
    Node* panel = Node::create();
    panel->setContentSize(Size(200.f, 100.f));
    panel->setAnchorPoint(Vec2(0.5f, 0.5f));
    panel->setPosition(400.f, 500.f);
    panel->setScale(2.f);
    Node* child = Node::create();
    child->setContentSize(Size(20.f, 20.f));
    child->setAnchorPoint(Vec2(0.f, 0.f));
    child->setPosition(150.f, 50.f);  // right half of the panel, unscaled units
    child->setRotation(90.f);
    panel->addChild(child);

    // Panel local (150, 50) is 50 right of its centre: 100 right of (400, 500) in the world.
    EXPECT_EQ(panel->convertToWorldSpace(Vec2(150.f, 50.f)), Vec2(500.f, 500.f));
    // The child's local +x points down after a clockwise quarter turn, twice as long.
    const Vec2 w = child->convertToWorldSpace(Vec2(10.f, 0.f));
    // The child's origin sits at world (500, 500). Ten local units point down and are doubled by
    // the panel's scale, giving 500 - 20 = 480.
    EXPECT_NEAR(w.x, 500.f, 1e-3);
    EXPECT_NEAR(w.y, 480.f, 1e-3);
    // Going back has to undo both the child's turn and the panel's scale, so the starting point
    // (10, 0) must return.
    const Vec2 back = child->convertToNodeSpace(w);
    EXPECT_NEAR(back.x, 10.f, 1e-3);
    EXPECT_NEAR(back.y, 0.f, 1e-3);
}

TEST_F(NodeTest, DrawOrderIsZThenArrivalWithNegativeZBehindTheParent) {
    Probe* root = Probe::make("root");
    root->addChild(Probe::make("a0"), 0);
    root->addChild(Probe::make("m2"), -2);
    root->addChild(Probe::make("p1"), 1);
    root->addChild(Probe::make("b0"), 0);
    root->addChild(Probe::make("m1"), -1);
    Probe* hidden = Probe::make("hidden");
    // An invisible node takes its whole subtree with it: neither "hidden" nor "underHidden" may
    // show up in the drawn names, despite the high z of 5.
    hidden->addChild(Probe::make("underHidden"));
    hidden->setVisible(false);
    root->addChild(hidden, 5);
    Renderer r;
    root->visit(r, AffineTransform::IDENTITY, 255);
    EXPECT_EQ(r.names(), (std::vector<std::string>{"m2", "m1", "root", "a0", "b0", "p1"}));
}

TEST_F(NodeTest, ChangingZPutsTheChildLastAmongItsNewEquals) {
    Probe* root = Probe::make("root");
    Probe* a = Probe::make("a");
    root->addChild(a, 1);
    root->addChild(Probe::make("b"), 0);
    // "a" was added before "b", but a change of z counts as a new arrival, so at the shared z of 0
    // it is drawn after "b".
    a->setLocalZOrder(0);
    Renderer r;
    root->visit(r, AffineTransform::IDENTITY, 255);
    EXPECT_EQ(r.names(), (std::vector<std::string>{"root", "b", "a"}));
}

TEST_F(NodeTest, OpacityCascadesOnlyWhenEnabled) {
    Probe* bar = Probe::make("bar");
    Probe* label = Probe::make("label");
    bar->addChild(label);
    bar->setOpacity(0);
    Renderer plain;
    bar->visit(plain, AffineTransform::IDENTITY, 255);
    ASSERT_EQ(plain.drawn.size(), 2u);
    EXPECT_EQ(plain.drawn[0].opacity, 0);
    // The bar is fully transparent, yet its label keeps 255 because cascading has not been
    // switched on.
    EXPECT_EQ(plain.drawn[1].opacity, 255);

    bar->setOpacity(128);
    bar->setCascadeOpacityEnabled(true);
    label->setOpacity(128);
    Renderer cascaded;
    bar->visit(cascaded, AffineTransform::IDENTITY, 255);
    // The label's own 128 is scaled by the bar's 128 out of 255: 128 * 128 / 255 is about 64.25,
    // expected as 64.
    EXPECT_EQ(cascaded.drawn[1].opacity, 64);
}

TEST_F(NodeTest, TreeOperationsByTagAndParent) {
    Node* root = Node::create();
    Node* a = Node::create();
    Node* b = Node::create();
    root->addChild(a, 0, 100);
    root->addChild(b, 3, 101);
    EXPECT_EQ(root->getChildByTag(101), b);
    EXPECT_EQ(b->getParent(), root);
    EXPECT_EQ(b->getLocalZOrder(), 3);
    root->removeChildByTag(100, true);
    EXPECT_EQ(root->getChildByTag(100), nullptr);
    EXPECT_EQ(root->getChildrenCount(), 1u);
    root->addChild(a);  // a was autoreleased and is still alive until the pool drains
    // No frame has run, so the pool still holds both nodes and b can be asked for its parent
    // afterwards. Removal must have reset that pointer, or b would go on pointing at root.
    root->removeAllChildren();
    EXPECT_TRUE(root->getChildren().empty());
    EXPECT_EQ(b->getParent(), nullptr);
}

TEST_F(NodeTest, AutoreleasedNodeSurvivesOnlyWhenSomeoneHoldsIt) {
    // Counts its own destruction into an int owned by the test, which can still be read once the
    // node is gone.
    struct Counted : Node {
        explicit Counted(int* d) : dead(d) {}
        ~Counted() override { ++*dead; }
        int* dead;
    };
    int dead = 0;
    Scene* scene = runScene();
    // A new object starts with one reference, and autorelease hands that one to the pool. addChild
    // below takes another for the kept node, whereas the dropped node has nothing else to hold it.
    auto* kept = new Counted(&dead);
    kept->autorelease();
    auto* dropped = new Counted(&dead);
    dropped->autorelease();
    scene->addChild(kept);
    frames(1);
    // The pool drained at the end of the frame: the dropped node died, and the kept one is left
    // with the scene's reference alone.
    EXPECT_EQ(dead, 1);
    EXPECT_EQ(kept->getReferenceCount(), 1u);

    // Taken off without clean-up while held: it survives and can be re-added with its actions.
    kept->retain();
    kept->runAction(RepeatForever::create(RotateBy::create(1.f, 90.f)));
    // The scene's reference was the last one, so the retain above must come before this line.
    // Passing false keeps the running action attached to the node.
    kept->removeFromParentAndCleanup(false);
    frames(1);
    EXPECT_EQ(dead, 1);
    EXPECT_EQ(kept->getNumberOfRunningActions(), 1u);
    scene->addChild(kept);
    // The scene holds the node again, so the test's own reference can go. Releasing before
    // addChild would have destroyed the node.
    kept->release();
    frames(2);
    // The rotation has moved on, so the action that was paused while the node was out of the scene
    // runs again without being restarted.
    EXPECT_GT(kept->getRotation(), 0.f);
    kept->removeFromParent();
    frames(1);
    EXPECT_EQ(dead, 2);
}

TEST_F(NodeTest, LayersAndScenesCoverTheWindowFromTheBottomLeft) {
    Layer* layer = Layer::create();
    EXPECT_EQ(layer->getAnchorPoint(), Vec2(0.f, 0.f));
    EXPECT_EQ(layer->getContentSize(), Size(870.f, 1430.f));
    layer->setPosition(0.f, 0.f);
    EXPECT_EQ(layer->convertToWorldSpace(Vec2(10.f, 20.f)), Vec2(10.f, 20.f));
    EXPECT_FALSE(layer->isTouchEnabled());
    layer->setTouchEnabled(true);
    EXPECT_TRUE(layer->isTouchEnabled());
    // Enabling touch sets the layer's flag, but no listener for the layer turns up in the
    // dispatcher.
    EXPECT_TRUE(director->getEventDispatcher()->getListenersForTarget(layer).empty());
}

TEST_F(NodeTest, ASquashedNodeCoversNoPoint) {
    // A panel that scales in from nothing holds a child around its local (100, 100). While the
    // panel's scale is 0 the world point (100, 100) must not land on the child.
    Node* panel = Node::create();
    panel->setContentSize(Size(400.f, 400.f));
    Node* child = Node::create();
    child->setContentSize(Size(50.f, 50.f));
    child->setAnchorPoint(Vec2(0.5f, 0.5f));
    child->setPosition(100.f, 100.f);
    panel->addChild(child);
    const Vec2 world(100.f, 100.f);

    // One flattened axis is enough to lose the inverse, so each axis is also tried at zero alone.
    const float scales[][2] = {{0.f, 0.f}, {0.f, 1.f}, {1.f, 0.f}};
    for (const auto& s : scales) {
        panel->setScale(s[0], s[1]);
        SCOPED_TRACE(testing::Message() << s[0] << " x " << s[1]);
        EXPECT_FALSE(child->getBoundingBox().containsPoint(panel->convertToNodeSpace(world)));
        EXPECT_FALSE(panel->getWorldToNodeTransform().isInvertible());
    }
    // At full scale the same world point hits the child's centre. The misses above therefore come
    // from the zero scale and not from the layout.
    panel->setScale(1.f);
    EXPECT_TRUE(child->getBoundingBox().containsPoint(panel->convertToNodeSpace(world)));
}
