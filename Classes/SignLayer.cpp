/*
 * Builds the sign-in popup, sends one claim to the server and plays the reward until the popup
 * removes itself. The opener calls create, then initIndex, which fills the panel and registers a
 * static listener for the reply. A tap goes through signBtnCallBack, and the reply comes back by
 * way of routeReply to RegisterCallBack, which updates the totals and starts a chain: coin pop,
 * glow and amount, fade, then a sparkle timer that closes the popup. Two flags, waiting_ and
 * claimed_, block repeated claims, and the loading spinner serves as the sign that a request is
 * still open.
 */
#include "SignLayer.h"

#include <algorithm>

#include "AssetNames.h"
#include "MainScene.h"
#include "PopupFrame.h"
#include "SoundManager.h"
#include "UiManager.h"
#include "addressbook.pb.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/render/Menu.h"
#include "engine/render/Sprite.h"
#include "engine/services/Random.h"
#include "net/Request.h"
#include "net/msgReader.h"
#include "net/netWork.h"
#include "platform/AndroidManager.h"

namespace {

constexpr const char* kCoinSound = "Audio/addCoinSound.mp3";
constexpr int kDayFontSize = 25;
constexpr int kClaimFontSize = 33;
constexpr int kAmountFontSize = 45;

// Timer keys.
constexpr const char* kSparkleKey = "starShiningAnim";
constexpr const char* kWatchKey = "watchClaim";

/// One slot of the calendar: its pictures and where it sits.
struct DaySlot {
    const char* tile;
    const char* button;
    float x, y;            // tile centre, in fractions of the panel
    float checkX, checkY;  // check mark, in fractions of the tile
};

// Four slots share the upper row at 0.7 and three the lower row at 0.3. On a panel 1000 wide and
// 600 high, slot 0 is centred at (150, 420) and slot 4 at (250, 180). The row order is the day
// order, since buildDay indexes this table by the same 0-based day as DayCoins.
constexpr DaySlot kSlots[SignLayer::kDays] = {
    {"SignLayer/reward1.png", "SignLayer/reward2.png", 0.15f, 0.7f, 0.85f, 0.1f},
    {"SignLayer/reward1.png", "SignLayer/reward2.png", 0.38f, 0.7f, 0.85f, 0.2f},
    {"SignLayer/reward1.png", "SignLayer/reward2.png", 0.61f, 0.7f, 0.85f, 0.2f},
    {"SignLayer/reward1.png", "SignLayer/reward2.png", 0.84f, 0.7f, 0.85f, 0.2f},
    {"SignLayer/reward3.png", "SignLayer/reward4.png", 0.25f, 0.3f, 0.78f, 0.2f},
    {"SignLayer/reward3.png", "SignLayer/reward4.png", 0.5f, 0.3f, 0.85f, 0.2f},
    {"SignLayer/reward3.png", "SignLayer/reward4.png", 0.75f, 0.3f, 0.85f, 0.2f},
};

/// The day number and the coin amount of a slot, on a tile or a day button.
void addDayLabels(lw::Node* on, int day) {
    // Tile and button each get their own pair of labels, because the visible button lies over the
    // tile and would cover the tile's text. Slot 2 reads "3" and "35" on both.
    const lw::Size size = on->getContentSize();
    if (lw::Label* number =
            lw::Label::createWithTTF(std::to_string(day + 1), kFont, kDayFontSize)) {
        number->setPosition(0.7f * size.width, 0.85f * size.height);
        on->addChild(number, 2);
    }
    if (lw::Label* coins =
            lw::Label::createWithTTF(SignLayer::DayCoins()[day], kFont, kDayFontSize)) {
        coins->setPosition(0.5f * size.width, 0.15f * size.height);
        on->addChild(coins, 2);
    }
}

/// The refused claim: the connection-lost dialog on the running scene, and home once the
/// account data has loaded again.
void claimRefused() {
    UiManager* ui = UiManager::getInstance();
    // With no current scene neither the dialog nor the return home is requested.
    if (lw::Node* scene = ui->GetCurentScence()) {
        ui->ShowTip(scene, TIP_NET_ERROR, -1, "", false);
        ui->IsGotoMainScene(true);
    }
}

// A spinner that is shown and one that is still pending both count, so a claim isn't taken as
// finished in the gap before the spinner appears.
bool spinnerUp() {
    UiManager* ui = UiManager::getInstance();
    return ui->SceneMap().count(SCENE_WAITING) != 0 || ui->PendingLoadingEffect();
}

}  // namespace

// Display text only: the coins credited come from the server's total, so editing this list changes
// what the slots show and what analytics receives, not what the player earns.
const std::array<const char*, SignLayer::kDays>& SignLayer::DayCoins() {
    static const std::array<const char*, kDays> coins = {"15", "25", "35", "40", "50", "70", "100"};
    return coins;
}

