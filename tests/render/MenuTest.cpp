#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/Menu.h"
#include "tests/render/EngineFixture.h"

namespace lw {
namespace {

using Code = EventTouch::EventCode;

class MenuTouch : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        normal = picture("n.png", test::solidImage(20, 20, 255, 255, 255));
        pressed = picture("s.png", test::solidImage(20, 20, 255, 0, 0));
    }
    MenuItemImage* item(const std::string& name, Vec2 pos) {
        MenuItemImage* it =
            MenuItemImage::create(normal, pressed, [this, name](Ref*) { fired.push_back(name); });
        it->setPosition(pos);
        return it;
    }
    std::string normal, pressed;
    std::vector<std::string> fired;
};

TEST_F(MenuTouch, ReleaseOnTheItemFiresAndTheSelectedImageShowsWhilePressed) {
    MenuItemImage* a = item("a", Vec2(50, 50));
    Menu* menu = Menu::create(a, nullptr);
    scene->addChild(menu);
    EXPECT_EQ(menu->getPosition(), Vec2(0, 0));
    EXPECT_EQ(a->getContentSize(), Size(20, 20));

    touch(Code::BEGAN, 1, Vec2(45, 55));
    EXPECT_TRUE(a->isSelected());
    EXPECT_TRUE(a->getSelectedImage()->isVisible());
    EXPECT_FALSE(a->getNormalImage()->isVisible());
    EXPECT_TRUE(fired.empty());
    touch(Code::ENDED, 1, Vec2(45, 55));
    EXPECT_EQ(fired, std::vector<std::string>{"a"});
    EXPECT_FALSE(a->isSelected());
    EXPECT_TRUE(a->getNormalImage()->isVisible());

    // Dragged off before release: nothing.
    touch(Code::BEGAN, 1, Vec2(50, 50));
    touch(Code::MOVED, 1, Vec2(90, 90));
    EXPECT_FALSE(a->isSelected());
    touch(Code::ENDED, 1, Vec2(90, 90));
    EXPECT_EQ(fired.size(), 1u);
    // Outside from the start: nothing.
    tap(Vec2(5, 5));
    EXPECT_EQ(fired.size(), 1u);
    // Disabled: nothing; enabled again: fires.
    a->setEnabled(false);
    tap(Vec2(50, 50));
    EXPECT_EQ(fired.size(), 1u);
    a->setEnabled(true);
    tap(Vec2(50, 50));
    EXPECT_EQ(fired.size(), 2u);
}

TEST_F(MenuTouch, TopmostWinsHiddenIsInertTransparentIsLive) {
    struct Case {
        const char* what;
        int zA, zB;  // local z of a and b (b is added after a)
        bool hideB, clearB;
        const char* winner;
    } cases[] = {
        {"later added is on top", 0, 0, false, false, "b"},
        {"higher z is on top", 1, 0, false, false, "a"},
        {"hidden top lets the lower one take it", 0, 0, true, false, "a"},
        {"transparent top still takes it", 0, 0, false, true, "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fired.clear();
        Menu* menu = Menu::create();
        menu->addChild(item("a", Vec2(50, 50)), c.zA);
        MenuItemImage* b = item("b", Vec2(55, 55));
        menu->addChild(b, c.zB);
        b->setVisible(!c.hideB);
        if (c.clearB) b->setOpacity(0);
        scene->addChild(menu);
        tap(Vec2(52, 52));
        EXPECT_EQ(fired, std::vector<std::string>{c.winner});
        menu->removeFromParent();
    }
}

TEST_F(MenuTouch, AHiddenMenuOrItemLetsTheTouchThrough) {
    Menu* menu = Menu::create(item("a", Vec2(50, 50)), nullptr);
    scene->addChild(menu);
    int below = 0;
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch*, Event*) {
        ++below;
        return true;
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(l, 10);
    tap(Vec2(50, 50));  // swallowed by the menu
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_EQ(below, 0);
    menu->setVisible(false);
    tap(Vec2(50, 50));
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_EQ(below, 1);
    menu->setVisible(true);
    menu->getChildren().front()->setVisible(false);
    tap(Vec2(50, 50));
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_EQ(below, 2);
}

TEST_F(MenuTouch, HitTestsFollowScaledRotatedAndMovedParents) {
    // Panel at (100, 100), scaled 2 and turned a quarter clockwise; the item sits at (10, 0)
    // of the panel: 20 to the right of the panel in its own axes, which the turn points
    // down, so on screen the item is centred at (100, 80) and 40 x 40 big.
    Node* panel = Node::create();
    panel->setPosition(100, 100);
    panel->setScale(2);
    panel->setRotation(90);
    MenuItemImage* a = item("a", Vec2(10, 0));
    Menu* menu = Menu::create(a, nullptr);
    panel->addChild(menu);
    scene->addChild(panel);
    tap(Vec2(110, 110));  // where the item would be without the turn
    EXPECT_TRUE(fired.empty());
    tap(Vec2(100, 80));
    EXPECT_EQ(fired.size(), 1u);
    tap(Vec2(118, 62));  // near a corner of the 40 x 40 box
    EXPECT_EQ(fired.size(), 2u);
    tap(Vec2(100, 58));  // just past its far edge
    EXPECT_EQ(fired.size(), 2u);
    // Squashed to nothing (a popup before it scales in): nothing can be hit.
    panel->setScale(0);
    tap(Vec2(100, 100));
    tap(Vec2(0, 0));
    EXPECT_EQ(fired.size(), 2u);
}

TEST_F(MenuTouch, ACallbackMayRemoveItsOwnMenu) {
    Menu* menu = nullptr;
    MenuItemImage* a = MenuItemImage::create(normal, pressed, [&](Ref* sender) {
        fired.push_back("a");
        EXPECT_NE(sender, nullptr);
        menu->removeFromParent();
    });
    a->setPosition(50, 50);
    menu = Menu::create(a, nullptr);
    scene->addChild(menu);
    frame();  // drain the pool: only the scene holds the menu
    tap(Vec2(50, 50));
    EXPECT_EQ(fired.size(), 1u);
    tap(Vec2(50, 50));
    EXPECT_EQ(fired.size(), 1u);
}

TEST_F(MenuTouch, ItemsFromFramesAndTextButtons) {
    Texture* tex = TextureCache::getInstance()->addImage(normal);
    SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::create(tex, Rect(0, 0, 8, 6)),
                                                    "ui/btn.png");
    MenuItemImage* a = MenuItemImage::create("ui/btn.png", "ui/btn.png", nullptr);
    EXPECT_EQ(a->getContentSize(), Size(8, 6));
    std::filesystem::copy_file(LW_TEST_FONT, dir.file("f.ttf"));
    Label* text = Label::createWithTTF("Privacy Policy", "f.ttf", 20);
    MenuItemLabel* link = MenuItemLabel::create(text, [&](Ref*) { fired.push_back("link"); });
    link->setPosition(100, 100);
    EXPECT_EQ(link->getContentSize(), text->getContentSize());
    Menu* menu = Menu::create(a, link, nullptr);
    scene->addChild(menu);
    tap(Vec2(100, 100));
    EXPECT_EQ(fired, std::vector<std::string>{"link"});
}

}  // namespace
}  // namespace lw
