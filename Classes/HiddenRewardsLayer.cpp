/*
 * Builds the popup for the current jar of hidden words, shows how full it is and handles claiming
 * its coins. ReadJar turns the stored id and word count plus a table row into a JarState, and
 * updateRewordWindow puts that state on screen, first near the end of init and again once a claim
 * is paid. A claim runs from obtainBtnCallBack through SendAttrMsg to a later
 * updateRewordWindow(false), with watchClaim polling in between. claimPending_ blocks a second
 * press meanwhile, and claimed_ carries the old jar's coins past the refresh to the coin flight.
 */
#include "HiddenRewardsLayer.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "AssetNames.h"
#include "GameLookup.h"
#include "GamePlay.h"
#include "PopupFrame.h"
#include "ShopPopLayer.h"
#include "SoundManager.h"
#include "UiManager.h"
#include "csvreader/CsvReader.h"
#include "engine/core/ActionEase.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/render/Menu.h"
#include "engine/render/ProgressTimer.h"
#include "engine/render/Sprite.h"
#include "engine/services/UserDefault.h"
#include "platform/AndroidManager.h"

namespace {

constexpr const char* kCoinSound = "Audio/addCoinSound.mp3";
constexpr const char* kJarTable = "box/HiddenWord";
constexpr const char* kJarKey = "current_reward_id";
constexpr const char* kCountKey = "current_unlocked_word_count";
constexpr const char* kButtonNormal = "RewardLayer/obtainBtn_normal.png";
constexpr const char* kButtonSelect = "RewardLayer/obtainBtn_select.png";
// The bar animation and the claim watch are scheduled on the same node, so their keys must differ:
// stopping one by key has to leave the other running.
constexpr const char* kBarKey = "progressAnimCallback";
constexpr const char* kWatchKey = "watchClaim";

// Either sign is enough: a waiting scene in the map, or a loading effect still pending. watchClaim
// holds back its button swap while one of them lasts.
bool spinnerUp() {
    UiManager* ui = UiManager::getInstance();
    return ui->SceneMap().count(SCENE_WAITING) != 0 || ui->PendingLoadingEffect();
}

/// The jar id as stored, 0 read as 1 (and stored as 1).
int currentJar() {
    lw::UserDefault* settings = lw::UserDefault::getInstance();
    int jar = settings->getIntegerForKey(kJarKey);
    if (jar == 0) {
        jar = 1;
        settings->setIntegerForKey(kJarKey, 1);
    }
    return jar;
}

// The normal image also serves as the disabled one, so a disabled button looks unchanged. The item
// starts hidden, because Claim and Close share one spot and updateRewordWindow picks which to
// show. Returns null if the item can't be made; a missing caption only leaves the button blank.
lw::MenuItemImage* makeButton(const char* caption, const lw::ccMenuCallback& callback) {
    lw::MenuItemImage* item =
        lw::MenuItemImage::create(kButtonNormal, kButtonSelect, kButtonNormal, callback);
    if (!item) return nullptr;
    const lw::Size b = item->getContentSize();
    if (lw::Label* label = lw::Label::createWithTTF(caption, kFont, 33)) {
        label->setPosition(b.width / 2, b.height / 2);
        item->addChild(label);
    }
    item->setEnabled(true);
    item->setVisible(false);
    return item;
}

}  // namespace

HiddenRewardsLayer::HiddenRewardsLayer() = default;
HiddenRewardsLayer::~HiddenRewardsLayer() = default;