SignLayer::SignLayer() = default;
SignLayer::~SignLayer() = default;

SignLayer* SignLayer::create() {
    auto* layer = new SignLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    // The popup is handed out autoreleased, so the caller has to add it to a parent to keep it.
    layer->autorelease();
    return layer;
}

// Leaves the popup empty; nothing is visible and no touch is claimed until initIndex runs.
bool SignLayer::init() {
    if (!lw::Layer::init()) return false;
    today_ = 0;
    return true;
}

bool SignLayer::onTouchBegan(lw::Touch*, lw::Event*) {
    return true;
}

lw::MenuItemImage* SignLayer::DayButton(int day) const {
    // Looks up with find rather than operator[], which would insert a null entry for a missing
    // day; setItem walks these maps and dereferences every value.
    auto it = dayButtons_.find(day);
    return it == dayButtons_.end() ? nullptr : it->second;
}

lw::Sprite* SignLayer::CheckMark(int day) const {
    auto it = checks_.find(day);
    return it == checks_.end() ? nullptr : it->second;
}

void SignLayer::initIndex(int day) {
    if (built_) return;  // one build per popup
    built_ = true;
    today_ = day;
    lw::Director* director = lw::Director::getInstance();
    const lw::Size v = director->getVisibleSize();
    const lw::Vec2 o = director->getVisibleOrigin();

    // 1. The gray mask.
    mask_ = popup_frame::AddGrayMask(this);

    // 2. The panel, sliding in from above the screen.
    panel_ = popup_frame::AddPanelAbove(this, "Common/signBg.png");
    // Everything below hangs on the panel, so it slides in with it. Without a panel the maps stay
    // empty, setItem has nothing to change, and the popup still becomes modal and registers its
    // listener.
    if (panel_) {
        pw_ = panel_->getContentSize().width;
        ph_ = panel_->getContentSize().height;

        title_ = lw::Sprite::createWithSpriteFrameName("SignLayer/dailyRewardsTitle.png");
        if (title_) {
            const float th = title_->getContentSize().height;
            title_->setPosition(o.x + pw_ / 2, o.y + ph_ + 1.2f * th);
            panel_->addChild(title_, 2);
        }

        // 3. The day slots.
        for (int d = 0; d < kDays; ++d) buildDay(d);

        // 4. Claim, below the panel.
        claimBtn_ = lw::MenuItemImage::create(
            "RewardLayer/obtainBtn_normal.png", "RewardLayer/obtainBtn_select.png",
            "RewardLayer/obtainBtn_normal.png",
            [this](lw::Ref* sender) { signBtnCallBack(sender, today_); });
        if (claimBtn_) {
            const lw::Size b = claimBtn_->getContentSize();
            // The negative height puts the button under the panel's lower edge: a button 100 high
            // is centred 120 below it.
            claimBtn_->setPosition(0.5f * pw_, -1.2f * b.height);
            if (lw::Label* caption = lw::Label::createWithTTF("Claim", kFont, kClaimFontSize)) {
                caption->setPosition(b.width / 2, b.height / 2);
                claimBtn_->addChild(caption);
            }
            lw::Menu* menu = lw::Menu::create(claimBtn_);
            menu->setPosition(0, 0);
            panel_->addChild(menu, 2);
        }

        // 5. The claim animation's nodes, hidden until the reply.
        const lw::Vec2 mid(pw_ / 2, ph_ / 2);
        // The nodes here are stacked by z over the slots and Claim at 2: this mask at 4 dims them,
        // the glow at 5 turns behind the coin, and coin, amount and sparkles share 6.
        claimMask_ = lw::Sprite::create("Common/grayMask.png");
        if (claimMask_) {
            claimMask_->setPosition(mid);
            claimMask_->setScaleX(std::max(v.width / popup_frame::kDesignWidth,
                                           v.height / popup_frame::kDesignHeight));
            claimMask_->setScaleY(1.3f);
            claimMask_->setVisible(false);
            panel_->addChild(claimMask_, 4);
        }
        coin_ = lw::Sprite::createWithSpriteFrameName("SignLayer/jin_bi.png");
        if (coin_) {
            // Starts at scale 0 so that the pop in playSignedAnim grows from nothing.
            coin_->setPosition(mid);
            coin_->setScale(0.f);
            coin_->setVisible(false);
            panel_->addChild(coin_, 6);
        }
        glow_ = lw::Sprite::createWithSpriteFrameName("SignLayer/qian_dao_guang.png");
        if (glow_) {
            glow_->setPosition(mid);
            glow_->setVisible(false);
            panel_->addChild(glow_, 5);
        }
        amount_ = lw::Label::createWithTTF("", kFont, kAmountFontSize);
        if (amount_) {
            amount_->setPosition(pw_ / 2, 0.25f * ph_);
            amount_->setVisible(false);
            panel_->addChild(amount_, 6);
        }

        popup_frame::SlideIn(panel_);
    }

    // 6.
    setItem(today_, false);

    // 7. Modal: every touch that reaches the popup stops here.
    popup_frame::MakeModal(this);

    // 8. The connection keeps the first listener of an id for the life of the app, so the one
    // registered is the router, never this popup.
    netWork::getInstance()->addNetPacketListener(kReplyId, &SignLayer::routeReply);
}

