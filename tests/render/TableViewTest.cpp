#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/core/GLView.h"
#include "engine/render/ScrollView.h"
#include "engine/render/Sprite.h"
#include "tests/render/EngineFixture.h"

namespace lw {
namespace {

using Code = EventTouch::EventCode;

// Pages of 100 x 50, like the level map at a small scale.
constexpr float kW = 100, kH = 50;

class Pages : public TableViewDataSource {
public:
    explicit Pages(ssize_t n) : count(n) {}
    Size cellSizeForTable(TableView*) override { return Size(kW, kH); }
    ssize_t numberOfCellsInTableView(TableView*) override { return count; }
    TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) override {
        asked.push_back(idx);
        TableViewCell* cell = table->dequeueCell();
        if (!cell) {
            cell = TableViewCell::create();
            cell->setContentSize(Size(kW, kH));
            ++made;
        }
        return cell;
    }
    ssize_t count;
    int made = 0;
    std::vector<ssize_t> asked;
};

class Table : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        table = TableView::create(&pages, Size(kW, kH));
        table->setDirection(ScrollView::Direction::VERTICAL);
        table->setVerticalFillOrder(TableView::VerticalFillOrder::BOTTOM_UP);
        table->setBounceable(false);
        table->SetTipCallBack([this](bool atTop) { tips.push_back(atTop); }, true);
        scene->addChild(table);
        table->reloadData();
    }
    std::vector<ssize_t> visible() const {
        std::vector<ssize_t> v;
        for (TableViewCell* c : table->cellsInUse()) v.push_back(c->getIdx());
        std::sort(v.begin(), v.end());
        return v;
    }
    // A drag from y0 through each of ys at x = 50.
    void drag(float y0, std::initializer_list<float> ys, bool lift = true) {
        touch(Code::BEGAN, 1, Vec2(50, y0));
        float last = y0;
        for (float y : ys) {
            touch(Code::MOVED, 1, Vec2(50, y));
            last = y;
        }
        if (lift) touch(Code::ENDED, 1, Vec2(50, last));
    }
    Pages pages{4};
    TableView* table = nullptr;
    std::vector<bool> tips;
};

TEST_F(Table, ReloadPutsTheOffsetAtTheTopEndAndFillsBottomUp) {
    EXPECT_EQ(table->getContentOffset(), Vec2(0, -3 * kH));
    EXPECT_EQ(table->minContainerOffset(), Vec2(0, -3 * kH));
    EXPECT_EQ(table->maxContainerOffset(), Vec2(0, 0));
    EXPECT_EQ(visible(), std::vector<ssize_t>{3});
    EXPECT_EQ(table->cellAtIndex(3)->getPosition(), Vec2(0, 3 * kH));  // cell 0 lowest

    table->setContentOffset(Vec2(0, 0));
    EXPECT_EQ(visible(), std::vector<ssize_t>{0});
    EXPECT_EQ(table->cellAtIndex(0)->getPosition(), Vec2(0, 0));
    table->setContentOffset(Vec2(0, -1.3f * kH));  // between pages 1 and 2
    EXPECT_EQ(visible(), (std::vector<ssize_t>{1, 2}));
    // Without bounce the offset is clamped.
    table->setContentOffset(Vec2(0, 40 * kH));
    EXPECT_EQ(table->getContentOffset(), Vec2(0, 0));
    table->setContentOffset(Vec2(0, -40 * kH));
    EXPECT_EQ(table->getContentOffset(), Vec2(0, -3 * kH));
    // Cells are recycled: never more made than ever shown at once.
    EXPECT_LE(pages.made, 3);

    // Reloading with more pages resets to the new top end and rebuilds what is in view.
    table->setContentOffset(Vec2(0, 0));
    pages.count = 6;
    pages.asked.clear();
    table->reloadData();
    EXPECT_EQ(table->getContentOffset(), Vec2(0, -5 * kH));
    EXPECT_EQ(visible(), std::vector<ssize_t>{5});
    EXPECT_EQ(pages.asked, std::vector<ssize_t>{5});
}