// A layer whose init fails is deleted directly, since it has not been given to the autorelease
// pool yet. A returned layer is autoreleased, so the caller must add it to a parent to keep it.
HiddenRewardsLayer* HiddenRewardsLayer::create() {
    auto* layer = new HiddenRewardsLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// Handed out by reference, so assigning to it changes the shop that later plus presses open in any
// popup.
std::function<lw::Node*()>& HiddenRewardsLayer::ShopFactory() {
    static std::function<lw::Node*()> factory = []() -> lw::Node* {
        return ShopPopLayer::create();
    };
    return factory;
}

// Past the last jar the result has just jar and allClaimed filled in and the numbers stay 0, so
// callers must test allClaimed before using them. Jar ids start at 1 and table rows at 0, hence
// the row jar - 1.
HiddenRewardsLayer::JarState HiddenRewardsLayer::ReadJar() {
    JarState s;
    s.jar = currentJar();
    if (s.jar >= kAllClaimedId) {
        s.allClaimed = true;
        return s;
    }
    lw::UserDefault* settings = lw::UserDefault::getInstance();
    const long long count = settings->getIntegerForKey(kCountKey);
    // An unknown row gives an empty map, whose cells read as "" and so as 0.
    CsvRow row = CsvReader::getInstance()->getCSVFileByName(kJarTable)->getRowData(s.jar - 1);
    s.need = std::atoi(row["word_count"].asString().c_str());
    s.upto = std::atoi(row["word_counts"].asString().c_str());
    s.rewardText = row["reward_coin"].asString();
    s.reward = std::atoi(s.rewardText.c_str());
    // The stored count runs on across jars, so the words used by earlier jars (upto - need) come
    // off first. With need 10, upto 30 and a count of 25, 20 are taken off and progress is 5 of
    // 10. Wide arithmetic keeps the subtraction from overflowing before the clamp to int.
    const long long progress = count - (static_cast<long long>(s.upto) - s.need);
    s.progress = static_cast<int>(std::clamp<long long>(progress, INT32_MIN, INT32_MAX));
    s.full = s.progress >= s.need;
    return s;
}

bool HiddenRewardsLayer::init() {
    if (!lw::Layer::init()) return false;
    barTarget_ = 0.f;
    barShown_ = 100.f;
    jarReward_ = 0;

    mask_ = popup_frame::AddGrayMask(this);

    panel_ = popup_frame::AddPanelAbove(this, "Common/rewardBg.png");
    // The panel is the one node the popup can't do without; the other sprites and labels are
    // skipped if they fail to load, which is why later code tests them for null.
    if (!panel_) return false;
    const lw::Size p = panel_->getContentSize();
    pw_ = p.width;
    ph_ = p.height;

    if (lw::Sprite* title =
            lw::Sprite::createWithSpriteFrameName("RewardLayer/hideWordTitle.png")) {
        // Placed above the panel's top edge: with a panel 600 high and a title 50 high, its centre
        // is at y 660.
        title->setPosition(pw_ / 2, ph_ + 1.2f * title->getContentSize().height);
        panel_->addChild(title, 2);
    }
    barFrame2_ = lw::Sprite::createWithSpriteFrameName("RewardLayer/progressBarForeground_1.png");
    if (barFrame2_) {
        barFrame2_->setPosition(0.5f * pw_, 0.45f * ph_);
        panel_->addChild(barFrame2_, 0);
    }
    rewardLabel_ = lw::Label::createWithTTF("50", kFont, 20);
    if (rewardLabel_) {
        rewardLabel_->setPosition(0.835f * pw_, 0.4f * ph_);
        panel_->addChild(rewardLabel_, 0);
    }
    barFrame_ = lw::Sprite::createWithSpriteFrameName("RewardLayer/progressBarForeground.png");
    if (barFrame_) {
        barFrame_->setPosition(0.46f * pw_, 0.455f * ph_);
        panel_->addChild(barFrame_, 0);
    }
    // This sprite is not added to the panel itself; it is the image that bar_ draws and crops to
    // the percentage.
    barBack_ = lw::Sprite::createWithSpriteFrameName("RewardLayer/progressBarBackground.png");
    bar_ = lw::ProgressTimer::create(barBack_);
    if (bar_) {
        bar_->setType(lw::ProgressTimer::Type::BAR);
        bar_->setPosition(0.46f * pw_, 0.455f * ph_);
        panel_->addChild(bar_, 4);
        progressLabel_ = lw::Label::createWithTTF("", kFont, 30);
        if (progressLabel_) {
            progressLabel_->setTextColor(lw::Color4B::WHITE);
            const lw::Size b = bar_->getContentSize();
            progressLabel_->setPosition(b.width / 2, b.height / 2);
            bar_->addChild(progressLabel_, 5);
        }
    }
    // Bottle and light share this point, and the light's lower z order puts its glow behind the
    // bottle.
    lw::Vec2 bottleAt(0.5f * pw_, 0.7f * ph_);
    if (lw::Sprite* bottle =
            lw::Sprite::createWithSpriteFrameName("RewardLayer/bottleSprite.png")) {
        bottle->setPosition(bottleAt);
        panel_->addChild(bottle, 3);
    }
    if (lw::Sprite* light =
            lw::Sprite::createWithSpriteFrameName("RewardLayer/yin_cang_ci_guang.png")) {
        light->setPosition(bottleAt);
        panel_->addChild(light, 2);
    }

    claimBtn_ = makeButton("Claim", [this](lw::Ref* sender) { obtainBtnCallBack(sender); });
    closeBtn_ = makeButton("Close", [this](lw::Ref* sender) { rewardExitBtnCallBack(sender); });
    lw::Menu* menu = lw::Menu::create();
    if (menu) {
        menu->setPosition(0, 0);
        if (claimBtn_) {
            claimBtn_->setPosition(0.5f * pw_, 0.15f * ph_);
            menu->addChild(claimBtn_);
        }
        if (closeBtn_) {
            closeBtn_->setPosition(0.5f * pw_, 0.15f * ph_);
            menu->addChild(closeBtn_);
        }
        panel_->addChild(menu, 0);
    }

    // Must follow the creation of the labels, bar and buttons, because it fills them in and makes
    // one of the two hidden buttons visible.
    updateRewordWindow(true);

    popup_frame::SlideIn(panel_);
    runAction(lw::Sequence::create(lw::DelayTime::create(0.f),
                                   lw::CallFunc::create([this] { delayTimeCallBack(); })));

    if (!modal_) {
        modal_ = true;
        popup_frame::MakeModal(this);
    }
    return true;
}

void HiddenRewardsLayer::onEnter() {
    lw::Layer::onEnter();
}

void HiddenRewardsLayer::onExit() {
    lw::Layer::onExit();
}

bool HiddenRewardsLayer::onTouchBegan(lw::Touch*, lw::Event*) {
    return true;
}

void HiddenRewardsLayer::onTouchMoved(lw::Touch*, lw::Event*) {}
void HiddenRewardsLayer::onTouchEnded(lw::Touch*, lw::Event*) {}
void HiddenRewardsLayer::onTouchCancelled(lw::Touch*, lw::Event*) {}

// Rereads the jar and shows one of three states: all jars claimed, jar still filling (Close
// visible) or jar full (Claim visible). The stored jar id must already have moved on before a call
// with false, or the old jar is shown again.
void HiddenRewardsLayer::updateRewordWindow(bool initial) {
    // A refresh ends the claim's wait.
    claimPending_ = false;
    unschedule(kWatchKey);
    const JarState jar = ReadJar();
    // Undoes the disabling done by obtainBtnCallBack; visibility is settled separately below.
    if (claimBtn_) claimBtn_->setEnabled(true);

    if (jar.allClaimed) {
        // A run-down left from an earlier refresh would otherwise keep ticking on the hidden bar.
        unschedule(kBarKey);
        if (claimBtn_) claimBtn_->setVisible(false);
        if (closeBtn_) closeBtn_->setVisible(true);
        // progressLabel_ is a child of bar_, so it disappears along with the bar and needs no
        // entry here.
        for (lw::Node* n : {static_cast<lw::Node*>(bar_), static_cast<lw::Node*>(barFrame_),
                            static_cast<lw::Node*>(barBack_), static_cast<lw::Node*>(barFrame2_),
                            static_cast<lw::Node*>(rewardLabel_)}) {
            if (n) n->setVisible(false);
        }
        // Built once; later refreshes in this state find congrats_ set and add no second label.
        if (!congrats_ && panel_) {
            congrats_ = lw::Label::createWithTTF(
                "               Congratulations!\n\n You've found all the hidden words!", kFont,
                40);
            if (congrats_) {
                congrats_->setPosition(0.5f * pw_, 0.35f * ph_);
                panel_->addChild(congrats_, 6);
            }
        }
        return;
    }

    jarReward_ = jar.reward;
    if (rewardLabel_) rewardLabel_->setString(jar.rewardText);
    // Midpoint and change rate together make the bar grow from its left edge in width alone.
    if (bar_) {
        bar_->setMidpoint(lw::Vec2(0.f, 0.f));
        bar_->setBarChangeRate(lw::Vec2(1.f, 0.f));
    }
    // The target is a percentage with its fraction kept: 3 of 8 words gives 37.5. At the build the
    // bar is put there directly, while after a claim it starts full and progressAnimCallback runs
    // it down.
    if (!jar.full) {
        if (claimBtn_) claimBtn_->setVisible(false);
        if (closeBtn_) closeBtn_->setVisible(true);
        // need > 0 here: a jar that needs nothing counts as full.
        barTarget_ = static_cast<float>(static_cast<double>(jar.progress) / jar.need * 100.0);
        if (initial) {
            if (bar_) bar_->setPercentage(barTarget_);
        } else {
            barShown_ = 100.f;
            if (bar_) bar_->setPercentage(barShown_);
            schedule([this](float dt) { progressAnimCallback(dt); }, kBarStep, kBarKey);
            if (GamePlay* play = playLayer()) play->hideLeidianSprite();
        }
    } else {
        // Stops a run-down still in progress, which would pull the bar back below 100.
        unschedule(kBarKey);
        if (claimBtn_) claimBtn_->setVisible(true);
        if (closeBtn_) closeBtn_->setVisible(false);
        if (bar_) bar_->setPercentage(100.f);
    }
    // The figures are shown uncapped, so 12 words for a jar of 10 read "12/10" while the bar stays
    // at 100.
    if (progressLabel_) {
        progressLabel_->setString(std::to_string(jar.progress) + "/" + std::to_string(jar.need));
    }
    if (!initial) coinFlyToCornerAnim();
}

// Takes one point off per call until the target is reached or passed. Since the steps are whole
// points, a target of 37.5 stops the bar at 37, after 63 calls.
void HiddenRewardsLayer::progressAnimCallback(float) {
    barShown_ -= 1.f;
    if (barShown_ >= 0.f && bar_) bar_->setPercentage(barShown_);
    if (barShown_ <= barTarget_) {
        unschedule(kBarKey);
        if (bar_) bar_->setPercentage(barShown_);
    }
}

void HiddenRewardsLayer::obtainBtnCallBack(lw::Ref*) {
    // One claim per reply: a second press before the refresh would skip a jar.
    if (claimPending_) return;
    SoundManager::playClick();
    UiManager* ui = UiManager::getInstance();
    const int jar = currentJar();
    // Reports the id after the one being claimed: claiming jar 3 sends "4".
    reportAnalytics("hidden_words", "claim", std::to_string(jar + 1));
    // Saved now because the refresh overwrites jarReward_ with the next jar's coins before
    // coinFlyToCornerAnim runs.
    claimed_ = jarReward_;
    if (ui->PendingJarClaim() == jar && ui->JarClaimPaid()) {
        // The last claim of this jar was paid though its reply never came (the account data
        // reloaded since shows the coins): the jar moves on, nothing is sent again.
        ui->JarClaimAnswered(true);
        updateRewordWindow(false);
        return;
    }
    // The jar moves on with the reply that confirms its coins, never before.
    ui->JarClaimSent(jar, jarReward_);
    ui->IsVictory(ATTR_HIDDEN_REWARD);
    claimPending_ = true;
    if (claimBtn_) claimBtn_->setEnabled(false);
    SendAttrMsg(jarReward_, 0, 0);
    // A refused or lost reply never refreshes the popup: once the spinner has gone without
    // one, Close takes Claim's place so the popup can still be left.
    schedule([this](float dt) { watchClaim(dt); }, 0.f, kWatchKey);
}

// Runs every frame while a claim is out. After the swap claimPending_ stays true, so a late
// updateRewordWindow can still arrive and set the buttons right again.
void HiddenRewardsLayer::watchClaim(float) {
    if (!claimPending_) {
        unschedule(kWatchKey);
        return;
    }
    if (spinnerUp()) return;
    unschedule(kWatchKey);
    if (claimBtn_) claimBtn_->setVisible(false);
    if (closeBtn_) closeBtn_->setVisible(true);
}

void HiddenRewardsLayer::rewardExitBtnCallBack(lw::Ref*) {
    reportAnalytics("hidden_words", "close",
                    std::to_string(lw::UserDefault::getInstance()->getIntegerForKey(kJarKey)));
    SoundManager::playClick();
    // Must stay last: leaving the parent can release the final reference and destroy this layer.
    removeFromParentAndCleanup(true);
}

void HiddenRewardsLayer::plusBtnCallback(lw::Ref*) {
    SoundManager::playClick();
    // The tag check keeps a second press from stacking another shop on the open one. The factory
    // may be empty or return null, and then nothing is added.
    if (!getChildByTag(TAG_SHOP) && ShopFactory()) {
        if (lw::Node* shop = ShopFactory()()) addChild(shop, 11, TAG_SHOP);
    }
    reportAnalytics("coin_shop", "coin_add",
                    std::to_string(UiManager::getInstance()->PlayerLevel()));
}

// Builds the corner display and sets amountTarget_ for the coin flight. Positions start from the
// visible origin and size, so the box stays on screen where the design area is cropped.
void HiddenRewardsLayer::delayTimeCallBack() {
    const lw::Size v = visibleSize();
    const lw::Vec2 o = visibleOrigin();
    moneyBox_ = lw::Sprite::createWithSpriteFrameName("GamePlay/gold_box.png");
    if (!moneyBox_) return;
    const lw::Size g = moneyBox_->getContentSize();
    moneyBox_->setPosition(o.x + v.width - 0.55f * g.width, o.y + v.height - 0.65f * g.height);
    moneyBox_->setVisible(true);
    addChild(moneyBox_, 6);

    moneyLabel_ = lw::Label::createWithTTF("0", kFont, 30);
    if (moneyLabel_) {
        moneyLabel_->setString(std::to_string(UiManager::getInstance()->PlayerMoney()));
        moneyLabel_->setAnchorPoint(lw::Vec2(0.5f, 0.5f));
        moneyLabel_->setPosition(g.width / 2, g.height / 2);
        moneyBox_->addChild(moneyLabel_);
    }

    plusBtn_ = lw::MenuItemImage::create("GamePlay/plus_normal.png", "GamePlay/plus_select.png",
                                         "GamePlay/plus_normal.png",
                                         [this](lw::Ref* sender) { plusBtnCallback(sender); });
    if (plusBtn_) {
        const lw::Size b = plusBtn_->getContentSize();
        plusBtn_->setEnabled(true);
        plusBtn_->setPosition(o.x + v.width - 0.78f * b.width, o.y + v.height - 0.75f * b.height);
        lw::Menu* menu = lw::Menu::create(plusBtn_);
        menu->setPosition(0, 0);
        addChild(menu, 6);
    }
    // Slightly above the box's centre. For a visible area of 720 by 1280 at origin 0 and a box of
    // 200 by 60, the box sits at (610, 1241) and the target at (610, 1250).
    amountTarget_ = lw::Vec2(o.x + v.width - 0.55f * g.width, o.y + v.height - 0.5f * g.height);
}

void HiddenRewardsLayer::coinFlyToCornerAnim() {
    if (!panel_) return;
    lw::Label* amount = lw::Label::createWithTTF(std::to_string(claimed_), kFont, 20);
    if (!amount) return;
    // The start point is the reward label's place on the panel, but the flying label belongs to
    // this layer. Going through world space keeps the two aligned wherever the panel stands. Being
    // on the layer also lets the label pass over the money box, 7 against 6.
    const lw::Vec2 world = panel_->convertToWorldSpace(lw::Vec2(0.835f * pw_, 0.4f * ph_));
    amount->setPosition(convertToNodeSpace(world));
    addChild(amount, 7);
    ++flights_;
    // Before the box is built the flight lands where the box will be.
    if (!moneyBox_) delayTimeCallBack();
    amount->runAction(popup_frame::CoinFlight(
        amountTarget_, lw::CallFuncN::create([this](lw::Node* n) { refreshLabel(n, nullptr); })));
}

// The total is read on landing, so a money label that was already built keeps its old figure until
// the coins arrive.
void HiddenRewardsLayer::refreshLabel(lw::Node*, void*) {
    SoundManager::playSound(kCoinSound, false);
    ++landings_;
    if (moneyLabel_) {
        moneyLabel_->setString(std::to_string(UiManager::getInstance()->PlayerMoney()));
    }
}

void HiddenRewardsLayer::SendAttrMsg(int money, int score, int level) {
    UiManager::getInstance()->SendAttrMsg(money, score, level);
}
