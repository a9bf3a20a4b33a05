#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/core/Actions.h"
#include "engine/render/Animation.h"
#include "engine/render/PageView.h"
#include "engine/render/Sprite.h"
#include "tests/render/EngineFixture.h"

namespace lw {
namespace {

using Code = EventTouch::EventCode;

class Paging : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        std::string pic = picture("page.png", test::solidImage(8, 8, 9, 9, 9));
        view = ui::PageView::create();
        view->setContentSize(Size(100, 50));
        view->setPosition(Vec2(10, 20));
        view->removeAllPages();
        for (int i = 0; i < 3; ++i) {
            ui::Layout* page = ui::Layout::create();
            page->setContentSize(Size(100, 50));
            ui::ImageView* img = ui::ImageView::create(pic);
            img->setContentSize(Size(67, 45));
            img->setPosition(Vec2(45, 25));
            page->addChild(img);
            view->insertPage(page, i);
        }
        view->addEventListener([this](Ref* sender, ui::PageView::EventType type) {
            EXPECT_EQ(sender, view);
            events.push_back({static_cast<int>(type), view->getCurrentPageIndex()});
        });
        holder = Node::create();
        holder->addChild(view);
        scene->addChild(holder);
    }
    void swipe(Vec2 from, float dx) {
        touch(Code::BEGAN, 1, from);
        touch(Code::MOVED, 1, from + Vec2(dx / 2, 0));
        touch(Code::MOVED, 1, from + Vec2(dx, 0));
        touch(Code::ENDED, 1, from + Vec2(dx, 0));
    }
    ui::PageView* view = nullptr;
    Node* holder = nullptr;
    std::vector<std::pair<int, ssize_t>> events;
};

TEST_F(Paging, PagesAreSetFromCodeAtOnceAndWithoutEvents) {
    EXPECT_EQ(view->getPages().size(), 3u);
    EXPECT_EQ(view->getCurrentPageIndex(), 0);
    view->setCurrentPageIndex(2);
    EXPECT_EQ(view->getCurrentPageIndex(), 2);
    view->scrollToPage(1);
    EXPECT_EQ(view->getCurrentPageIndex(), 1);
    view->setCurrentPageIndex(7);
    EXPECT_EQ(view->getCurrentPageIndex(), 2);
    view->setCurrentPageIndex(-1);
    EXPECT_EQ(view->getCurrentPageIndex(), 0);
    EXPECT_TRUE(events.empty());
    // The image widget takes its explicit size.
    auto* img = dynamic_cast<ui::ImageView*>(view->getPage(0)->getChildren().back());
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->getContentSize(), Size(67, 45));
    Rect drawn = img->getRenderer()->getBoundingBox();
    EXPECT_FLOAT_EQ(drawn.size.width, 67);
    // Inserting in front shifts the others.
    ui::Layout* first = ui::Layout::create();
    view->insertPage(first, 0);
    EXPECT_EQ(view->getPage(0), first);
    EXPECT_EQ(view->getPages().size(), 4u);
    view->removeAllPages();
    EXPECT_TRUE(view->getPages().empty());
    EXPECT_EQ(view->getCurrentPageIndex(), 0);
}

TEST_F(Paging, SwipesTurnOnePageAndReportTurning) {
    swipe(Vec2(80, 40), -40);  // leftwards, more than a sixth of the width
    EXPECT_EQ(view->getCurrentPageIndex(), 1);
    swipe(Vec2(80, 40), -40);
    EXPECT_EQ(view->getCurrentPageIndex(), 2);
    swipe(Vec2(80, 40), -40);  // no page after the last
    EXPECT_EQ(view->getCurrentPageIndex(), 2);
    swipe(Vec2(30, 40), 40);
    EXPECT_EQ(view->getCurrentPageIndex(), 1);
    swipe(Vec2(30, 40), 10);  // past the drag threshold but too short to turn
    EXPECT_EQ(view->getCurrentPageIndex(), 1);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], (std::pair<int, ssize_t>{0, 1}));
    EXPECT_EQ(events[2], (std::pair<int, ssize_t>{0, 2}));
    EXPECT_EQ(events[4], (std::pair<int, ssize_t>{0, 1}));
    tap(Vec2(50, 40));  // a tap is no turn
    EXPECT_EQ(events.size(), 5u);
}

