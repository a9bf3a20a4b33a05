/*
 * Shows the levels as a vertical table of full-screen pages, each a background picture with a
 * fixed number of level buttons. init() builds the screen once: it holds the pictures, reads the
 * button places and creates the table. reInit() then fills in the current numbers, reloads the
 * cells and scrolls to the player's page, so it has to follow init() before the screen is shown.
 * The player's level is turned into a page and a slot, and comparing these with a button's own
 * page and slot decides its picture, its stars and whether it is done, current or locked. Presses
 * and keys end in the manager, which switches the scenes.
 */
#include "PickScnene.h"

#include <cstdlib>
#include <string>

#include "AssetNames.h"
#include "MainScene.h"
#include "ShopPopLayer.h"
#include "SoundManager.h"
#include "UiManager.h"
#include "csvreader/CsvReader.h"
#include "engine/core/ActionEase.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/render/Menu.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"
#include "engine/services/UserDefault.h"
#include "net/SyncTimer.h"
#include "platform/AndroidManager.h"

namespace {

constexpr const char* kPageTable = "box/PicMap";
constexpr const char* kTipTable = "tip/tipConfig";
constexpr const char* kCountdownKey = "PickScnene.countdown";

constexpr float kLabelSize = 30.f;
constexpr float kTimeLabelSize = 25.f;
// Rows count from zero, so this is the second row of the tip table.
constexpr int kEdgeTipRow = 1;
constexpr int kShopZ = 11;
constexpr float kSwingAngle = 20.f;
constexpr float kSwingSeconds = 1.f;
constexpr float kSwingRate = 2.f;
constexpr float kGlowTurn = 90.f;
constexpr float kGlowSeconds = 1.f;

const lw::Vec2 kStarHolderPos(50.f, 85.f);
// Offsets from the star holder: the outer two are level with it, the middle one is 12 higher.
const lw::Vec2 kStarPos[3] = {lw::Vec2(-30.f, 0.f), lw::Vec2(0.f, 12.f), lw::Vec2(30.f, 0.f)};

lw::Director* director() {
    return lw::Director::getInstance();
}

HCSVFile* table(const char* name) {
    // The callers use the result at once, so the level, page and tip tables have to be available
    // before this screen is built.
    return CsvReader::getInstance()->getCSVFileByName(name);
}

/// A picture by name: a sprite frame when a loaded sheet has one, else the file of that name.
lw::Sprite* spriteFor(const std::string& name) {
    lw::SpriteFrameCache* frames = lw::SpriteFrameCache::getInstance();
    if (frames->hasSpriteFrame(name))
        return lw::Sprite::createWithSpriteFrame(frames->getSpriteFrameByName(name));
    return lw::Sprite::create(name);
}

/// Shows the picture of `name` on an existing sprite (frame first, then file).
void showPicture(lw::Sprite* sprite, const std::string& name) {
    lw::SpriteFrameCache* frames = lw::SpriteFrameCache::getInstance();
    if (frames->hasSpriteFrame(name)) {
        sprite->setSpriteFrame(frames->getSpriteFrameByName(name));
        return;
    }
    if (lw::Texture* texture = lw::TextureCache::getInstance()->addImage(name)) {
        sprite->setTexture(texture);
        // The rectangle is set along with the texture, because the sprite may still carry that of
        // a sheet frame and would show just a piece of the new picture. If the file can't be
        // loaded, the old picture stays.
        sprite->setTextureRect(lw::Rect(0, 0, static_cast<float>(texture->getPixelsWide()),
                                        static_cast<float>(texture->getPixelsHigh())));
    }
}

/// The leading decimal digits of `text` as a number (0 without any).
int leadingNumber(const std::string& text) {
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // The largest value that passes is 100000000; one more digit makes at most 1000000009,
        // which still fits an int.
        if (value > 100000000) break;  // far beyond any picture; stops overflow
        value = value * 10 + (c - '0');
    }
    return value;
}

/// The cell of "Stage/StageLevel" column `column` in the row of `level`.
std::string levelCell(int level, const char* column) {
    HCSVFile* levels = table(kLevelTable);
    const int index = levels->getColumnIndex(column);
    const DataSingleRecord* record = levels->getRecord(level - 1);
    // A missing column or row gives an empty text, which StarCount() reads as a level without
    // bonus words.
    if (index < 0 || !record) return std::string();
    return record->getData(index);
}

