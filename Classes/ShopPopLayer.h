#pragma once
// The coin shop: one free pack of 25 coins paid for by a reward video and five packs bought in
// the platform's store. The shop never adds coins itself: a finished purchase or video sends
// the coins to the server as an ATTR_SHOP coin change, and the reply sets the money (the
// reply handler then calls coinFlyToCornerAnim on a shop of the play or level-select layer).
// The app side runs the store and the videos; the shop polls their state every frame.
//
// Openers add it under TAG_SHOP (101): the play layer at z 3, the level-select layer, the
// level-complete popup and the jar popup at z 11.

#include <string>

#include "engine/core/Event.h"
#include "engine/core/Layer.h"

namespace lw {
class Label;
class LabelAtlas;
class Menu;
class MenuItemImage;
class Node;
class Ref;
class Scale9Sprite;
class Sprite;
}  // namespace lw

/// The paid packs; each value is the pack's coin count.
enum EnumItemType : int {
    ITEM_NONE = 0,
    ITEM_COIN_240 = 240,
    ITEM_COIN_720 = 720,
    ITEM_COIN_1200 = 1200,
    ITEM_COIN_2880 = 2880,
    ITEM_COIN_6240 = 6240,
};

class ShopPopLayer : public lw::Layer {
public:
    static constexpr int kFreeCoins = 25;
    static constexpr int kToastTag = 101;
    static constexpr int kToastZ = 101;
    static constexpr int kNoAdsTipRow = 10;
    static constexpr int kBusyTipRow = 9;
    static constexpr int kFailedTipRow = 11;
    static constexpr int kCancelledTipRow = 12;
    static constexpr int kNoVideoTipRow = 22;

    /// Allocates and builds a shop; null when the build fails.
    static ShopPopLayer* create();

    /// Store product id of a pack; "" for ITEM_NONE and any other value.
    static std::string ProductId(int pack);
    /// The pack of a store product id; ITEM_NONE for any other text.
    static int PackOf(const std::string& productId);
    /// The height of a pack's row as a fraction of the panel (25 is the free row); 0 for any
    /// other value.
    static float RowHeight(int pack);

    ~ShopPopLayer() override;
    /// The per-frame step: video state, video end, purchase state.
    void update(float dt) override;
    bool init() override;
    /// Takes every touch (the shop is modal).
    bool onTouchBegan(lw::Touch* touch, lw::Event* event) override;

    // ---- buttons ----
    void purchaseBtnCallBack(lw::Ref* sender, EnumItemType pack);
    void videoRewardCallBack(lw::Ref* sender);
    void restoreBtnCallBack(lw::Ref* sender);
    void exitBtnCallBack(lw::Ref* sender);

    /// Credits the free pack: owed until the server confirms it, sent once the link is up and
    /// the account data has loaded (retried every second until then, and at every login).
    void BtnRewardMoney();
    /// Follows purchases and videos every frame for the life of the app (started by the first
    /// shop); also sends owed coins once a second while they wait.
    static void WatchStore();
    /// The no-ads toast (tip row 10, as stored).
    void ShowScrollTip();
    /// A toast of `text` on `node` (child tag 101, z 101); an earlier one goes.
    void OnShowScrollTip(lw::Node* node, const std::string& text);
    void removeTip(lw::Scale9Sprite* tip);
    /// Sends CG_CHANGE_ATTR with these deltas; set UiManager::IsVictory first.
    void SendAttrMsg(int money, int score, int level);

    // ---- money box and coin flight ----
    void delayTimeCallBack();
    /// Flies the chosen pack's coins from its row to the money box.
    void coinFlyToCornerAnim();
    /// Landing of the flight: coin sound and the money label set to the player's money.
    void refreshLabel(lw::Node* node, void* data);

    // ---- state, for the openers and the checks ----
    int BoughtPack() const { return boughtPack_; }
    /// The purchase and the video followed for the app (not only while this shop is open).
    const std::string& CurrentProductId() const;
    bool PurchasePending() const;
    bool VideoStarted() const;
    int VideoReady() const { return videoReady_; }
    lw::Sprite* GrayMask() const { return mask_; }
    lw::Sprite* Panel() const { return panel_; }
    lw::Sprite* MoneyBox() const { return moneyBox_; }
    lw::Label* MoneyLabel() const { return moneyLabel_; }
    const lw::Vec2& AmountTarget() const { return amountTarget_; }
    /// The free button (0) and the paid buttons (1 to 5), in row order.
    lw::MenuItemImage* RowButton(int row) const;
    lw::MenuItemImage* RestoreButton() const { return restoreBtn_; }
    lw::MenuItemImage* ExitButton() const { return exitBtn_; }

protected:
    ShopPopLayer();

private:
    void initShop();
    static void StepStoreWatch(float dt);
    static void PollPurchase();

    int boughtPack_ = 0;
    int videoReady_ = 0;

    lw::Sprite* mask_ = nullptr;
    lw::Sprite* panel_ = nullptr;
    lw::Sprite* title_ = nullptr;
    lw::Sprite* moneyBox_ = nullptr;
    lw::Label* moneyLabel_ = nullptr;
    lw::MenuItemImage* rowBtn_[6] = {};
    lw::MenuItemImage* restoreBtn_ = nullptr;
    lw::MenuItemImage* exitBtn_ = nullptr;
    lw::Vec2 amountTarget_;
    float pw_ = 0.f;
    float ph_ = 0.f;
};
