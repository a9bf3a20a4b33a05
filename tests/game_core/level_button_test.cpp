// The level buttons' touch handling on a three-page table, driven by real touches.

#include "engine/core/EventDispatcher.h"
#include "engine/core/Layer.h"
#include "engine/render/ScrollView.h"
#include "tests/game_core/core_env.h"

namespace core_test {
namespace {

// A page is exactly as large as the table's view, so page p begins at p * kH in the content and an
// offset of -p * kH fills the view with it.
constexpr float kW = 870.f;
constexpr float kH = 1430.f;
constexpr int kPages = 3;

/// Every page holds 15 buttons of 100 x 100 in a 3 x 5 grid; slot s sits at buttonPos(s).
lw::Vec2 buttonPos(int tag) {
    // The remainder gives the column and the quotient the row. Tag 4 is column 1, row 1, at (430,
    // 450); tag 14 is column 2, row 4, at (710, 1200).
    return lw::Vec2(150.f + 280.f * (tag % 3), 200.f + 250.f * (tag / 3));
}

// Supplies the table's pages and collects the levels that the buttons report. The button callbacks
// capture this object, so it has to outlive the table's cells.
class Pages : public lw::TableViewDataSource {
public:
    explicit Pages(UiManager* ui) : ui_(ui) {}
    lw::Size cellSizeForTable(lw::TableView*) override { return lw::Size(kW, kH); }
    ssize_t numberOfCellsInTableView(lw::TableView*) override { return kPages; }
    // Buttons and listeners are made only for a new cell. A reused cell keeps its own and merely
    // gets another index, so a button's level has to come from the cell's current index and the
    // button's tag, not from a number fixed at creation.
    lw::TableViewCell* tableCellAtIndex(lw::TableView* table, ssize_t idx) override {
        lw::TableViewCell* cell = table->dequeueCell();
        if (!cell) {
            cell = lw::TableViewCell::create();
            lw::Node* page = lw::Node::create();
            page->setContentSize(lw::Size(kW, kH));
            cell->addChild(page, 0, 1);
            for (int tag = 0; tag < 15; ++tag) {
                lw::Node* button = lw::Node::create();
                button->setContentSize(lw::Size(100, 100));
                button->setAnchorPoint(lw::Vec2(0.5f, 0.5f));
                button->setPosition(buttonPos(tag));
                // The tag is the button's slot on the page. The reported level is page * 15 + tag
                // + 1, so tag 4 on page 2 is level 35.
                page->addChild(button, 1, tag);
                ui_->AddTouchListener(button,
                                      [this](lw::Node*, int level) { fired.push_back(level); });
            }
        }
        cell->setIdx(idx);
        return cell;
    }
    std::vector<int> fired;

private:
    UiManager* ui_;
};

class LevelButtonTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        startAtHome();
        pages_ = std::make_unique<Pages>(ui());
        table_ = lw::TableView::create(pages_.get(), lw::Size(kW, kH));
        table_->setDirection(lw::ScrollView::Direction::VERTICAL);
        // Page 0 lies at the bottom of the content and later pages above it, which drawnAt relies
        // on when it adds page * kH.
        table_->setVerticalFillOrder(lw::TableView::VerticalFillOrder::BOTTOM_UP);
        table_->setBounceable(false);
        table_->setTouchEnabled(false);  // only the buttons' own handling is under test
        homeLayer()->addChild(table_, 5, 3);
        table_->reloadData();
        ui()->LevelTableView(table_);
        // High enough to unlock all 3 * 15 = 45 levels; the test about locking sets its own value.
        ui()->PlayerLevel(100);
        frame();
    }
    // The order matters. The manager lets go of the table while it still exists, the base class
    // then ends the game, and the data source goes last because the table and the button callbacks
    // point to it.
    void TearDown() override {
        ui()->LevelTableView(nullptr);
        CoreTest::TearDown();
        pages_.reset();
    }

    void scrollTo(float y) {
        table_->setContentOffset(lw::Vec2(0, y));
        // Confirms that the table took the offset as given, since drawnAt would otherwise compute
        // positions that are not on screen.
        ASSERT_FLOAT_EQ(table_->getContentOffset().y, y);
    }
    // Sends a full press, move and release. The move is sent even when both points are equal.
    void tap(const lw::Vec2& at, const lw::Vec2& end) {
        lw::EventDispatcher* events = lw::Director::getInstance()->getEventDispatcher();
        events->dispatchTouch(lw::EventTouch::EventCode::BEGAN, 0, at);
        events->dispatchTouch(lw::EventTouch::EventCode::MOVED, 0, end);
        events->dispatchTouch(lw::EventTouch::EventCode::ENDED, 0, end);
    }
    void tap(const lw::Vec2& at) { tap(at, at); }
    /// Where the button of `tag` on `page` is drawn at scroll offset y.
    static lw::Vec2 drawnAt(int page, int tag, float y) {
        // At y = -1859, which is -1.3 pages, tag 14 of page 1 is drawn at height 1200 + 1430 -
        // 1859 = 771 and tag 0 of page 2 at 200 + 2860 - 1859 = 1201.
        return buttonPos(tag) + lw::Vec2(0, page * kH + y);
    }

    std::unique_ptr<Pages> pages_;
    lw::TableView* table_ = nullptr;
};