void SignLayer::buildDay(int d) {
    const DaySlot& slot = kSlots[d];
    lw::Sprite* tile = lw::Sprite::createWithSpriteFrameName(slot.tile);
    // A slot without a tile is skipped whole: its entry in tiles_ stays null and it gets no button
    // or check mark. A missing check or button alone leaves the rest of the slot in place.
    if (!tile) return;
    tiles_[d] = tile;
    tile->setPosition(slot.x * pw_, slot.y * ph_);
    panel_->addChild(tile, 2);
    addDayLabels(tile, d);
    const lw::Size t = tile->getContentSize();

    if (lw::Sprite* check = lw::Sprite::createWithSpriteFrameName("SignLayer/check.png")) {
        check->setPosition(slot.checkX * t.width, slot.checkY * t.height);
        check->setVisible(false);
        tile->addChild(check, 3);
        checks_[d] = check;
    }

    lw::MenuItemImage* button =
        lw::MenuItemImage::create(slot.button, slot.button, slot.button,
                                  [this, d](lw::Ref* sender) { signBtnCallBack(sender, d); });
    if (!button) return;
    button->setPosition(t.width / 2, t.height / 2);
    addDayLabels(button, d);
    lw::Menu* menu = lw::Menu::create(button);
    menu->setPosition(0, 0);
    tile->addChild(menu, 2);
    // Stored only once it exists, which is why setItem needs no null test.
    dayButtons_[d] = button;
}

void SignLayer::setItem(int day, bool allOff) {
    // With day 2 and allOff false, the button of slot 2 shows and slots 0 and 1 are checked. With
    // allOff true the checks follow the same rule but no button remains.
    for (auto& [d, button] : dayButtons_) button->setVisible(!allOff && d == day);
    for (auto& [d, check] : checks_) check->setVisible(d < day);
}

void SignLayer::signBtnCallBack(lw::Ref*, int day) {
    // One claim at a time: a second tap while the first waits, or after it, sends nothing.
    if (waiting_ || claimed_) return;
    SoundManager::playClick();

    UiManager* ui = UiManager::getInstance();
    tutorial::CG_REGISTER request;
    // The request is given the server version but not the day; the day only labels the analytics
    // event below.
    request.set_serverversion(ui->ServerVision());
    sendRequest(request, kRequestId);
    // Claim stays off while the request waits under the spinner; the watch turns it back on
    // once the spinner has gone without a reward (refused, lost or never sent).
    if (spinnerUp()) {
        // Set only if sending brought up a spinner. Otherwise no watch would run to clear it, and
        // the player could not try again.
        waiting_ = true;
        if (claimBtn_) claimBtn_->setEnabled(false);
        schedule([this](float dt) { watchClaim(dt); }, 0.f, kWatchKey);
    }

    // Slot 2 is reported as "day3" with "35". The range test protects the array index; a day
    // outside 0 to 6 is reported with an empty label.
    AndroidManager::getInstance()->googleAnalyticsEvent(
        "daily_rewards", "day" + std::to_string(day + 1), inRange(day) ? DayCoins()[day] : "");
}

void SignLayer::watchClaim(float) {
    if (spinnerUp()) return;
    waiting_ = false;
    unschedule(kWatchKey);
    // After a successful claim the button stays off, because the reward animation is running.
    if (!claimed_ && claimBtn_) claimBtn_->setEnabled(true);
}

void SignLayer::routeReply(msg::msgReader* reader, int bodyLength) {
    UiManager* ui = UiManager::getInstance();
    SignLayer* popup = nullptr;
    if (lw::Scene* home = ui->MainSceneScene()) {
        if (lw::Node* layer = home->getChildByTag(TAG_MAIN_LAYER)) {
            // The cast gives null both when no child has the tag and when the child is of another
            // type, so either case falls through to the totals-only path.
            popup = dynamic_cast<SignLayer*>(layer->getChildByTag(TAG_SIGN));
        }
    }
    if (popup) {
        popup->RegisterCallBack(reader, bodyLength);
        return;
    }
    // No popup open: the totals still follow the server.
    tutorial::GC_REGISTER_RET reply;
    if (readReply(reader, bodyLength, reply)) {
        if (reply.result() == 0) {
            ui->PlayerMoney(reply.money());
            ui->ServerVision(reply.serverversion());
        } else {
            claimRefused();
        }
    }
    // Runs for unreadable replies too, as on each exit of RegisterCallBack; otherwise the spinner
    // would stay up.
    ui->RemoveLoadingEffect();
}