int readPlayerLevel() {
    const int level = UiManager::getInstance()->PlayerLevel();
    // Level 0 counts as level 1, so the first level is open even while the manager holds no level
    // yet.
    return level == 0 ? 1 : level;
}

}  // namespace

// ---- rules ----

void PickScnene::PageAndSlot(int level, int& page, int& slot) {
    if (level == 0) level = 1;
    page = level / kButtonsPerPage;
    slot = level % kButtonsPerPage;
    // The last button of a page divides evenly and would land on the next page with slot 0. With
    // ten buttons per page, level 20 first gives page 2, slot 0 and is moved to page 1, slot 10;
    // level 21 stays at page 2, slot 1.
    if (slot == 0) {
        slot = kButtonsPerPage;
        page = page - 1 < 0 ? 0 : page - 1;
    }
}

PickScnene::ButtonState PickScnene::StateOf(int page, int slot, int playerPage, int playerSlot) {
    // Pages are compared first and slots only within the same page. For a player at page 1, slot
    // 4, page 0 is done throughout, page 1 is done up to slot 3, and whatever follows slot 4 is
    // locked.
    if (page < playerPage || (page == playerPage && slot < playerSlot)) return ButtonState::Done;
    if (page == playerPage && slot == playerSlot) return ButtonState::Current;
    return ButtonState::Locked;
}

int PickScnene::StarCount(const std::string& bonusWords, const std::string& foundWords) {
    if (bonusWords.empty()) return 3;
    if (foundWords.empty()) return 1;
    // Only the number of words is compared, not the words themselves. With "a|b|c" as bonus words,
    // "a|b" earns two stars and any three found words earn three.
    if (UiManager::split(bonusWords, "|").size() == UiManager::split(foundWords, "|").size())
        return 3;
    return 2;
}

lw::Vec2 PickScnene::ParseButtonPos(const std::string& text) {
    const std::vector<std::string> parts = UiManager::split(text, "|");
    // "120|340" becomes (120, 340) and "120" becomes (120, 0). Only leading digits count, so a
    // fraction is cut off and a minus sign gives 0.
    const float x = parts.size() > 0 ? static_cast<float>(leadingNumber(parts[0])) : 0.f;
    const float y = parts.size() > 1 ? static_cast<float>(leadingNumber(parts[1])) : 0.f;
    return lw::Vec2(x, y);
}

std::string PickScnene::CountdownText(float remaining) {
    // The window comes from the server: a value past what a whole number of seconds can hold
    // shows as the largest one instead of overflowing.
    constexpr float kLongest = 9.0e18f;
    // Converting a float beyond the range of long long is undefined. The limit of 9.0e18 lies just
    // under that type's maximum of about 9.22e18, so both branches convert a value that fits.
    const long long s = remaining >= kLongest ? static_cast<long long>(kLongest)
                                              : static_cast<long long>(remaining);
    const long long h = s / 3600;
    // 3725 seconds give h = 1, m = 62 - 60 = 2 and 5 seconds left, shown as "1: 2: 5" without
    // leading zeros. Hours are not split into days: 90000 seconds show as "25: 0: 0".
    const long long m = s / 60 - 60 * h;
    return std::to_string(h) + ": " + std::to_string(m) + ": " + std::to_string(s % 60);
}

// ---- building ----

lw::Scene* PickScnene::createScene() {
    lw::Scene* scene = lw::Scene::create();
    PickScnene* layer = PickScnene::create();
    if (!scene || !layer) return nullptr;
    scene->addChild(layer, 2, TAG_PICK_LAYER);
    return scene;
}

