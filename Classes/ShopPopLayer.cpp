/*
 * Shows the coin shop as a modal popup and follows the purchases and reward videos started in it.
 * The layer only draws the rows and starts a payment or a video; what is awaited lives in one
 * static StoreWatch, which a scheduler callback steps apart from any layer. A button records the
 * product or the video there, the step polls for the result, and a success becomes coins owed
 * through UiManager, which the step asks about once a second to send them. The layer's own state
 * serves the display: the pack last chosen, the money label and the target of the coin flight.
 */
#include "ShopPopLayer.h"

#include "AssetNames.h"
#include "PopupFrame.h"
#include "SoundManager.h"
#include "UiManager.h"
#include "csvreader/CsvReader.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/Scheduler.h"
#include "engine/render/Label.h"
#include "engine/render/Menu.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "engine/services/UserDefault.h"
#include "net/netWork.h"
#include "platform/AndroidManager.h"
#include "platform/JavaBridge.h"

namespace {

constexpr const char* kCoinSound = "Audio/addCoinSound.mp3";
constexpr float kRewardRetrySeconds = 1.f;
constexpr float kToastSeconds = 3.f;
// The toast starts 400 above the middle of the window and drifts up to 580 above it.
constexpr float kToastRise = 180.f;
constexpr float kToastLift = 400.f;

// Purchase states of the app side.
constexpr int kBuyNone = 0;
constexpr int kBuyFailed = 2;
constexpr int kBuySucceeded = 3;
constexpr int kBuyCancelled = 4;

// One line of the shop. `coins` is the number shown, the item type handed to the purchase and the
// key for RowHeight() and PackOf(), so the item values must equal the coin amounts. `y` is a
// fraction of the panel's height, counted from its bottom edge.
struct Row {
    int coins;
    float y;
    const char* price;
    const char* badge;  // null: none
};

// The free row must stay first: initShop() gives index 0 the video button and the others a
// purchase button. The array size is also the bound used in initShop() and RowButton().
constexpr Row kRows[6] = {
    {ShopPopLayer::kFreeCoins, 0.84f, "Free", nullptr},
    {ITEM_COIN_240, 0.71f, "0.99", nullptr},
    {ITEM_COIN_720, 0.57f, "2.99", nullptr},
    {ITEM_COIN_1200, 0.42f, "4.99", "ShopScene/mostPopular.png"},
    {ITEM_COIN_2880, 0.27f, "9.99", nullptr},
    {ITEM_COIN_6240, 0.125f, "19.99", "ShopScene/gameShopRecommond.png"},
};

lw::Label* buttonLabel(const std::string& text) {
    lw::Label* label = lw::Label::createWithTTF(text, kFont, 33);
    label->enableOutline(lw::Color4B(69, 139, 0, 0), 2);
    return label;
}

/// A purchase or a reward video started in a shop is followed here, for the life of the app:
/// its result is credited whether or not the shop is still open.
struct StoreWatch {
    std::string productId;  // purchase awaited; "" for none
    int pack = 0;
    bool purchasePending = false;
    bool videoStarted = false;
    // A plain pointer that keeps nothing alive; the shop's destructor clears it, so it must be
    // checked before use.
    ShopPopLayer* shop = nullptr;  // the open shop that started it, for its toast and flight
    // Seconds gathered since owed coins were last sent.
    float sinceRetry = 0.f;
};

// The single instance is built at first use and stays at one address, which also serves as the
// scheduler's target.
StoreWatch& watch() {
    static StoreWatch w;
    return w;
}

constexpr const char* kWatchKey = "ShopPopLayer::watch";

}  // namespace

ShopPopLayer::ShopPopLayer() = default;
ShopPopLayer::~ShopPopLayer() {
    // Only this shop's own entry is cleared; if another shop has started something since, its
    // pointer stays.
    if (watch().shop == this) watch().shop = nullptr;
}

// Can be called repeatedly, since a step already scheduled is left alone. The target is the static
// watch and not the layer, so closing the shop does not stop it; the interval 0 means a call per
// frame.
void ShopPopLayer::WatchStore() {
    lw::Scheduler* scheduler = lw::Director::getInstance()->getScheduler();
    if (!scheduler || scheduler->isScheduled(kWatchKey, &watch())) return;
    scheduler->schedule([](float dt) { StepStoreWatch(dt); }, &watch(), 0.f, false, kWatchKey);
}

bool ShopPopLayer::PurchasePending() const {
    return watch().purchasePending;
}