TEST_F(Table, TopDownOrderPutsCellZeroAtTheTop) {
    table->setVerticalFillOrder(TableView::VerticalFillOrder::TOP_DOWN);
    table->reloadData();
    EXPECT_EQ(table->getContentOffset(), Vec2(0, -3 * kH));
    EXPECT_EQ(visible(), std::vector<ssize_t>{0});
    EXPECT_EQ(table->cellAtIndex(0)->getPosition(), Vec2(0, 3 * kH));
    table->setContentOffset(Vec2(0, 0));
    EXPECT_EQ(visible(), std::vector<ssize_t>{3});
    EXPECT_EQ(table->cellAtIndex(3)->getPosition(), Vec2(0, 0));
}

TEST_F(Table, AnimatedOffsetArrivesOverFrames) {
    table->setContentOffset(Vec2(0, 0), true);
    EXPECT_EQ(table->getContentOffset(), Vec2(0, -3 * kH));
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(table->getContentOffset(), Vec2(0, 0));
    EXPECT_EQ(visible(), std::vector<ssize_t>{0});
}

TEST_F(Table, ThresholdThenAFirstStepThatMovesNothing) {
    table->setContentOffset(Vec2(0, -2 * kH));
    const float start = -2 * kH;
    // 7/160 inch at 160 DPI is 7 points.
    EXPECT_FLOAT_EQ(table->dragThreshold(), 7);
    drag(20, {25}, false);  // 5 < 7: ignored
    EXPECT_FALSE(table->isTouchMoved());
    EXPECT_EQ(table->getContentOffset().y, start);
    touch(Code::MOVED, 1, Vec2(50, 30));  // 10 from the start: accepted, moves nothing
    EXPECT_TRUE(table->isTouchMoved());
    EXPECT_EQ(table->getContentOffset().y, start);
    touch(Code::MOVED, 1, Vec2(50, 34));  // then the finger's step applies
    EXPECT_EQ(table->getContentOffset().y, start + 4);
    touch(Code::MOVED, 1, Vec2(50, 31));
    EXPECT_EQ(table->getContentOffset().y, start + 1);
    touch(Code::ENDED, 1, Vec2(50, 31));
    EXPECT_TRUE(table->isTouchMoved());  // still readable by the cells' handlers
    EXPECT_TRUE(tips.empty());
    touch(Code::BEGAN, 1, Vec2(50, 20));
    EXPECT_FALSE(table->isTouchMoved());
    touch(Code::ENDED, 1, Vec2(50, 20));
}

TEST_F(Table, ThresholdIsAPhysicalDistance) {
    struct Case {
        float dpi, frameW, frameH, points;
    } cases[] = {
        {160, 870, 1430, 7},   // one pixel per point
        {320, 870, 1430, 14},  // a denser screen
        {160, 435, 715, 14},   // half-size frame: a pixel covers two points
    };
    for (const auto& c : cases) {
        Director* d = Director::getInstance();
        d->setDPI(c.dpi);
        GLView* view = GLView::create("Lorwick");
        view->setFrameSize(c.frameW, c.frameH);
        view->setDesignResolutionSize(870, 1430, ResolutionPolicy::NO_BORDER);
        d->setOpenGLView(view);
        EXPECT_FLOAT_EQ(table->dragThreshold(), c.points) << c.dpi << " " << c.frameW;
    }
}

TEST_F(Table, EdgeStepsAreRefusedAndReportedEachTime) {
    // At the top end (the last page): moving the finger down asks for an offset below the
    // minimum.
    const float top = -3 * kH;
    drag(40, {30, 25, 20}, false);  // start, then two refused steps
    EXPECT_EQ(table->getContentOffset().y, top);
    EXPECT_EQ(tips, (std::vector<bool>{true, true}));
    // The reference point moved on with the refused steps: going back up by 6 moves 6.
    touch(Code::MOVED, 1, Vec2(50, 26));
    EXPECT_EQ(table->getContentOffset().y, top + 6);
    touch(Code::ENDED, 1, Vec2(50, 26));
    EXPECT_EQ(tips.size(), 2u);

    // At page 0, moving the finger up asks for an offset above the maximum.
    table->setContentOffset(Vec2(0, 0));
    tips.clear();
    drag(10, {20, 25, 30, 35});
    EXPECT_EQ(table->getContentOffset().y, 0);
    EXPECT_EQ(tips, (std::vector<bool>{false, false, false}));

    // A step that would land exactly on an end is applied.
    table->setContentOffset(Vec2(0, -4));
    tips.clear();
    drag(10, {20, 24});
    EXPECT_EQ(table->getContentOffset().y, 0);
    EXPECT_TRUE(tips.empty());

    // With the callback switched off the steps are still refused, silently.
    table->SetTipCallBack([this](bool atTop) { tips.push_back(atTop); }, false);
    drag(10, {20, 30});
    EXPECT_EQ(table->getContentOffset().y, 0);
    EXPECT_TRUE(tips.empty());
}