PickScnene* PickScnene::create() {
    auto* layer = new PickScnene();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

PickScnene::PickScnene() = default;

PickScnene::~PickScnene() {
    releasePictures();
    // The manager's table pointer is cleared only while it is still this layer's, so a table
    // registered by another layer stays in place.
    if (UiManager::hasInstance() && UiManager::getInstance()->LevelTableView() == table_)
        UiManager::getInstance()->LevelTableView(nullptr);
}

bool PickScnene::init() {
    if (!lw::Layer::init()) return false;

    // 1. Pages.
    countPages();

    // 2. One held page picture per "box/PicMap" row, and that row's button places.
    HCSVFile* pages = table(kPageTable);
    const int rows = pages->getDataSize();
    for (int r = 0; r < rows; ++r) {
        CsvRow row = pages->getRowData(r);
        lw::Texture* texture =
            lw::TextureCache::getInstance()->addImage(row["ImageName"].asString());
        // A picture that can't be loaded still gets an empty sprite, so pagePictures_ and
        // buttonPlaces_ keep one entry per row and share their index.
        lw::Sprite* picture =
            texture ? lw::Sprite::createWithTexture(texture) : lw::Sprite::create();
        // The sprite has no parent, so without this reference the autorelease pool would free it.
        // releasePictures() gives it back.
        picture->retain();
        pagePictures_.push_back(picture);
        std::vector<lw::Vec2> places;
        for (int j = 1; j <= kButtonsPerPage; ++j)
            places.push_back(ParseButtonPos(row["buttonPos" + std::to_string(j)].asString()));
        buttonPlaces_.push_back(std::move(places));
    }

    // 3. The three button pictures, held; the player's page.
    currentPicture_ = spriteFor(kCurrentPicture);
    donePicture_ = spriteFor(kDonePicture);
    lockedPicture_ = spriteFor(kLockedPicture);
    // These three are never shown themselves; fillCell() copies their texture and rectangle onto
    // the buttons.
    currentPicture_->retain();
    donePicture_->retain();
    lockedPicture_->retain();
    calData();

    // The HUD, the page table (handed to the manager for the button touches), the keys.
    buildHud();
    buildTable();
    UiManager::getInstance()->LevelTableView(table_);

    auto* keys = lw::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](lw::EventKeyboard::KeyCode key, lw::Event* event) {
        onKeyReleasedCallBack(key, event);
    };
    director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);
    return true;
}

void PickScnene::buildHud() {
    // Positions are worked out from the visible size and origin, so the HUD stays on screen where
    // part of the design area is cut off. The score and coin labels start empty and get their text
    // in reInit().
    const lw::Size vs = director()->getVisibleSize();
    const lw::Vec2 o = director()->getVisibleOrigin();

    lw::Sprite* scoreBox = spriteFor("GamePlay/score_box.png");
    const lw::Size sb = scoreBox->getContentSize();
    // A little more than half the box's own size keeps it off the edge: a box 200 wide has its
    // centre 110 from the left, which leaves a gap of 10.
    scoreBox->setPosition(o.x + 0.55f * sb.width, o.y + vs.height - 0.65f * sb.height);
    addChild(scoreBox, 9);
    scoreLabel_ = lw::Label::createWithTTF("", kFont, kLabelSize);
    scoreLabel_->setAnchorPoint(lw::Vec2(0.5f, 0.5f));
    scoreLabel_->setPosition(sb.width / 2 + 30.f, sb.height / 2);
    scoreBox->addChild(scoreLabel_);

    lw::Sprite* coinBox = spriteFor("GamePlay/gold_box.png");
    const lw::Size cb = coinBox->getContentSize();
    coinBox->setPosition(vs.width - 0.55f * cb.width + o.x, vs.height - 0.65f * cb.height + o.y);
    addChild(coinBox, 8);
    moneyLabel_ = lw::Label::createWithTTF("", kFont, kLabelSize);
    moneyLabel_->setAnchorPoint(lw::Vec2(0.5f, 0.5f));
    moneyLabel_->setPosition(cb.width / 2, cb.height / 2);
    coinBox->addChild(moneyLabel_);

    glow_ = spriteFor("SignLayer/qian_dao_guang.png");
    glow_->setPosition(0.1f * vs.width + o.x, 0.85f * vs.height + o.y);
    addChild(glow_, 10);

    shopBtn_ = lw::MenuItemImage::create("GamePlay/plus_normal.png", "GamePlay/plus_select.png",
                                         "GamePlay/plus_normal.png",
                                         [this](lw::Ref* sender) { ShopBtnCallBack(sender); });
    const lw::Size is = shopBtn_->getContentSize();
    shopBtn_->setPosition(vs.width - 0.78f * is.width + o.x, vs.height - 0.75f * is.height + o.y);
    shopBtn_->setEnabled(true);

    activityBtn_ = lw::MenuItemImage::create(
        "PickScene/activityBtn.png", "PickScene/activityBtn.png", "PickScene/activityBtn.png",
        [this](lw::Ref* sender) { activityBtnCallback(sender); });
    activityBtn_->setPosition(0.11f * vs.width + o.x, 0.9f * vs.height + o.y);
    activityBtn_->setEnabled(true);
    // Rotation turns about the anchor, so the button hangs from the middle of its top edge when it
    // swings.
    activityBtn_->setAnchorPoint(lw::Vec2(0.5f, 1.f));
    activityBtn_->setRotation(kSwingAngle);

    lw::Menu* menu = lw::Menu::create(shopBtn_, activityBtn_);
    menu->setPosition(0, 0);
    addChild(menu, 10);

    timeBox_ = spriteFor("PickScene/shi_jian_kuang.png");
    timeBox_->setPosition(0.1f * vs.width + o.x, 0.79f * vs.height + o.y);
    addChild(timeBox_, 10);

    timeLabel_ = lw::Label::createWithTTF("", kFont, kTimeLabelSize);
    timeLabel_->setPosition(0.1f * vs.width + o.x, 0.79f * vs.height + o.y);
    // Box and label share one point and one z, so the label has to be added after the box to be
    // drawn over it.
    addChild(timeLabel_, 10);
}

