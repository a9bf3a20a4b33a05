#pragma once
// The level-select layer: every normal level of "Stage/StageLevel" as a button on a vertical
// stack of window-sized pages (page 0, levels 1-15, at the bottom), with the score box, the
// coin box with its shop button and, while an event runs, the event button and its countdown.
//
// Built once by the loading scene and kept for the life of the app; reInit() refreshes it at
// every opening. The layer is the data source and the delegate of its page table, one cell a
// page; the buttons of a page are plain sprites whose touches UiManager handles.

#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Geometry.h"
#include "engine/core/Layer.h"
#include "engine/render/ScrollView.h"

namespace lw {
class Label;
class MenuItem;
class Ref;
class Scene;
class Sprite;
}  // namespace lw

class PickScnene : public lw::Layer, public lw::TableViewDataSource, public lw::TableViewDelegate {
public:
    static constexpr int kButtonsPerPage = 15;
    /// Child tags inside a page cell.
    static constexpr int kPagePictureTag = 40;  // the page picture, child of the cell
    static constexpr int kNumberLabelTag = 32;  // the level number, child of a button
    static constexpr int kStarHolderTag = 10;   // the star holder, child of a done button
    static constexpr int kFirstStarTag = 11;    // stars 11, 12, 13 in the holder
    static constexpr int kTableTag = 3;
    static constexpr int kBackKey = 6;

    static constexpr const char* kDonePicture = "PickScene/guan_qia_an_niu_1_normal.png";
    static constexpr const char* kLockedPicture = "PickScene/guan_qia_an_niu_2.png";
    static constexpr const char* kCurrentPicture = "PickScene/guan_qia_an_niu_3_normal.png";
    static constexpr const char* kLitStar = "PickScene/xing_xing_1.png";
    static constexpr const char* kUnlitStar = "PickScene/xing_xing_2.png";

    enum class ButtonState { Done, Current, Locked };

    /// A scene holding a new level-select layer at z 2 with tag 3.
    static lw::Scene* createScene();
    static PickScnene* create();

    ~PickScnene() override;
    bool init() override;

    /// Refreshes the labels, the buttons, the page shown and the event widgets; called before
    /// every switch to the level select.
    void reInit();
    /// Teardown at quit: lets go of the held pictures and clears UiManager's table.
    void destroy();
    /// How often reInit() has run (the openings of the level select).
    int ReInitCount() const { return reInitCount_; }

    /// The player's page and slot from the player's level.
    void calData();
    /// Shows `page` (from the top end that a reload leaves), then lets the table refresh.
    void scrollToCell(int page, bool animated);
    /// Shows and lights the stars of a done level's button (making the holder when needed).
    void addStar(int level, lw::Sprite* button);
    /// Hides the button's star holder when it has one.
    void SetStarDisappear(lw::Sprite* button);
    /// The table's edge callback: the toast of tipConfig row 1 past the last page.
    void ShowScrollTip(bool atTop);

    void ShopBtnCallBack(lw::Ref* sender);
    /// The coin shop that the shop button adds under TAG_SHOP; null when it cannot be built.
    static lw::Node* createShopLayer();
    void activityBtnCallback(lw::Ref* sender);
    /// Handed to UiManager::AddTouchListener for every level button.
    void levelBtnCallback(lw::Node* button, int level);
    void onKeyReleasedCallBack(lw::EventKeyboard::KeyCode key, lw::Event* event);

    // ---- table data source and delegate ----
    lw::Size cellSizeForTable(lw::TableView* table) override;
    lw::TableViewCell* tableCellAtIndex(lw::TableView* table, ssize_t idx) override;
    ssize_t numberOfCellsInTableView(lw::TableView* table) override;

    // ---- rules, kept apart from the nodes ----
    /// Page (0-based) and slot (1-15) of a level; 0 is read as 1 and slot 0 is slot 15 of
    /// the page before.
    static void PageAndSlot(int level, int& page, int& slot);
    /// The state of slot `slot` of `page` for the player's page and slot.
    static ButtonState StateOf(int page, int slot, int playerPage, int playerSlot);
    /// Stars of a done level from its bonus words and the ones found (both joined by "|").
    static int StarCount(const std::string& bonusWords, const std::string& foundWords);
    /// A "x|y" button place; each part read by its leading digits (none reads 0, a missing
    /// part too).
    static lw::Vec2 ParseButtonPos(const std::string& text);
    /// "H: M: S" of the remaining seconds, truncated to whole seconds.
    static std::string CountdownText(float remaining);

    // ---- what the layer shows (read by tests and tools) ----
    lw::TableView* PageTable() const { return table_; }
    int PageCount() const { return pageCount_; }
    int PlayerPage() const { return playerPage_; }
    int PlayerSlot() const { return playerSlot_; }
    lw::Label* ScoreLabel() const { return scoreLabel_; }
    lw::Label* MoneyLabel() const { return moneyLabel_; }
    lw::Label* TimeLabel() const { return timeLabel_; }
    lw::Sprite* TimeBox() const { return timeBox_; }
    lw::Sprite* Glow() const { return glow_; }
    lw::MenuItem* ActivityButton() const { return activityBtn_; }
    lw::MenuItem* ShopButton() const { return shopBtn_; }
    /// The held page picture of "box/PicMap" row `row`, or null.
    lw::Sprite* PagePicture(int row) const;

protected:
    PickScnene();

private:
    void buildHud();
    void buildTable();
    /// Recomputes the page count from "Stage/StageLevel".
    void countPages();
    /// The per-frame step while the scene runs: the event countdown.
    void updateCountdown(float dt);
    void setEventWidgetsVisible(bool visible);
    /// Fills a page cell: a new one, or one the table hands back for reuse.
    void fillCell(lw::TableViewCell* cell, int page, bool reused);
    /// The button picture of a state.
    lw::Sprite* pictureOf(ButtonState state) const;
    /// Drops every held picture.
    void releasePictures();

    int reInitCount_ = 0;
    int pageCount_ = 0;
    int playerPage_ = 0;
    int playerSlot_ = 1;

    std::vector<lw::Sprite*> pagePictures_;            // one per "box/PicMap" row, held
    std::vector<std::vector<lw::Vec2>> buttonPlaces_;  // per row, slots 1-15
    lw::Sprite* currentPicture_ = nullptr;             // held
    lw::Sprite* donePicture_ = nullptr;                // held
    lw::Sprite* lockedPicture_ = nullptr;              // held

    lw::TableView* table_ = nullptr;
    lw::Label* scoreLabel_ = nullptr;
    lw::Label* moneyLabel_ = nullptr;
    lw::MenuItem* shopBtn_ = nullptr;
    lw::MenuItem* activityBtn_ = nullptr;
    lw::Sprite* glow_ = nullptr;
    lw::Sprite* timeBox_ = nullptr;
    lw::Label* timeLabel_ = nullptr;
};