TEST_F(Table, AfterReleaseItGlidesWithTheLastAppliedStepUntilAnEnd) {
    table->setContentOffset(Vec2(0, -2 * kH));
    drag(10, {20, 30});  // last step +10
    float y = table->getContentOffset().y;
    EXPECT_EQ(y, -2 * kH + 10);
    frame();
    EXPECT_NEAR(table->getContentOffset().y, y + 10, 0.01);
    frame();
    EXPECT_NEAR(table->getContentOffset().y, y + 10 + 9.5f, 0.01);
    for (int i = 0; i < 200; ++i) frame();
    EXPECT_FALSE(table->isGliding());
    EXPECT_EQ(table->getContentOffset().y, 0);  // stopped at the end
    // A small last step fades out before an end: 3 + 2.85 + ... while above one point.
    table->setContentOffset(Vec2(0, -3 * kH));
    drag(10, {20, 23});
    for (int i = 0; i < 200; ++i) frame();
    EXPECT_FALSE(table->isGliding());
    float rest = table->getContentOffset().y;
    EXPECT_GT(rest, -3 * kH + 3 + 30);
    EXPECT_LT(rest, -3 * kH + 3 + 50);
    // A new touch stops a glide at once.
    table->setContentOffset(Vec2(0, -3 * kH));
    drag(10, {20, 40});  // last step +20
    frame();
    float mid = table->getContentOffset().y;
    touch(Code::BEGAN, 1, Vec2(50, 10));
    frame();
    EXPECT_EQ(table->getContentOffset().y, mid);
    touch(Code::ENDED, 1, Vec2(50, 10));
}

TEST_F(Table, CellListenersStillSeeEveryTouchOfADrag) {
    table->setContentOffset(Vec2(0, 0));
    TableViewCell* cell = table->cellAtIndex(0);
    ASSERT_NE(cell, nullptr);
    Node* button = Node::create();
    cell->addChild(button);
    std::vector<char> seen;
    auto* l = EventListenerTouchAllAtOnce::create();
    l->onTouchesBegan = [&](const std::vector<Touch*>&, Event*) { seen.push_back('b'); };
    l->onTouchesMoved = [&](const std::vector<Touch*>&, Event*) { seen.push_back('m'); };
    l->onTouchesEnded = [&](const std::vector<Touch*>&, Event*) { seen.push_back('e'); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l,
                                                                                          button);
    drag(10, {20, 30});
    EXPECT_EQ(seen, (std::vector<char>{'b', 'm', 'm', 'e'}));
}

TEST_F(Table, RecycledCellsKeepTheirListeners) {
    table->setContentOffset(Vec2(0, 0));
    TableViewCell* cell = table->cellAtIndex(0);
    Node* button = Node::create();
    cell->addChild(button);
    int began = 0;
    auto* l = EventListenerTouchAllAtOnce::create();
    l->onTouchesBegan = [&](const std::vector<Touch*>&, Event*) { ++began; };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l,
                                                                                          button);
    // Cell 0 scrolls out and is reused for page 3, listener and all.
    table->setContentOffset(Vec2(0, -3 * kH));
    ASSERT_EQ(table->cellAtIndex(3), cell);
    EXPECT_EQ(cell->getIdx(), 3);
    frame();
    tap(Vec2(50, 10));
    EXPECT_EQ(began, 1);
    // Freed and out of the scene: not served.
    pages.count = 0;
    table->reloadData();
    EXPECT_EQ(cell->getIdx(), -1);
    tap(Vec2(50, 10));
    EXPECT_EQ(began, 1);
}

TEST_F(Table, EmptyTableHasNoCellsAndRefusesEveryStep) {
    pages.count = 0;
    table->reloadData();
    EXPECT_TRUE(visible().empty());
    drag(10, {20, 30});
    EXPECT_FALSE(tips.empty());
}

