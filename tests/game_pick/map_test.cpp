// The map as the player sees it after an opening: the page shown, the pages' pictures and
// button places, button states, numbers and stars, the reuse of cells, the HUD labels and the
// page arithmetic of the level buttons.

#include "csvreader/CsvReader.h"
#include "engine/core/Director.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"
#include "engine/services/UserDefault.h"
#include "tests/game_pick/pick_env.h"

namespace pick_test {
namespace {

lw::Rect frameRect(const char* name) {
    return lw::SpriteFrameCache::getInstance()->getSpriteFrameByName(name)->getRect();
}

/// 'D' done, 'C' current, 'L' locked: read from the picture a button shows.
char stateShown(lw::Sprite* button) {
    const lw::Rect r = button->getTextureRect();
    if (r.equals(frameRect(PickScnene::kDonePicture))) return 'D';
    if (r.equals(frameRect(PickScnene::kCurrentPicture))) return 'C';
    if (r.equals(frameRect(PickScnene::kLockedPicture))) return 'L';
    return '?';
}

/// Lit stars on a button, or -1 when its star holder is absent or hidden.
int litStars(lw::Sprite* button) {
    lw::Node* holder = button->getChildByTag(PickScnene::kStarHolderTag);
    if (!holder || !holder->isVisible()) return -1;
    int lit = 0;
    for (int k = 0; k < 3; ++k) {
        auto* star =
            dynamic_cast<lw::Sprite*>(holder->getChildByTag(PickScnene::kFirstStarTag + k));
        if (!star) return -2;
        if (star->getTextureRect().equals(frameRect(PickScnene::kLitStar)))
            ++lit;
        else if (!star->getTextureRect().equals(frameRect(PickScnene::kUnlitStar)))
            return -3;
    }
    return lit;
}

using MapTest = PickTest;

struct OpeningCase {
    int playerLevel;
    int lastPlayed;  // "current_stage_play"
    int page;        // the page that fills the window
};

TEST_F(MapTest, OpensOnThePlayersPageOrTheLastPlayedOnceEverythingIsDone) {
    const OpeningCase cases[] = {
        {0, 0, 0},    {1, 0, 0},   {15, 0, 0},
        {16, 0, 1},   {31, 0, 2},  {40, 0, 2},  // the last level
        {41, 17, 1},  {41, 45, 2}, {41, 3, 0},  // every level done: the last played page
        {41, 100, 2},                           // a page past the end shows the top page
        {41, 0, 0},
    };
    for (const OpeningCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "level " << c.playerLevel << " played " << c.lastPlayed);
        ui()->PlayerLevel(c.playerLevel);
        lw::UserDefault::getInstance()->setIntegerForKey("current_stage_play", c.lastPlayed);
        openPick();
        EXPECT_FLOAT_EQ(offsetY(), -c.page * kH);
        ASSERT_NE(cell(c.page), nullptr);
        EXPECT_EQ(pick()->PageTable()->cellsInUse().size(), 1u);
        openHome();
    }
}

TEST_F(MapTest, PagesTakeTheirPictureAndPlacesFromRowPageModRows) {
    ui()->PlayerLevel(40);
    openPick();
    lw::TableView* table = pick()->PageTable();
    for (int page : {2, 1, 0}) {
        SCOPED_TRACE(page);
        table->setContentOffset(lw::Vec2(0, -page * kH));
        const int row = page % 2;
        lw::TableViewCell* c = cell(page);
        ASSERT_NE(c, nullptr);
        auto* picture = dynamic_cast<lw::Sprite*>(c->getChildByTag(PickScnene::kPagePictureTag));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->getTexture(), pick()->PagePicture(row)->getTexture());
        EXPECT_EQ(picture->getTexture(), lw::TextureCache::getInstance()->getTextureForKey(
                                             row ? "map/map_page_2.jpg" : "map/map_page_1.jpg"));
        EXPECT_FLOAT_EQ(picture->getAnchorPoint().x, 0.f);
        EXPECT_FLOAT_EQ(picture->getAnchorPoint().y, 0.f);
        for (int slot = 1; slot <= 15; ++slot) {
            lw::Sprite* b = button(page, slot);
            ASSERT_NE(b, nullptr);
            EXPECT_TRUE(Near(b->getPosition(), buttonPlace(row, slot))) << "slot " << slot;
            auto* number = dynamic_cast<lw::Label*>(b->getChildByTag(PickScnene::kNumberLabelTag));
            ASSERT_NE(number, nullptr);
            EXPECT_EQ(number->getString(), std::to_string(page * 15 + slot));
            // Each button is drawn where its page shows it.
            EXPECT_TRUE(Near(drawnAt(b), buttonPlace(row, slot)));
        }
    }
}