TEST_F(LevelButtonTest, AtRestOnAPageOnlyItsButtonsReact) {
    scrollTo(-2 * kH);
    tap(drawnAt(2, 4, -2 * kH));
    EXPECT_EQ(pages_->fired, std::vector<int>{2 * 15 + 4 + 1});
    EXPECT_FLOAT_EQ(ui()->TouchYCorrection(), 0.f);
    EXPECT_EQ(ui()->PressedLevel(), -1);
    EXPECT_FALSE(ui()->IsButtonPressed());
}

TEST_F(LevelButtonTest, BetweenTwoPagesEachButtonReactsWhereItIsDrawn) {
    const float y = -1.3f * kH;
    scrollTo(y);
    tap(drawnAt(2, 0, y));
    tap(drawnAt(1, 14, y));  // page 1's top row shows in the lower 0.3 of the screen
    EXPECT_EQ(pages_->fired, (std::vector<int>{2 * 15 + 1, 15 + 14 + 1}));
    // Page 0 is out of view: its buttons' own coordinates press nothing.
    tap(buttonPos(7));
    // The tap is at (430, 700). Page 1's buttons in that column end at 571 and begin again at 721,
    // so the point lies in a gap and no visible button may answer either.
    EXPECT_EQ(pages_->fired.size(), 2u);
}

// Level 1 opens even at player level 0. Above that the player's own level is the last one open: at
// player level 5, tag 5 is level 6 and stays silent, while tag 4 is level 5 and fires.
TEST_F(LevelButtonTest, LevelsAboveThePlayersLevelAreLocked) {
    scrollTo(0);
    ui()->PlayerLevel(0);
    tap(drawnAt(0, 1, 0));
    EXPECT_TRUE(pages_->fired.empty()) << "level 2 is locked at player level 0";
    tap(drawnAt(0, 0, 0));
    EXPECT_EQ(pages_->fired, std::vector<int>{1});

    ui()->PlayerLevel(5);
    tap(drawnAt(0, 5, 0));
    tap(drawnAt(0, 4, 0));
    EXPECT_EQ(pages_->fired, (std::vector<int>{1, 5}));
}

// The squared distances are 400 and 484, which fire, and 625 and 512, which do not. Each end point
// is still inside the 100 x 100 button, so it is the distance that decides and not leaving the
// button.
TEST_F(LevelButtonTest, APressFiresOnlyWhenTheFingerStaysWithin500SquaredPoints) {
    struct Case {
        float dx, dy;
        bool fires;
    };
    scrollTo(0);
    for (Case c :
         {Case{20, 0, true}, Case{0, -22, true}, Case{25, 0, false}, Case{16, 16, false}}) {
        SCOPED_TRACE(c.dx);
        pages_->fired.clear();
        const lw::Vec2 at = drawnAt(0, 6, 0);
        tap(at, at + lw::Vec2(c.dx, c.dy));
        EXPECT_EQ(pages_->fired.size(), c.fires ? 1u : 0u);
        EXPECT_FALSE(ui()->IsButtonPressed());
    }
}

// The moved state follows the latest position and is not kept once set: 300 points away sets it,
// and coming back to a squared distance of 50 clears it, so the release counts as a press.
TEST_F(LevelButtonTest, LeavingTheButtonAndComingBackStillFires) {
    scrollTo(0);
    lw::EventDispatcher* events = lw::Director::getInstance()->getEventDispatcher();
    const lw::Vec2 at = drawnAt(0, 2, 0);
    events->dispatchTouch(lw::EventTouch::EventCode::BEGAN, 0, at);
    EXPECT_TRUE(ui()->IsButtonPressed());
    EXPECT_EQ(ui()->PressedLevel(), 3);
    events->dispatchTouch(lw::EventTouch::EventCode::MOVED, 0, at + lw::Vec2(300, 0));
    EXPECT_TRUE(ui()->IsButtonMoved());
    events->dispatchTouch(lw::EventTouch::EventCode::MOVED, 0, at + lw::Vec2(5, 5));
    EXPECT_FALSE(ui()->IsButtonMoved());
    events->dispatchTouch(lw::EventTouch::EventCode::ENDED, 0, at + lw::Vec2(5, 5));
    EXPECT_EQ(pages_->fired, std::vector<int>{3});
    EXPECT_FLOAT_EQ(ui()->PressedButton()->getScale(), 1.f);
}

TEST_F(LevelButtonTest, ACancelledPressResetsTheLevelAndTheScaleSoTheNextTapOpensItsOwnLevel) {
    scrollTo(0);
    lw::EventDispatcher* events = lw::Director::getInstance()->getEventDispatcher();
    const lw::Vec2 first = drawnAt(0, 2, 0);
    events->dispatchTouch(lw::EventTouch::EventCode::BEGAN, 0, first);
    ASSERT_EQ(ui()->PressedLevel(), 3);
    // Fetched while the button is held, so that the same node's scale can be compared before and
    // after the cancel.
    lw::Node* pressed = ui()->PressedButton();
    ASSERT_NE(pressed, nullptr);
    EXPECT_FLOAT_EQ(pressed->getScale(), 0.8f);
    events->dispatchTouch(lw::EventTouch::EventCode::CANCELLED, 0, first);
    EXPECT_EQ(ui()->PressedLevel(), -1);
    EXPECT_FALSE(ui()->IsButtonPressed());
    EXPECT_FLOAT_EQ(pressed->getScale(), 1.f);
    EXPECT_TRUE(pages_->fired.empty());

    // Tag 4 is level 5. A level left over from the cancelled press would show up here as 3.
    tap(drawnAt(0, 4, 0));
    EXPECT_EQ(pages_->fired, std::vector<int>{5});
}

}  // namespace
}  // namespace core_test