const std::string& ShopPopLayer::CurrentProductId() const {
    return watch().productId;
}

bool ShopPopLayer::VideoStarted() const {
    return watch().videoStarted;
}

// Runs each frame whether or not a shop is open, so it must reach a layer only through the watch's
// `shop` pointer.
void ShopPopLayer::StepStoreWatch(float dt) {
    StoreWatch& w = watch();
    // The reward is asked for only while a video is awaited, and the flag drops before the coins
    // are owed, so one video pays once.
    if (w.videoStarted && getIsRewardFinish() == 1) {
        w.videoStarted = false;
        UiManager::getInstance()->OweCoins(kFreeCoins);
    }
    if (w.purchasePending) PollPurchase();
    // Coins owed while the link was down or the account not loaded go out once they can.
    w.sinceRetry += dt;
    // At 60 frames a second this comes true about every 60th frame. Starting again from 0 drops
    // the small excess, which matters little for a retry.
    if (w.sinceRetry >= kRewardRetrySeconds) {
        w.sinceRetry = 0.f;
        UiManager::getInstance()->SendOwedCoins();
    }
}

// A layer whose init() fails is deleted here and the caller gets null. Otherwise the autorelease
// pool holds it, so the caller must add it to a parent or retain it soon.
ShopPopLayer* ShopPopLayer::create() {
    auto* layer = new ShopPopLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// Gives the store's id for a pack. The free row and unknown values have none, which
// purchaseBtnCallBack() takes as nothing to buy.
std::string ShopPopLayer::ProductId(int pack) {
    switch (pack) {
        case ITEM_COIN_240:
            return "coin_240";
        case ITEM_COIN_720:
            return "coin_720";
        case ITEM_COIN_1200:
            return "coin_1200";
        case ITEM_COIN_2880:
            return "coin_2880";
        case ITEM_COIN_6240:
            return "coin_6240";
        default:
            return "";
    }
}

// The reverse of ProductId(), found by trying the rows: "coin_1200" gives ITEM_COIN_1200. The free
// row is passed over because it has no product, and an unknown id gives ITEM_NONE.
int ShopPopLayer::PackOf(const std::string& productId) {
    for (const Row& row : kRows) {
        if (row.coins != kFreeCoins && ProductId(row.coins) == productId) return row.coins;
    }
    return ITEM_NONE;
}

// ITEM_COIN_720 gives 0.57, for instance. A value without a row gives 0, which puts a coin
// flight's start on the panel's bottom edge.
float ShopPopLayer::RowHeight(int pack) {
    for (const Row& row : kRows) {
        if (row.coins == pack) return row.y;
    }
    return 0.f;
}

lw::MenuItemImage* ShopPopLayer::RowButton(int row) const {
    return row >= 0 && row < 6 ? rowBtn_[row] : nullptr;
}

bool ShopPopLayer::init() {
    if (!lw::Layer::init()) return false;
    boughtPack_ = 0;
    initShop();
    // Without its panel the shop would take every touch and offer no way out.
    if (!panel_) return false;

    popup_frame::MakeModal(this);
    // Drives update(), which keeps videoReady_ current.
    scheduleUpdate();
    // A purchase state left over from before is discarded, but never one still awaited: that
    // one is credited when the store reports it.
    if (!watch().purchasePending) SetBuyStatus(kBuyNone);
    // Until the first update() has asked for the ad state, a press on the free row gets the "no
    // video" toast.
    videoReady_ = 0;
    WatchStore();
    return true;
}

// Claims the touch, so that the listener from MakeModal() swallows it and nothing under the shop
// reacts.
bool ShopPopLayer::onTouchBegan(lw::Touch*, lw::Event*) {
    return true;
}

void ShopPopLayer::initShop() {
    mask_ = popup_frame::AddGrayMask(this);

    panel_ = popup_frame::AddPanelAbove(this, "Common/gameShopBg.png");
    if (!panel_) return;
    // This is the unscaled size. The children are placed in the panel's own coordinates, so the
    // panel's scale and slide carry them along.
    const lw::Size p = panel_->getContentSize();
    pw_ = p.width;
    ph_ = p.height;

    title_ = lw::Sprite::createWithSpriteFrameName("ShopScene/shopTitle.png");
    if (title_) {
        title_->setPosition(pw_ / 2, ph_ + 1.2f * title_->getContentSize().height);
        panel_->addChild(title_, 2);
    }

    for (int i = 0; i < 6; ++i) {
        const Row& row = kRows[i];
        const float y = row.y * ph_;
        // The digits are cut from the picture in cells of 36 by 45, the first being '0'.
        lw::LabelAtlas* count =
            lw::LabelAtlas::create(std::to_string(row.coins), "Common/shopNum.png", 36, 45, '0');
        if (count) {
            count->setScale(1.f);
            count->setPosition(0.37f * pw_, y);
            panel_->addChild(count);
        }
        if (row.badge) {
            if (lw::Sprite* badge = lw::Sprite::createWithSpriteFrameName(row.badge)) {
                badge->setScale(0.75f);
                badge->setPosition(0.6f * pw_, y);
                panel_->addChild(badge);
            }
        }
        lw::MenuItemImage* button = nullptr;
        if (i == 0) {
            button = lw::MenuItemImage::create(
                "ShopScene/gameFreePurchase_normal.png", "ShopScene/gameFreePurchase_select.png",
                "ShopScene/gameFreePurchase_normal.png",
                [this](lw::Ref* sender) { videoRewardCallBack(sender); });
            const lw::Size b = button->getContentSize();
            lw::Label* free = buttonLabel(row.price);
            free->setPosition(b.width / 2, b.height / 2);
            button->addChild(free);
        } else {
            const auto pack = static_cast<EnumItemType>(row.coins);
            button = lw::MenuItemImage::create(
                "ShopScene/gameShopPurchase_normal.png", "ShopScene/gameShopPurchase_select.png",
                "ShopScene/gameShopPurchase_normal.png",
                [this, pack](lw::Ref* sender) { purchaseBtnCallBack(sender, pack); });
            const lw::Size b = button->getContentSize();
            lw::Label* usd = buttonLabel("USD");
            // The width of "USD" sets both offsets around the button's middle. At a width of 60
            // its centre lies 34.2 to the left, so it ends 4.2 before the middle, and the price is
            // centred 30 to the right.
            const float uw = usd->getContentSize().width;
            usd->setPosition(b.width / 2 - 0.57f * uw, b.height / 2);
            button->addChild(usd);
            lw::Label* price = buttonLabel(row.price);
            price->setPosition(b.width / 2 + 0.5f * uw, b.height / 2);
            button->addChild(price);
        }
        button->setEnabled(true);
        button->setPosition(0.8f * pw_, y);
        rowBtn_[i] = button;
    }

    restoreBtn_ = lw::MenuItemImage::create(
        "ShopScene/gameShopRestore_normal.png", "ShopScene/gameShopRestore_select.png",
        "ShopScene/gameShopRestore_normal.png",
        [this](lw::Ref* sender) { restoreBtnCallBack(sender); });
    restoreBtn_->setEnabled(true);
    restoreBtn_->setPosition(0.5f * pw_, 0.09375f * ph_);

    exitBtn_ = lw::MenuItemImage::create("Common/exit_normal.png", "Common/exit_select.png",
                                         "Common/exit_normal.png",
                                         [this](lw::Ref* sender) { exitBtnCallBack(sender); });
    exitBtn_->setEnabled(true);
    const lw::Size e = exitBtn_->getContentSize();
    // With its centre a third of its size inside the corner, the button sticks out of the panel by
    // a sixth: a button 60 wide reaches 10 past the edge.
    exitBtn_->setPosition(pw_ - e.width / 3, ph_ - e.height / 3);

    lw::Menu* menu = lw::Menu::create(rowBtn_[0], rowBtn_[1], rowBtn_[2], rowBtn_[3], rowBtn_[4],
                                      rowBtn_[5], restoreBtn_, exitBtn_);
    // At 0,0 the menu's coordinates match the panel's, which the button positions above rely on.
    menu->setPosition(0, 0);
    panel_->addChild(menu);

    popup_frame::SlideIn(panel_);
    // The money box goes up on the next frame.
    runAction(lw::Sequence::create(lw::DelayTime::create(0.f),
                                   lw::CallFunc::create([this] { delayTimeCallBack(); })));
}

void ShopPopLayer::delayTimeCallBack() {
    const popup_frame::MoneyBox money = popup_frame::AddMoneyBox(
        this, kFont, std::to_string(UiManager::getInstance()->PlayerMoney()));
    moneyBox_ = money.box;
    // Without the box there is also no label, and refreshLabel() copes with that.
    if (!moneyBox_) return;
    moneyLabel_ = money.label;

    // The shop shows the plus picture only: it opens nothing.
    if (lw::Sprite* plus = lw::Sprite::createWithSpriteFrameName("GamePlay/plus_normal.png")) {
        plus->setPosition(popup_frame::FromTopRight(plus->getContentSize(), 0.78f, 0.75f));
        addChild(plus, 6);
    }

    amountTarget_ = money.amountTarget;
}

// ---- buttons ----

void ShopPopLayer::purchaseBtnCallBack(lw::Ref*, EnumItemType pack) {
    SoundManager::playClick();
    UiManager* ui = UiManager::getInstance();
    const std::string id = ProductId(pack);
    StoreWatch& w = watch();
    // A refused press leaves the pack and product of a purchase still awaited untouched, so
    // that its result credits what was bought.
    if (w.purchasePending && id.empty()) return;
    if (!id.empty() && (w.purchasePending || GetBuyStatus() != kBuyNone)) {
        // The store is still busy with an earlier purchase.
        ui->ShowTip(ui->GetCurentScence(), TIP_MESSAGE, kBusyTipRow, "", false);
        return;
    }
    boughtPack_ = 0;
    if (id.empty()) return;
    boughtPack_ = pack;
    w.productId = id;
    w.pack = pack;
    w.shop = this;

    // The connection stays up while the store covers the app.
    ui->IsSHowAb(true);
    // Set before the store is called, so the result is polled from the next step on and a shop
    // opened meanwhile does not discard it in init().
    w.purchasePending = true;
    WatchStore();
    reportAnalytics("coin_shop", id, std::to_string(ui->CurStage()));
    googlePlayPay(id);
}

// Uses the readiness that update() cached on the last frame and starts the ad only when it is not
// 0. The coins are not given here: StepStoreWatch() owes them once the video is reported finished.
void ShopPopLayer::videoRewardCallBack(lw::Ref*) {
    boughtPack_ = kFreeCoins;
    if (videoReady_ == 0) {
        UiManager::getInstance()->ShowScrollTipById(kNoVideoTipRow);
        watch().videoStarted = false;
        return;
    }
    // The flag and the step are in place before the ad opens, so the reward still arrives if the
    // shop is closed in the meantime.
    watch().videoStarted = true;
    watch().shop = this;
    WatchStore();
    reportAnalytics("coin_shop", "coin_shop_25_free",
                    std::to_string(UiManager::getInstance()->CurStage()));
    ShowRewardAd();
}

void ShopPopLayer::restoreBtnCallBack(lw::Ref*) {
    SoundManager::playClick();
}

void ShopPopLayer::exitBtnCallBack(lw::Ref*) {
    SoundManager::playClick();
    // This may destroy the layer, so no member may be used after it. A purchase still awaited goes
    // on in the watch.
    removeFromParentAndCleanup(true);
}

// ---- per-frame step ----

void ShopPopLayer::update(float) {
    videoReady_ = GetRewardAbStatus();
}

// Turns the store's state into one outcome: coins on success, a toast on failure or cancellation.
// In both cases the watch and the store's state are reset, which lets the next purchase through.
void ShopPopLayer::PollPurchase() {
    StoreWatch& w = watch();
    UiManager* ui = UiManager::getInstance();
    const int status = GetBuyStatus();
    if (status == kBuySucceeded) {
        // The pack comes from the product id and not from boughtPack_, which a press on the free
        // row can overwrite while the store is busy.
        const int pack = PackOf(w.productId);
        // The shop that is still open flies the bought pack, whatever was pressed meanwhile.
        if (w.shop) w.shop->boughtPack_ = pack;
        lw::UserDefault* settings = lw::UserDefault::getInstance();
        // The two largest packs also set "noabsshow". This happens only while the setting is still
        // off, so a second such purchase brings just its coins.
        if ((w.productId == "coin_6240" || w.productId == "coin_2880") &&
            !settings->getBoolForKey("noabsshow")) {
            if (w.shop) w.shop->ShowScrollTip();
            settings->setBoolForKey("noabsshow", true);
            ui->UpdateAdsStatus();
        }
        // The pack was looked up before the id is cleared here. Resetting the state before owing
        // the coins keeps the next step from crediting the same purchase again.
        w.productId.clear();
        w.purchasePending = false;
        SetBuyStatus(kBuyNone);
        ui->OweCoins(pack);
    } else if (status == kBuyFailed || status == kBuyCancelled) {
        ui->ShowTip(ui->GetCurentScence(), TIP_MESSAGE,
                    status == kBuyFailed ? kFailedTipRow : kCancelledTipRow, "", false);
        w.productId.clear();
        SetBuyStatus(kBuyNone);
        w.purchasePending = false;
    }
    // Any other state: not finished yet.
}

// Owes the free amount by the same route as a finished video, without looking at the watch.
void ShopPopLayer::BtnRewardMoney() {
    UiManager::getInstance()->OweCoins(kFreeCoins);
}

void ShopPopLayer::SendAttrMsg(int money, int score, int level) {
    UiManager::getInstance()->SendAttrMsg(money, score, level);
}

// ---- toast ----

void ShopPopLayer::ShowScrollTip() {
    // Language 0 picks the "english" column of the tip table, and other values pick "chinese".
    const char* column =
        lw::UserDefault::getInstance()->getIntegerForKey("Language") == 0 ? "english" : "chinese";
    CsvRow row =
        CsvReader::getInstance()->getCSVFileByName("tip/tipConfig")->getRowData(kNoAdsTipRow);
    OnShowScrollTip(this, row[column].asString());
}

void ShopPopLayer::OnShowScrollTip(lw::Node* node, const std::string& text) {
    if (!node) return;
    // Removes a toast still on its way, so toasts under this tag do not pile up on the node.
    node->removeChildByTag(kToastTag, true);
    lw::Label* label = lw::Label::createWithTTF(text, kFont, 38);
    lw::Scale9Sprite* tip = lw::Scale9Sprite::createWithSpriteFrameName("Common/ti_shi_tiao.png");
    if (!tip) return;
    tip->setAnchorPoint(lw::Vec2(0.5f, 0.5f));
    // A text 300 wide gets a bar 340 wide, 20 spare on each side, while the height stays that of
    // the picture.
    tip->setContentSize(
        lw::Size(label->getContentSize().width + 40.f, tip->getOriginalSize().height));
    const lw::Size win = lw::Director::getInstance()->getWinSize();
    tip->setPosition(win.width / 2, win.height / 2 + kToastLift);
    const lw::Size box = tip->getContentSize();
    label->setPosition(box.width / 2, box.height / 2);
    tip->addChild(label);
    node->addChild(tip, kToastZ, kToastTag);
    // The callback holds this shop, so `node` must not outlive it; ShowScrollTip() passes the shop
    // itself.
    tip->runAction(lw::Sequence::create(lw::MoveBy::create(kToastSeconds, lw::Vec2(0, kToastRise)),
                                        lw::CallFunc::create([this, tip] { removeTip(tip); })));
}

void ShopPopLayer::removeTip(lw::Scale9Sprite* tip) {
    if (tip) tip->removeFromParentAndCleanup(true);
}

// ---- coin flight ----

void ShopPopLayer::coinFlyToCornerAnim() {
    if (!panel_) return;
    // The panel is scaled and may still be sliding, so the row's place is converted to world
    // coordinates before the amount is added to the layer. Pack 720 on a panel 1000 high starts
    // from the panel's own y 570.
    const lw::Vec2 source =
        panel_->convertToWorldSpace(lw::Vec2(0.37f * pw_, RowHeight(boughtPack_) * ph_));
    lw::Label* amount = lw::Label::createWithTTF(std::to_string(boughtPack_), kFont, 20);
    amount->setPosition(source);
    if (lw::Sprite* coin =
            lw::Sprite::createWithSpriteFrameName("StageClearLayer/buttonGold.png")) {
        const lw::Size a = amount->getContentSize();
        // The coin's centre lies half the text's width left of the text: at a width of 40 it sits
        // at x -20. As a child of the amount it moves and scales with it, so one action serves
        // both.
        coin->setPosition(a.width / 2 - a.width, a.height / 2);
        amount->addChild(coin, 6);
    }
    addChild(amount, 6);
    amount->runAction(popup_frame::CoinFlight(
        amountTarget_, lw::CallFuncN::create([this](lw::Node* n) { refreshLabel(n, nullptr); })));
}

// Runs when the flight lands and reads the money afresh, so the label shows the player's total at
// that moment and not a sum worked out from the pack.
void ShopPopLayer::refreshLabel(lw::Node*, void*) {
    SoundManager::playSound(kCoinSound, false);
    if (moneyLabel_)
        moneyLabel_->setString(std::to_string(UiManager::getInstance()->PlayerMoney()));
}