struct StateCase {
    int playerLevel;
    int page;
    const char* states;  // slots 1-15
};

TEST_F(MapTest, ButtonsShowDoneCurrentAndLockedAroundThePlayersLevel) {
    const StateCase cases[] = {
        {0, 0, "CLLLLLLLLLLLLLL"},
        {1, 0, "CLLLLLLLLLLLLLL"},
        {7, 0, "DDDDDDCLLLLLLLL"},
        {15, 0, "DDDDDDDDDDDDDDC"},
        {15, 1, "LLLLLLLLLLLLLLL"},
        {16, 0, "DDDDDDDDDDDDDDD"},
        {16, 1, "CLLLLLLLLLLLLLL"},
        {16, 2, "LLLLLLLLLLLLLLL"},
        {40, 2, "DDDDDDDDDCLLLLL"},
        // Past the last level (40) every level is done; the page still has 15 buttons and
        // the one of level 41 reads as current.
        {41, 2, "DDDDDDDDDDCLLLL"},
        {41, 1, "DDDDDDDDDDDDDDD"},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.playerLevel << " page " << c.page);
        ui()->PlayerLevel(c.playerLevel);
        openPick();
        pick()->PageTable()->setContentOffset(lw::Vec2(0, -c.page * kH));
        std::string shown;
        for (int slot = 1; slot <= 15; ++slot) {
            lw::Sprite* b = button(c.page, slot);
            ASSERT_NE(b, nullptr);
            shown += stateShown(b);
            if (shown.back() == 'D') {
                EXPECT_GE(litStars(b), 1) << "stars on slot " << slot;
            } else {
                EXPECT_EQ(litStars(b), -1) << "no stars on slot " << slot;
            }
        }
        EXPECT_EQ(shown, c.states);
        openHome();
    }
}

TEST_F(MapTest, StarsFollowTheBonusWordsFound) {
    // Levels 2-5 have the bonus words "at|sat"; the others have none.
    std::string some = "at", all = "sat|at", more = "at|sat|tas";
    ui()->AddPlayerData(3, some);
    ui()->AddPlayerData(4, all);
    ui()->AddPlayerData(5, more);
    ui()->AddPlayerData(-2, all);  // the scored list of level 2 does not count
    ui()->PlayerLevel(7);
    openPick();
    const int expected[] = {3, 1, 2, 3, 2, 3};  // levels 1-6
    for (int level = 1; level <= 6; ++level)
        EXPECT_EQ(litStars(button(0, level)), expected[level - 1]) << "level " << level;
}