void PickScnene::buildTable() {
    const lw::Size win = director()->getWinSize();
    // View and cells both have the window's size, so one page fills the screen. With the bottom-up
    // order, page 0 is the lowest and higher levels lie above it.
    table_ = lw::TableView::create(this, win);
    table_->setDirection(lw::ScrollView::Direction::VERTICAL);
    table_->setVerticalFillOrder(lw::TableView::VerticalFillOrder::BOTTOM_UP);
    table_->setPosition(0, 0);
    table_->setDelegate(this);
    table_->setBounceable(false);
    table_->SetTipCallBack([this](bool atTop) { ShowScrollTip(atTop); }, true);
    addChild(table_, 0, kTableTag);
}

void PickScnene::countPages() {
    const int rows = table(kLevelTable)->getDataSize();
    // Rounds up, so a last page that is only partly filled still counts. With ten buttons per
    // page, 95 levels give 104 / 10 = 10 pages and 90 levels give 99 / 10 = 9.
    pageCount_ = (rows + kButtonsPerPage - 1) / kButtonsPerPage;
}

void PickScnene::calData() {
    PageAndSlot(UiManager::getInstance()->PlayerLevel(), playerPage_, playerSlot_);
}

// ---- opening ----

void PickScnene::reInit() {
    // Can run again on the same layer: the shop is removed, the countdown replaced and the old
    // actions stopped before new ones start.
    ++reInitCount_;
    UiManager* ui = UiManager::getInstance();

    // 1-2. Labels; a shop left open here or the edge toast goes.
    scoreLabel_->setString(std::to_string(ui->PlayerScore()));
    moneyLabel_->setString(std::to_string(ui->PlayerMoney()));
    removeChildByTag(TAG_SHOP, true);

    // 3-4. Pages and buttons.
    countPages();
    // After releasePictures(), or with an empty page table, there is nothing to scroll to; the
    // labels are already up to date by then.
    if (pagePictures_.empty()) return;
    // Comes before the reload, because the cells take their button states from the player's page
    // and slot.
    calData();
    table_->reloadData();

    // 5. The page to show.
    const int level = readPlayerLevel();
    int page = playerPage_;
    // Past the last level the player's own page may not exist, so the page of the level last
    // played is shown. With ten buttons per page and 100 levels, level 101 would mean page 10,
    // while the last one is 9; a stored 37 gives (37 - 1) / 10 = 3. A stored 0 gives page 0, since
    // -1 / 10 rounds to zero.
    if (level > table(kLevelTable)->getDataSize()) {
        const int played = lw::UserDefault::getInstance()->getIntegerForKey("current_stage_play");
        page = (played - 1) / kButtonsPerPage;
    }
    scrollToCell(page, false);

    // 6. The countdown, every frame while the scene runs.
    unschedule(kCountdownKey);
    schedule([this](float dt) { updateCountdown(dt); }, 0.f, kCountdownKey);

    // 7. The glow spins.
    glow_->stopAllActions();
    glow_->runAction(lw::RepeatForever::create(lw::RotateBy::create(kGlowSeconds, kGlowTurn)));

    // 8. The event widgets show while an event runs that this app version takes part in.
    MainScene* home = nullptr;
    // The home layer is looked up by tag; if the scene or the layer is absent, home stays null and
    // the event widgets are hidden.
    if (lw::Scene* homeScene = ui->MainSceneScene())
        home = dynamic_cast<MainScene*>(homeScene->getChildByTag(TAG_MAIN_LAYER));
    const bool eventOn =
        ui->VersionCode() >= ui->ActiveVersion() && home && !home->StrActiveText().empty();
    setEventWidgetsVisible(eventOn);

    // 9. The event button swings from its top edge between 20 and 0 degrees.
    activityBtn_->stopAllActions();
    // The swing is made of relative turns, so it needs its start angle back. Stopped at 7 degrees
    // and restarted from there, it would run between 7 and -13.
    activityBtn_->setRotation(kSwingAngle);
    activityBtn_->runAction(lw::RepeatForever::create(lw::Sequence::create(
        lw::EaseInOut::create(lw::RotateBy::create(kSwingSeconds, -kSwingAngle), kSwingRate),
        lw::EaseInOut::create(lw::RotateBy::create(kSwingSeconds, kSwingAngle), kSwingRate))));
}