TEST_F(Paging, HitTestsFollowTheParentsTransform) {
    // Scaled to half around the holder's origin: the view now covers (5, 10)-(55, 35).
    holder->setScale(0.5f);
    swipe(Vec2(80, 40), -40);  // where it was before: nothing
    EXPECT_EQ(view->getCurrentPageIndex(), 0);
    EXPECT_TRUE(events.empty());
    swipe(Vec2(50, 20), -30);  // inside the scaled box; 60 of the view's own units
    EXPECT_EQ(view->getCurrentPageIndex(), 1);
    holder->setVisible(false);
    swipe(Vec2(50, 20), -30);
    EXPECT_EQ(view->getCurrentPageIndex(), 1);
}

TEST_F(Paging, OnlyTheCurrentPageIsDrawnInsideTheViewsBox) {
    Framebuffer fb = draw(scene, 200, 100);
    // Page 0's picture is inside; page 1's would start at x = 110 + 11 without clipping.
    EXPECT_EQ(test::worldPixel(fb, 40, 45).a, 255);
    EXPECT_EQ(test::worldPixel(fb, 130, 45).a, 0);
    // A picture added to the view itself, over its top edge and on top of everything.
    Sprite* badge = Sprite::create(picture("badge.png", test::solidImage(20, 20, 0, 0, 255)));
    badge->setPosition(Vec2(50, 50));
    view->addChild(badge, std::numeric_limits<int>::max());
    fb = draw(scene, 200, 100);
    EXPECT_EQ(test::worldPixel(fb, 60, 65), test::kBlue);
    EXPECT_EQ(test::worldPixel(fb, 60, 75), test::kNone);
}

TEST_F(Paging, ASquashedViewIgnoresTheFingerUntilItHasAreaAgain) {
    touch(Code::BEGAN, 1, Vec2(80, 40));
    holder->setScale(0);  // a popup closing under the finger
    touch(Code::MOVED, 1, Vec2(20, 40));
    touch(Code::ENDED, 1, Vec2(20, 40));
    EXPECT_EQ(view->getCurrentPageIndex(), 0);
    holder->setScale(1);
    Framebuffer fb = draw(scene, 200, 100);
    EXPECT_EQ(test::worldPixel(fb, 40, 45).a, 255);  // the strip did not move off
    swipe(Vec2(80, 40), -40);
    EXPECT_EQ(view->getCurrentPageIndex(), 1);
}

TEST_F(Paging, RemovingEveryChildLeavesAWorkingView) {
    ASSERT_EQ(view->getChildrenCount(), 1u);  // the strip of pages, nothing else
    view->removeAllChildren();
    frame();
    view->setContentSize(Size(80, 40));
    view->setCurrentPageIndex(2);
    EXPECT_EQ(view->getCurrentPageIndex(), 2);
    EXPECT_EQ(test::worldPixel(draw(scene, 200, 100), 40, 45), test::kNone);
}

class FrameAnimation : public test::EngineFixture {};

TEST_F(FrameAnimation, ShowsEachFrameForItsDelayAndRestoresTheOriginal) {
    std::vector<std::string> names;
    for (int i = 1; i <= 5; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "loading/ray_%02d.png", i);
        picture(name, test::solidImage(i, 1, 255, 255, 255));  // frame i is i wide
        names.push_back(name);
    }
    Sprite* ray = Sprite::create(picture("own.png", test::solidImage(9, 9, 1, 1, 1)));
    scene->addChild(ray);
    Animation* anim = Animation::create();
    for (const auto& n : names) anim->addSpriteFrameWithFile(n);
    anim->setDelayPerUnit(0.1f);
    anim->setRestoreOriginalFrame(true);
    EXPECT_FLOAT_EQ(anim->getDuration(), 0.5f);
    auto* forever = RepeatForever::create(Animate::create(anim));
    ray->runAction(forever);
    std::vector<float> widths;
    for (int i = 0; i < 12; ++i) {
        frame(0.1f);
        widths.push_back(ray->getContentSize().width);
    }
    // First tick starts at frame 1; then one frame per 0.1 s, looping.
    EXPECT_EQ(widths, (std::vector<float>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2}));
    ray->stopAllActions();
    EXPECT_EQ(ray->getContentSize(), Size(9, 9));
}

}  // namespace
}  // namespace lw