TEST_F(MapTest, AReusedCellShowsItsNewPageAndStates) {
    std::string all = "at|sat";
    ui()->AddPlayerData(2, all);
    ui()->PlayerLevel(17);  // page 1, slot 2
    openPick();
    lw::TableView* table = pick()->PageTable();
    lw::TableViewCell* first = cell(1);
    ASSERT_NE(first, nullptr);

    // Page 1 leaves the window and page 0 takes its cell.
    table->setContentOffset(lw::Vec2(0, 0));
    ASSERT_EQ(cell(0), first) << "the cell that left is reused";
    for (int slot = 1; slot <= 15; ++slot) {
        SCOPED_TRACE(slot);
        lw::Sprite* b = button(0, slot);
        EXPECT_EQ(stateShown(b), 'D');
        EXPECT_EQ(litStars(b), slot >= 2 && slot <= 5 && slot != 2 ? 1 : 3);
        EXPECT_TRUE(Near(b->getPosition(), buttonPlace(0, slot)));
        EXPECT_EQ(
            dynamic_cast<lw::Label*>(b->getChildByTag(PickScnene::kNumberLabelTag))->getString(),
            std::to_string(slot));
    }
    auto* picture = dynamic_cast<lw::Sprite*>(first->getChildByTag(PickScnene::kPagePictureTag));
    EXPECT_EQ(picture->getTexture(), pick()->PagePicture(0)->getTexture());

    // And back: the done level of page 1 and the current one, with its stars hidden again.
    table->setContentOffset(lw::Vec2(0, -kH));
    ASSERT_EQ(cell(1), first);
    EXPECT_EQ(stateShown(button(1, 1)), 'D');
    EXPECT_EQ(litStars(button(1, 1)), 3);
    EXPECT_EQ(stateShown(button(1, 2)), 'C');
    EXPECT_EQ(litStars(button(1, 2)), -1);
    EXPECT_EQ(stateShown(button(1, 3)), 'L');
    EXPECT_EQ(litStars(button(1, 3)), -1);
    EXPECT_TRUE(Near(button(1, 4)->getPosition(), buttonPlace(1, 4)));
    EXPECT_EQ(picture->getTexture(), pick()->PagePicture(1)->getTexture());
}

TEST_F(MapTest, ScoreAndMoneyAreReadAtEachOpeningOnly) {
    ui()->PlayerScore(1234);
    ui()->PlayerMoney(56);
    openPick();
    EXPECT_EQ(pick()->ScoreLabel()->getString(), "1234");
    EXPECT_EQ(pick()->MoneyLabel()->getString(), "56");
    ui()->PlayerMoney(999);
    frames(3);
    EXPECT_EQ(pick()->MoneyLabel()->getString(), "56") << "not refreshed while showing";
    openHome();
    openPick();
    EXPECT_EQ(pick()->MoneyLabel()->getString(), "999");
}

TEST_F(MapTest, WithoutPageRowsTheMapShowsNoPageAndDoesNotFail) {
    HCSVFile* pages = CsvReader::getInstance()->getCSVFileByName("box/PicMap");
    const std::string header = "id,ImageName\nint,string\nID,picture\n";
    pages->createDBFromMemery(header.data(), header.size());
    ASSERT_EQ(pages->getDataSize(), 0);
    PickScnene* bare = PickScnene::create();
    ASSERT_NE(bare, nullptr);
    ui()->PlayerScore(5);
    bare->reInit();
    EXPECT_EQ(bare->ScoreLabel()->getString(), "5");
    EXPECT_EQ(bare->numberOfCellsInTableView(bare->PageTable()), 0);
    EXPECT_TRUE(bare->PageTable()->cellsInUse().empty());
    bare->destroy();
    ASSERT_EQ(pages->openFile("config/csv/box/PicMap.csv"), 1);
    ASSERT_EQ(pages->getDataSize(), 2);
}

TEST_F(MapTest, DestroyLetsGoOfThePicturesAndTheManagersTable) {
    openPick();
    ASSERT_EQ(ui()->LevelTableView(), pick()->PageTable());
    lw::Texture* page = pick()->PagePicture(0)->getTexture();
    pick()->destroy();
    EXPECT_EQ(ui()->LevelTableView(), nullptr);
    EXPECT_EQ(pick()->PagePicture(0), nullptr);
    // The cell in view still shows its picture.
    auto* shown = dynamic_cast<lw::Sprite*>(cell(0)->getChildByTag(PickScnene::kPagePictureTag));
    EXPECT_EQ(shown->getTexture(), page);
}

struct CorrectionCase {
    float y;  // content offset, in window heights
    int upper;
    float upperCorrection;  // in window heights
    int lower;              // -1 when only one page is in view
    float lowerCorrection;
};