void PickScnene::scrollToCell(int page, bool animated) {
    const float wh = director()->getWinSize().height;
    const float oy = director()->getVisibleOrigin().y;
    lw::Vec2 offset = table_->getContentOffset();
    // The shift is added to the current offset and counts from the last page, so the table has to
    // be freshly reloaded; a second call without a reload would add up. With 10 pages 800 high,
    // page 3 adds 6 * 800 = 4800 and page 9 adds nothing.
    offset.y += static_cast<float>(pageCount_ - page - 1) * wh;
    // The lower edge of the visible area is subtracted for slots above 7 and added for the others;
    // when that origin is 0, the slot makes no difference.
    offset.y += playerSlot_ > 7 ? -oy : oy;
    table_->setContentOffset(offset, animated);
    table_->refreshVisibleCells();
}

void PickScnene::setEventWidgetsVisible(bool visible) {
    activityBtn_->setVisible(visible);
    glow_->setVisible(visible);
    timeBox_->setVisible(visible);
    timeLabel_->setVisible(visible);
}

void PickScnene::updateCountdown(float) {
    UiManager* ui = UiManager::getInstance();
    // In floating point: two far-apart server times must not overflow the subtraction.
    const float window = static_cast<float>(static_cast<double>(ui->EndTime()) -
                                            static_cast<double>(ui->StartTime()));
    // The window's length comes from the server's two times, the time used up from the local clock
    // since LastSysTime. With times 1000 and 8200, a login at 50 and a clock of 650, 7200 - 600 =
    // 6600 seconds remain, shown as "1: 50: 0".
    const float remaining = window - (QRTV::syncTimer.totalSeconds - ui->LastSysTime());
    if (remaining <= 0.f) {
        // This method only hides the widgets; showing them again is left to reInit().
        setEventWidgetsVisible(false);
        return;
    }
    timeLabel_->setString(CountdownText(remaining));
}

// ---- the page table ----

lw::Size PickScnene::cellSizeForTable(lw::TableView*) {
    return director()->getWinSize();
}

ssize_t PickScnene::numberOfCellsInTableView(lw::TableView*) {
    // Zero cells without pictures also keeps fillCell() from dividing by an empty list.
    return pagePictures_.empty() ? 0 : pageCount_;
}

lw::TableViewCell* PickScnene::tableCellAtIndex(lw::TableView* view, ssize_t idx) {
    if (pagePictures_.empty()) return nullptr;
    const int page = static_cast<int>(idx);
    // A dequeued cell comes with the page and buttons of its earlier use, so fillCell() is told to
    // refit them instead of adding a second set.
    lw::TableViewCell* cell = view->dequeueCell();
    const bool reused = cell != nullptr;
    if (!cell) cell = lw::TableViewCell::create();
    fillCell(cell, page, reused);
    return cell;
}

lw::Sprite* PickScnene::pictureOf(ButtonState state) const {
    switch (state) {
        case ButtonState::Done:
            return donePicture_;
        case ButtonState::Current:
            return currentPicture_;
        case ButtonState::Locked:
            break;
    }
    return lockedPicture_;
}