TEST_F(Table, ASquashedTableIgnoresTheFingerMidDrag) {
    touch(Code::BEGAN, 1, Vec2(50, 10));
    table->setScale(0);  // the map closing under the finger
    touch(Code::MOVED, 1, Vec2(50, 25));
    touch(Code::MOVED, 1, Vec2(50, 40));
    touch(Code::ENDED, 1, Vec2(50, 40));
    frame();
    EXPECT_EQ(table->getContentOffset(), Vec2(0, -3 * kH));
    EXPECT_TRUE(tips.empty());
    EXPECT_FALSE(table->isGliding());

    table->setScale(1);
    drag(10, {25, 40});  // past the threshold, then one step of 15
    EXPECT_EQ(table->getContentOffset(), Vec2(0, -3 * kH + 15));
}

class Clipping : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        view = ScrollView::create(Size(100, 50));
        view->setPosition(Vec2(10, 20));
        view->setContentSize(Size(300, 300));
        scene->addChild(view);
    }
    // A red square of `side` with its bottom-left corner at `at` in `parent`.
    Sprite* square(Node* parent, Vec2 at, float side, int z = 0) {
        Sprite* s = Sprite::create(picture("red.png", test::solidImage(4, 4, 255, 0, 0)));
        s->setAnchorPoint(Vec2(0, 0));
        s->setScale(side / 4);
        s->setPosition(at);
        parent->addChild(s, z);
        return s;
    }
    ScrollView* view = nullptr;
};

TEST_F(Clipping, EverythingTheViewHoldsIsDrawnOnlyInsideItsBox) {
    square(view->getContainer(), Vec2(0, 0), 300);
    // Children of the view itself, at the extreme orders, are clipped as well.
    square(view, Vec2(-5, -5), 20, std::numeric_limits<int>::min());
    square(view, Vec2(90, 40), 40, std::numeric_limits<int>::max());
    Framebuffer fb = draw(scene, 200, 120);
    EXPECT_EQ(test::worldPixel(fb, 12, 22), test::kRed);
    EXPECT_EQ(test::worldPixel(fb, 105, 65), test::kRed);
    const int outside[][2] = {{8, 30}, {50, 18}, {112, 40}, {50, 72}, {125, 75}, {6, 16}};
    for (const auto& p : outside) EXPECT_EQ(test::worldPixel(fb, p[0], p[1]), test::kNone);

    view->setClippingToBounds(false);
    fb = draw(scene, 200, 120);
    EXPECT_EQ(test::worldPixel(fb, 112, 40), test::kRed);
    EXPECT_EQ(test::worldPixel(fb, 125, 75), test::kRed);
}

TEST_F(Clipping, TheClipFollowsTheViewsTransformAndEndsWithIt) {
    square(view->getContainer(), Vec2(0, 0), 300);
    view->setScale(0.5f);                              // the box now covers (10, 20)-(60, 45)
    Sprite* after = square(scene, Vec2(150, 80), 10);  // drawn after the view: not clipped
    Framebuffer fb = draw(scene, 200, 120);
    EXPECT_EQ(test::worldPixel(fb, 58, 43), test::kRed);
    EXPECT_EQ(test::worldPixel(fb, 62, 30), test::kNone);
    EXPECT_EQ(test::worldPixel(fb, 30, 47), test::kNone);
    EXPECT_EQ(test::worldPixel(fb, 155, 85), test::kRed);
    after->removeFromParent();
}

TEST_F(Clipping, TheViewHoldsOnlyItsContainerAndSurvivesLosingIt) {
    ASSERT_EQ(view->getChildrenCount(), 1u);
    EXPECT_EQ(view->getChildren().front(), view->getContainer());
    view->removeAllChildren();
    frame();  // drains the pool: only the view's own hold keeps the container
    view->setViewSize(Size(80, 40));
    view->setContentOffset(Vec2(-20, -30));
    EXPECT_EQ(view->getContentOffset(), Vec2(-20, -30));
    Framebuffer fb = draw(scene, 200, 120);
    EXPECT_EQ(test::worldPixel(fb, 30, 30), test::kNone);
}

}  // namespace
}  // namespace lw