TEST_F(MapTest, LevelButtonsGetTheCorrectionOfTheirVisiblePage) {
    const CorrectionCase cases[] = {
        {0.f, 0, 0.f, -1, 0.f},     {-1.f, 1, 0.f, -1, 0.f},    {-2.f, 2, 0.f, -1, 0.f},
        {-1.3f, 2, 0.7f, 1, -0.3f}, {-0.5f, 1, 0.5f, 0, -0.5f}, {-1.75f, 2, 0.25f, 1, -0.75f},
    };
    ui()->PlayerLevel(40);
    openPick();
    for (const CorrectionCase& c : cases) {
        SCOPED_TRACE(c.y);
        pick()->PageTable()->setContentOffset(lw::Vec2(0, c.y * kH));
        const size_t inView = c.lower < 0 ? 1u : 2u;
        ASSERT_EQ(pick()->PageTable()->cellsInUse().size(), inView);
        for (int slot : {1, 8, 15}) {
            lw::Sprite* b = button(c.upper, slot);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(ui()->getClickLevel(b), c.upper * 15 + slot);
            ui()->getdiffvalue(b);
            EXPECT_NEAR(ui()->TouchYCorrection(), c.upperCorrection * kH, 0.05f);
            if (c.lower < 0) continue;
            b = button(c.lower, slot);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(ui()->getClickLevel(b), c.lower * 15 + slot);
            ui()->getdiffvalue(b);
            EXPECT_NEAR(ui()->TouchYCorrection(), c.lowerCorrection * kH, 0.05f);
        }
    }
}

/// A phone whose screen is relatively taller than the window: the sides are cropped, the
/// whole height shows.
class NarrowScreenTest : public PickTest {
protected:
    lw::Size frameSize() const override { return lw::Size(700, 1430); }
};

/// A screen relatively wider than the window: the top and bottom are cropped.
class WideScreenTest : public PickTest {
protected:
    lw::Size frameSize() const override { return lw::Size(1000, 1430); }
};

struct CropCase {
    int playerLevel;
    int page;
    float originSign;  // the page is shifted by this many visible origins
};

TEST_F(WideScreenTest, ThePlayersHalfOfThePageIsInTheVisibleArea) {
    const float oy = lw::Director::getInstance()->getVisibleOrigin().y;
    ASSERT_GT(oy, 50.f);
    const CropCase cases[] = {
        {16, 1, 1.f},   // slot 1: the lower part of page 1
        {22, 1, 1.f},   // slot 7
        {23, 1, -1.f},  // slot 8: the upper part
        {30, 1, -1.f},  // slot 15
        {1, 0, 0.f},    // page 0 cannot go lower
        {40, 2, 0.f},   // the top page cannot go higher
        {31, 2, 1.f},
    };
    for (const CropCase& c : cases) {
        SCOPED_TRACE(c.playerLevel);
        ui()->PlayerLevel(c.playerLevel);
        openPick();
        EXPECT_NEAR(offsetY(), -c.page * kH + c.originSign * oy, 0.01f);
        openHome();
    }
}

TEST_F(NarrowScreenTest, TheHudSitsInTheVisibleArea) {
    const lw::Vec2 o = lw::Director::getInstance()->getVisibleOrigin();
    const lw::Size vs = lw::Director::getInstance()->getVisibleSize();
    ASSERT_GT(o.x, 50.f);
    openPick();
    EXPECT_TRUE(Near(pick()->TimeBox()->getPosition(),
                     lw::Vec2(0.1f * vs.width + o.x, 0.79f * vs.height + o.y)));
    EXPECT_TRUE(Near(pick()->Glow()->getPosition(),
                     lw::Vec2(0.1f * vs.width + o.x, 0.85f * vs.height + o.y)));
    EXPECT_TRUE(Near(pick()->ActivityButton()->getPosition(),
                     lw::Vec2(0.11f * vs.width + o.x, 0.9f * vs.height + o.y)));
    const lw::Size is = pick()->ShopButton()->getContentSize();
    EXPECT_TRUE(
        Near(pick()->ShopButton()->getPosition(),
             lw::Vec2(vs.width - 0.78f * is.width + o.x, vs.height - 0.75f * is.height + o.y)));
}

}  // namespace
}  // namespace pick_test