void PickScnene::fillCell(lw::TableViewCell* cell, int page, bool reused) {
    // The pictures repeat when there are more pages than rows: with 12 rows, page 14 uses row 2,
    // for the picture and the button places alike.
    const size_t row = static_cast<size_t>(page) % pagePictures_.size();
    lw::Sprite* held = pagePictures_[row];
    const std::vector<lw::Vec2>& places = buttonPlaces_[row];

    lw::Sprite* picture =
        reused ? dynamic_cast<lw::Sprite*>(cell->getChildByTag(kPagePictureTag)) : nullptr;
    if (reused && picture) {
        // Only the texture is exchanged and the sprite's rectangle stays, which suits page
        // pictures of equal size.
        picture->setTexture(held->getTexture());
    } else {
        picture = held->getTexture() ? lw::Sprite::createWithTexture(held->getTexture())
                                     : lw::Sprite::create();
        picture->setAnchorPoint(lw::Vec2(0, 0));
        picture->setTag(kPagePictureTag);
    }

    for (int j = 1; j <= kButtonsPerPage; ++j) {
        // The reverse of PageAndSlot(): with ten buttons per page, page 2 and slot 5 give level
        // 25.
        const int level = page * kButtonsPerPage + j;
        const ButtonState state = StateOf(page, j, playerPage_, playerSlot_);
        lw::Sprite* tpl = pictureOf(state);
        // Button tags run from 0 while slots run from 1, as with the index into places.
        lw::Sprite* button =
            reused ? dynamic_cast<lw::Sprite*>(picture->getChildByTag(j - 1)) : nullptr;
        if (button) {
            button->setPosition(places[j - 1]);
            if (auto* number = dynamic_cast<lw::Label*>(button->getChildByTag(kNumberLabelTag)))
                number->setString(std::to_string(level));
            button->setTexture(tpl->getTexture());
            button->setTextureRect(tpl->getTextureRect());
            // A reused button may still show the stars of the level it had before, so they are
            // either set anew or hidden.
            if (state == ButtonState::Done)
                addStar(level, button);
            else
                SetStarDisappear(button);
            continue;
        }
        button = tpl->getTexture()
                     ? lw::Sprite::createWithTexture(tpl->getTexture(), tpl->getTextureRect())
                     : lw::Sprite::create();
        if (state == ButtonState::Done) addStar(level, button);
        // Only a new button gets a listener; a reused one keeps its own. The level arrives as an
        // argument and is not captured here, so the callback isn't tied to the page that the
        // button was first built for.
        UiManager::getInstance()->AddTouchListener(button,
                                                   [this](lw::Node* pressed, int pressedLevel) {
                                                       levelBtnCallback(pressed, pressedLevel);
                                                   });
        button->setTag(j - 1);
        button->setPosition(places[j - 1]);
        const lw::Size bs = button->getContentSize();
        lw::Label* number = lw::Label::createWithTTF(std::to_string(level), kFont, kLabelSize);
        number->setAnchorPoint(lw::Vec2(0.5f, 0.5f));
        number->setPosition(bs.width / 2 - 2.f, bs.height / 2);
        button->addChild(number, 0, kNumberLabelTag);
        picture->addChild(button);
    }
    // A picture from a reused cell already has its parent; only a new one is attached.
    if (!picture->getParent()) cell->addChild(picture, 0, kPagePictureTag);
}

void PickScnene::addStar(int level, lw::Sprite* button) {
    if (!button) return;
    lw::Node* holder = button->getChildByTag(kStarHolderTag);
    // The holder and its three stars are made once per button and found again by their tags on
    // later calls.
    if (!holder) {
        holder = lw::Node::create();
        holder->setPosition(kStarHolderPos);
        for (int k = 0; k < 3; ++k) {
            lw::Sprite* star = spriteFor(kUnlitStar);
            star->setPosition(kStarPos[k]);
            holder->addChild(star, 0, kFirstStarTag + k);
        }
        button->addChild(holder, 100, kStarHolderTag);
    }
    holder->setVisible(true);
    const int stars =
        StarCount(levelCell(level, "HideWord"), UiManager::getInstance()->queryDd(level));
    // Stars light up from the left: a count of 2 lights the first two and puts out the third.
    // Every star is set in both directions, because the holder may still show another level's
    // count.
    for (int k = 0; k < 3; ++k) {
        if (auto* star = dynamic_cast<lw::Sprite*>(holder->getChildByTag(kFirstStarTag + k)))
            showPicture(star, k < stars ? kLitStar : kUnlitStar);
    }
}

