// Touches and keys on the level select, injected through the engine's dispatcher: level
// taps, drags, the edge toast, the back key and the HUD buttons.

#include "MainScene.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Node.h"
#include "engine/render/Menu.h"
#include "engine/render/Sprite.h"
#include "engine/services/UserDefault.h"
#include "tests/game_pick/pick_env.h"

namespace pick_test {
namespace {

using InputTest = PickTest;
using Code = lw::EventTouch::EventCode;

size_t clicks(const SoundLog& log) {
    size_t n = 0;
    for (const std::string& e : log.effects) n += e == "Audio/btnClick.wav";
    return n;
}

struct TapCase {
    int playerLevel;
    float offset;  // content offset in window heights
    int page, slot;
    int opened;  // the level the play scene starts, 0 for none
};

TEST_F(InputTest, ATapOnAnOpenLevelPlaysItWhereverThePageIsDrawn) {
    const TapCase cases[] = {
        {16, -1.f, 1, 1, 16},    // the current level
        {20, 0.f, 0, 3, 3},      // a done level is played again
        {16, -1.f, 1, 2, 0},     // a locked level presses nothing
        {0, 0.f, 0, 1, 1},       // a new player's first level
        {0, 0.f, 0, 2, 0},       //
        {40, -1.3f, 1, 14, 29},  // between two pages: the lower page's top row
        {40, -1.3f, 2, 3, 33},   // and the upper page's bottom row
    };
    for (const TapCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "level " << c.playerLevel << " tap " << c.page << "/" << c.slot);
        ui()->PlayerLevel(c.playerLevel);
        openPick();
        pick()->PageTable()->setContentOffset(lw::Vec2(0, c.offset * kH));
        analytics_.clear();
        sounds_.effects.clear();
        lw::Sprite* b = button(c.page, c.slot);
        ASSERT_NE(b, nullptr);
        tap(drawnAt(b));
        if (c.opened) {
            EXPECT_EQ(ui()->CurentScene(), SCENE_GAME);
            EXPECT_EQ(ui()->CurStage(), c.opened);
            EXPECT_FALSE(ui()->IsActive());
            EXPECT_EQ(clicks(sounds_), 1u);
            // The label is the player's level, whichever level was pressed.
            const std::string label = std::to_string(c.playerLevel == 0 ? 1 : c.playerLevel);
            EXPECT_EQ(analytics_, (std::vector<Analytics>{{"play", "level_select", label}}));
        } else {
            EXPECT_EQ(ui()->CurentScene(), SCENE_PICK);
            EXPECT_TRUE(analytics_.empty());
            EXPECT_EQ(clicks(sounds_), 0u);
        }
        openHome();
    }
}

TEST_F(InputTest, AButtonOfAReusedCellPlaysTheLevelItNowShows) {
    ui()->PlayerLevel(40);  // opens on page 2: its cell and buttons are made for page 2
    openPick();
    lw::TableViewCell* made = cell(2);
    pick()->PageTable()->setContentOffset(lw::Vec2(0, 0));
    ASSERT_EQ(cell(0), made);
    tap(drawnAt(button(0, 3)));
    EXPECT_EQ(ui()->CurentScene(), SCENE_GAME);
    EXPECT_EQ(ui()->CurStage(), 3);
}

TEST_F(InputTest, ADragThatMovesTheMapOpensNoLevel) {
    ui()->PlayerLevel(20);  // page 1
    openPick();
    ASSERT_FLOAT_EQ(offsetY(), -kH);
    // Let the table make the cell of page 0 once, so the drag below reuses it. (Making a new
    // cell attaches new button listeners, which drops the press in progress.)
    pick()->PageTable()->setContentOffset(lw::Vec2(0, -0.5f * kH));
    pick()->PageTable()->setContentOffset(lw::Vec2(0, -kH));
    ASSERT_EQ(pick()->PageTable()->freeCellCount(), 1u);
    const lw::Vec2 at = drawnAt(button(1, 1));

    // The finger travels 30 points; the map follows for 22 of them (the first 8 only start
    // the drag), so the finger stays close to the button's own place and the press itself
    // still reads as a tap.
    touch(Code::BEGAN, at);
    touch(Code::MOVED, at + lw::Vec2(0, 8));
    touch(Code::MOVED, at + lw::Vec2(0, 30));
    EXPECT_FLOAT_EQ(offsetY(), -kH + 22.f);
    EXPECT_TRUE(ui()->IsButtonPressed());
    EXPECT_FALSE(ui()->IsButtonMoved());
    touch(Code::ENDED, at + lw::Vec2(0, 30));
    EXPECT_EQ(ui()->CurentScene(), SCENE_PICK);
    EXPECT_TRUE(analytics_.empty());
    EXPECT_EQ(clicks(sounds_), 0u);

    // The next touch is a tap again.
    frames(120);  // let the glide settle
    tap(drawnAt(button(1, 1)));
    EXPECT_EQ(ui()->CurentScene(), SCENE_GAME);
    EXPECT_EQ(ui()->CurStage(), 16);
}

TEST_F(InputTest, DraggingPastTheLastPageShowsTheEdgeToastAtEveryMove) {
    ui()->PlayerLevel(40);  // the top page
    openPick();
    ASSERT_FLOAT_EQ(offsetY(), -2 * kH);
    const lw::Vec2 at(435, 700);
    touch(Code::BEGAN, at);
    touch(Code::MOVED, at + lw::Vec2(0, -10));  // starts the drag, moves nothing
    EXPECT_EQ(toast(), nullptr);
    touch(Code::MOVED, at + lw::Vec2(0, -20));
    lw::Node* first = toast();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(toastText(), kEdgeTextEnglish) << "shown as it stands, '#' included";
    EXPECT_EQ(ui()->PickScene()->getChildByTag(TAG_SCROLL_TIP), nullptr)
        << "the toast is on the layer, not on the scene";
    first->retain();
    touch(Code::MOVED, at + lw::Vec2(0, -30));
    EXPECT_NE(toast(), nullptr);
    EXPECT_EQ(first->getParent(), nullptr) << "each refused move replaces the toast";
    first->release();
    touch(Code::ENDED, at + lw::Vec2(0, -30));
    frames(30);
    EXPECT_FLOAT_EQ(offsetY(), -2 * kH) << "the map never scrolls past its end";
    frames(150);
    EXPECT_EQ(toast(), nullptr) << "the toast goes after 2.5 s";
}

TEST_F(InputTest, TheEdgeToastFollowsTheLanguageSetting) {
    lw::UserDefault::getInstance()->setIntegerForKey("Language", 1);
    ui()->PlayerLevel(40);
    openPick();
    drag(lw::Vec2(435, 700), lw::Vec2(0, -10), 3);
    EXPECT_EQ(toastText(), kEdgeTextChinese);
}

TEST_F(InputTest, DraggingBelowPageZeroShowsNothingAndMovesNothing) {
    ui()->PlayerLevel(3);
    openPick();
    ASSERT_FLOAT_EQ(offsetY(), 0.f);
    drag(lw::Vec2(435, 700), lw::Vec2(0, 10), 5);
    frames(30);
    EXPECT_FLOAT_EQ(offsetY(), 0.f);
    EXPECT_EQ(toast(), nullptr);
    EXPECT_EQ(ui()->PickScene()->getChildByTag(TAG_SCROLL_TIP), nullptr);
}

TEST_F(InputTest, ADragWithinTheMapScrollsWithoutAToast) {
    ui()->PlayerLevel(20);
    openPick();
    drag(lw::Vec2(435, 700), lw::Vec2(0, -10), 5);  // towards the higher pages
    EXPECT_FLOAT_EQ(offsetY(), -kH - 40.f);
    EXPECT_EQ(toast(), nullptr);
}

TEST_F(InputTest, TheNextOpeningRemovesALeftoverToast) {
    ui()->PlayerLevel(40);
    openPick();
    drag(lw::Vec2(435, 700), lw::Vec2(0, -10), 3);
    ASSERT_NE(toast(), nullptr);
    openHome();
    EXPECT_NE(toast(), nullptr) << "leaving does not remove the layer's toast";
    openPick();
    EXPECT_EQ(toast(), nullptr);
}

TEST_F(InputTest, TheBackKeyGoesHomeUnlessItClosesAShopOrTheToast) {
    ui()->PlayerLevel(40);
    openPick();

    // A shop open on the layer (the shop shares tag 101 with the toast).
    lw::Node* shop = lw::Node::create();
    pick()->addChild(shop, 11, TAG_SHOP);
    keyReleased(PickScnene::kBackKey);
    EXPECT_EQ(pick()->getChildByTag(TAG_SHOP), nullptr);
    EXPECT_EQ(ui()->CurentScene(), SCENE_PICK);

    drag(lw::Vec2(435, 700), lw::Vec2(0, -10), 3);
    ASSERT_NE(toast(), nullptr);
    keyReleased(7);  // any key closes it
    EXPECT_EQ(toast(), nullptr);
    EXPECT_EQ(ui()->CurentScene(), SCENE_PICK);
    EXPECT_EQ(clicks(sounds_), 0u);

    keyReleased(7);  // other keys do nothing else
    EXPECT_EQ(ui()->CurentScene(), SCENE_PICK);

    keyReleased(PickScnene::kBackKey);
    EXPECT_EQ(ui()->CurentScene(), SCENE_MAIN);
    EXPECT_EQ(clicks(sounds_), 1u);
}

TEST_F(InputTest, TheShopButtonReportsThePlayersLevelAsItIs) {
    ui()->PlayerLevel(0);
    openPick();
    tap(drawnAt(pick()->ShopButton()));
    EXPECT_EQ(clicks(sounds_), 1u);
    EXPECT_EQ(analytics_, (std::vector<Analytics>{{"coin_shop", "coin_add", "0"}}));
    EXPECT_EQ(ui()->CurentScene(), SCENE_PICK);
}

TEST_F(InputTest, TheEventButtonPlaysTheEventLevelWithoutAClick) {
    ui()->VersionCode(3);
    ui()->ActiveVersion(3);
    ui()->EndTime(1000);
    dynamic_cast<MainScene*>(ui()->MainSceneScene()->getChildByTag(TAG_MAIN_LAYER))
        ->StrActiveText("An event");
    openPick();
    ASSERT_TRUE(pick()->ActivityButton()->isVisible());
    tap(drawnAt(pick()->ActivityButton()));
    EXPECT_EQ(analytics_, (std::vector<Analytics>{
                              {"event_IndependenceDay", "event_button", "IndependenceDay_play"}}));
    EXPECT_EQ(ui()->CurentScene(), SCENE_GAME);
    EXPECT_TRUE(ui()->IsActive());
    EXPECT_EQ(clicks(sounds_), 0u);
}

}  // namespace
}  // namespace pick_test