void SignLayer::RegisterCallBack(msg::msgReader* reader, int bodyLength) {
    UiManager* ui = UiManager::getInstance();
    tutorial::GC_REGISTER_RET reply;
    if (!readReply(reader, bodyLength, reply)) {
        ui->RemoveLoadingEffect();
        return;
    }
    if (reply.result() != 0) {
        // The popup stays as it was, so the player can claim again after reconnecting.
        claimRefused();
        ui->RemoveLoadingEffect();
        return;
    }
    // Set before the spinner is removed, so that watchClaim, on finding it gone, doesn't enable
    // Claim again.
    claimed_ = true;
    // The server's count decides the checks, not today_: a count of 3 checks slots 0, 1 and 2.
    setItem(reply.registernum(), true);
    // Must be read before the new total is stored, since the amount shown is the difference: 100
    // before and 135 in the reply gives "35".
    const long long oldMoney = ui->PlayerMoney();
    ui->PlayerMoney(reply.money());
    ui->ServerVision(reply.serverversion());
    if (amount_)
        amount_->setString(std::to_string(static_cast<long long>(reply.money()) - oldMoney));
    playSignedAnim();
    ui->RemoveLoadingEffect();
}

void SignLayer::playSignedAnim() {
    SoundManager::playSound(kCoinSound, false);
    if (claimMask_) claimMask_->setVisible(true);
    if (claimBtn_) claimBtn_->setEnabled(false);
    if (!coin_) {
        // Without the coin picture the chain goes on at once; stopping here would leave the popup
        // open, as the closing timer starts in the next step.
        coinSpriteCallback();
        return;
    }
    coin_->setVisible(true);
    coin_->runAction(lw::Sequence::create(lw::ScaleTo::create(0.3f, 1.3f),
                                          lw::ScaleTo::create(0.2f, 1.f),
                                          lw::CallFunc::create([this] { coinSpriteCallback(); })));
}

void SignLayer::coinSpriteCallback() {
    if (glow_) {
        glow_->setVisible(true);
        glow_->setScale(2.f);
        glow_->runAction(lw::RepeatForever::create(lw::RotateBy::create(1.f, 90.f)));
    }
    if (amount_) {
        amount_->setVisible(true);
        amount_->setOpacity(0);
        // The fade-out begins 2.2 s after this point: 0.2 s fading in plus 2 s of rest.
        amount_->runAction(
            lw::Sequence::create(lw::FadeIn::create(0.2f), lw::DelayTime::create(2.f),
                                 lw::CallFunc::create([this] { togetherLostAnim(); })));
    }
    // Started whether or not glow and amount exist, because this timer is what closes the popup.
    schedule([this](float dt) { starShiningAnim(dt); }, kSparkleInterval, kSparkleKey);
}

void SignLayer::togetherLostAnim() {
    // Each node gets its own action. The target scale is absolute, so the coin shrinks from 1 and
    // the glow from 2, both to 0.3.
    for (lw::Node* n : {static_cast<lw::Node*>(coin_), static_cast<lw::Node*>(amount_),
                        static_cast<lw::Node*>(glow_)}) {
        if (n)
            n->runAction(
                lw::Spawn::create(lw::FadeOut::create(0.5f), lw::ScaleTo::create(0.5f, 0.3f)));
    }
}

void SignLayer::starShiningAnim(float) {
    // Counted even when no sparkle can be made, so the popup closes regardless. Runs 1 to 25
    // return below and run 26 closes it, about 2.6 s after the timer starts.
    ++sparkles_;
    if (panel_) {
        if (lw::Sprite* sparkle =
                lw::Sprite::createWithSpriteFrameName("StageClearLayer/xing_guang.png")) {
            sparkle->setPosition(lw::random(0.3f, 0.7f) * pw_, lw::random(0.3f, 0.7f) * ph_);
            sparkle->setScale(0.f);
            panel_->addChild(sparkle, 6);
            sparkle->runAction(lw::Sequence::create(lw::ScaleTo::create(0.5f, 1.2f),
                                                    lw::ScaleTo::create(0.5f, 0.f)));
        }
    }
    if (sparkles_ <= kSparkleLimit) return;
    unschedule(kSparkleKey);
    if (claimBtn_) claimBtn_->setEnabled(true);
    // Keep this last: removal can release the popup, so no member may be touched afterwards.
    removeFromParentAndCleanup(true);
}