void PickScnene::SetStarDisappear(lw::Sprite* button) {
    if (!button) return;
    // The holder is hidden and not removed, so addStar() can show it again when the button is
    // reused for a finished level.
    if (lw::Node* holder = button->getChildByTag(kStarHolderTag)) holder->setVisible(false);
}

lw::Sprite* PickScnene::PagePicture(int row) const {
    // The index counts rows of the page table, not pages, so it does not wrap around as in
    // fillCell().
    if (row < 0 || static_cast<size_t>(row) >= pagePictures_.size()) return nullptr;
    return pagePictures_[static_cast<size_t>(row)];
}

// ---- touches and keys ----

void PickScnene::ShowScrollTip(bool atTop) {
    if (!atTop) return;
    const bool english = lw::UserDefault::getInstance()->getIntegerForKey("Language") == 0;
    CsvRow row = table(kTipTable)->getRowData(kEdgeTipRow);
    UiManager::getInstance()->ShowScrollTip(this, row[english ? "english" : "chinese"].asString());
}

void PickScnene::levelBtnCallback(lw::Node*, int level) {
    // A finger that has dragged the table and lifts over a button was scrolling, so this is not
    // taken as a press.
    if (table_ && table_->isTouchMoved()) return;
    SoundManager::playClick();
    const int open = readPlayerLevel();
    // A locked level opens nothing, but the press still clicks and is reported. The report carries
    // the player's highest open level, not the one pressed.
    if (level <= open) UiManager::getInstance()->OpenScence(SCENE_GAME, level, false);
    reportAnalytics("play", "level_select", std::to_string(open));
}

lw::Node* PickScnene::createShopLayer() {
    return ShopPopLayer::create();
}

void PickScnene::ShopBtnCallBack(lw::Ref*) {
    SoundManager::playClick();
    // The tag is what reInit() uses to clear a shop left open. If no shop can be made, the press
    // is still reported.
    if (lw::Node* shop = createShopLayer()) addChild(shop, kShopZ, TAG_SHOP);
    reportAnalytics("coin_shop", "coin_add",
                    std::to_string(UiManager::getInstance()->PlayerLevel()));
}

void PickScnene::activityBtnCallback(lw::Ref*) {
    reportAnalytics("event_IndependenceDay", "event_button", "IndependenceDay_play");
    // Passes -1 and true, where a level button passes its own number and false.
    UiManager::getInstance()->OpenScence(SCENE_GAME, -1, true);
}

void PickScnene::onKeyReleasedCallBack(lw::EventKeyboard::KeyCode key, lw::Event*) {
    // The shop comes before the check of the key, so any released key can close it. Once the
    // manager reports it removed, the same key does not also leave the screen.
    if (UiManager::getInstance()->RemoveShopLayer(this)) return;
    if (static_cast<int>(key) != kBackKey) return;
    SoundManager::playClick();
    UiManager::getInstance()->OpenScence(SCENE_MAIN, -1, false);
}

// ---- teardown ----

void PickScnene::releasePictures() {
    // May run twice, since both destroy() and the destructor call it: the emptied list and the
    // nulled pointers leave nothing to release the second time.
    for (lw::Sprite* picture : pagePictures_) picture->release();
    pagePictures_.clear();
    buttonPlaces_.clear();
    // The loop goes over the addresses of the members, so each member itself becomes null and not
    // just a copy. A picture that was never made is skipped, which covers an init() that stopped
    // early.
    for (lw::Sprite** held : {&currentPicture_, &donePicture_, &lockedPicture_}) {
        if (*held) (*held)->release();
        *held = nullptr;
    }
}

void PickScnene::destroy() {
    // Does the destructor's work while the layer still exists. From then on the table is told that
    // there are no cells, and reInit() stops after the labels.
    releasePictures();
    if (UiManager::hasInstance()) {
        UiManager* ui = UiManager::getInstance();
        if (ui->LevelTableView() == table_) ui->LevelTableView(nullptr);
    }
}
