/*
 * Plays the popup as a chain in which one step schedules the next. initData stores the old totals
 * and starts the timer that builds mask and panel; the build hides the animated nodes and starts
 * the star and sparkle timers. The last star releases the ribbon and the score count, the end of
 * the count fades the Next button in, and a rise in money then sends the coin off. The steps share
 * their data through member fields, so initData has to run before the build.
 */
#include "StageClearLayer.h"

#include <string>
#include <vector>

#include "AssetNames.h"
#include "GameLookup.h"
#include "GamePlay.h"
#include "PopupFrame.h"
#include "ShopPopLayer.h"
#include "SoundManager.h"
#include "UiManager.h"
#include "WordList.h"
#include "csvreader/CsvReader.h"
#include "engine/core/ActionEase.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/render/Menu.h"
#include "engine/render/Sprite.h"
#include "engine/services/Log.h"
#include "engine/services/Random.h"
#include "engine/services/StaticBridge.h"
#include "engine/services/UserDefault.h"
#include "net/SyncTimer.h"
#include "platform/AndroidManager.h"
#include "platform/JavaBridge.h"

namespace {

constexpr const char* kCoinSound = "Audio/addCoinSound.mp3";
constexpr const char* kTipTable = "tip/tipConfig";

// Timer keys.
constexpr const char* kOpenKey = "initStageClearDialog";
// playStarAnimtion stops its own timer by this key, so schedule and unschedule must use the same
// string. The sparkle and count timers work the same way.
constexpr const char* kStarKey = "playStarAnimtion";
constexpr const char* kSparkleKey = "starShiningAnim";
constexpr const char* kRibbonKey = "flowerOutAnim";
constexpr const char* kCountKey = "labelAnimCallback";
constexpr const char* kNextKey = "nextBtnAppearAnim";
constexpr const char* kCoinKey = "coinFlyToCorner";
constexpr const char* kMoneyKey = "changeLabelString";

/// A missing play layer counts as a normal level.
bool playingEvent() {
    GamePlay* play = playLayer();
    return play && play->IsActive();
}

/// The body of a "tip/tipConfig" row in the player's language.
std::string tipText(int row) {
    // Language 0 selects the english column; any other value reads the chinese one.
    const bool english = lw::UserDefault::getInstance()->getIntegerForKey("Language") == 0;
    CsvRow fields = CsvReader::getInstance()->getCSVFileByName(kTipTable)->getRowData(row);
    return fields[english ? "english" : "chinese"].asString();
}

}  // namespace

StageClearLayer::StageClearLayer() = default;
StageClearLayer::~StageClearLayer() = default;

StageClearLayer* StageClearLayer::create() {
    auto* layer = new StageClearLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

std::function<lw::Node*()>& StageClearLayer::ShopFactory() {
    // Built on the first call and then kept. The caller gets a reference, so assigning through it
    // replaces the shop maker for later presses of the plus button.
    static std::function<lw::Node*()> factory = []() -> lw::Node* {
        return ShopPopLayer::create();
    };
    return factory;
}

bool StageClearLayer::init() {
    if (!lw::Layer::init()) return false;
    event_ = 0;
    return true;
}

void StageClearLayer::onEnter() {
    lw::Layer::onEnter();
}

void StageClearLayer::onExit() {
    lw::Layer::onExit();
}

bool StageClearLayer::onTouchBegan(lw::Touch*, lw::Event*) {
    lw::log("touchbegan");
    return true;
}

void StageClearLayer::initData(int oldMoney, int oldScore, int stage, int event) {
    oldMoney_ = oldMoney;
    shownScore_ = oldScore;
    stage_ = stage;
    event_ = event;
    scheduleOnce([this](float dt) { initStageClearDialog(dt); }, kOpenDelay, kOpenKey);
    // A second initData call renews the values and the timer but must not install the modal
    // handling twice. The first call installs it ahead of the build, so it already holds while
    // nothing is drawn yet.
    if (modal_) return;
    modal_ = true;
    popup_frame::MakeModal(this);
}

void StageClearLayer::initStageClearDialog(float) {
    setStageClearGrayMask();
    setStageClearContent();
}

void StageClearLayer::setStageClearGrayMask() {
    const lw::Size v = visibleSize();
    mask_ = lw::Sprite::create("Common/grayMask.png");
    if (!mask_) return;
    // The visible origin is not added: on an offset view the mask sits off-centre by it.
    mask_->setPosition(v.width / 2, v.height / 2);
    addChild(mask_, 2);
}

void StageClearLayer::setStageClearContent() {
    const lw::Size v = visibleSize();
    const lw::Vec2 o = visibleOrigin();

    panel_ = lw::Sprite::create("Common/stageClearBg.png");
    if (!panel_) return;
    panel_->setScaleX(v.width / popup_frame::kDesignWidth);
    panel_->setScaleY(v.height / popup_frame::kDesignHeight);
    // Starts one view height above the centre, ready for the slide at the end of this method. With
    // a view 1280 high and origin 0, y goes from 1920 to 640.
    panel_->setPosition(0.5f * v.width + o.x, 1.5f * v.height + o.y);
    addChild(panel_, 3);
    // The content size ignores the panel's scale, and children are placed in the same unscaled
    // units, so fractions of pw_ and ph_ keep their place on the panel at any view size.
    const lw::Size p = panel_->getContentSize();
    pw_ = p.width;
    ph_ = p.height;

    lw::Sprite* light = lw::Sprite::createWithSpriteFrameName("SignLayer/qian_dao_guang.png");
    if (light) {
        light->setPosition(0.5f * pw_, 0.8f * ph_);
        light->setScale(4.f);
        light->runAction(lw::RepeatForever::create(lw::RotateBy::create(1.f, 65.f)));
        // A negative z draws a child behind its parent: the light lies furthest back, with the
        // ribbon at -1 between it and the panel.
        panel_->addChild(light, -2);
    }

    ribbon_ = lw::Sprite::createWithSpriteFrameName("StageClearLayer/cai_dai.png");
    if (ribbon_) {
        ribbon_->setPosition(0.5f * pw_, 0.9f * ph_);
        ribbon_->setScale(0.5f);
        ribbon_->setVisible(false);
        panel_->addChild(ribbon_, -1);
    }

    static const char* const kDark[3] = {"StageClearLayer/starDarkLeft.png",
                                         "StageClearLayer/starDarkMedium.png",
                                         "StageClearLayer/starDarkRight.png"};
    static const char* const kLight[3] = {"StageClearLayer/starLightLeft.png",
                                          "StageClearLayer/starLightMedium.png",
                                          "StageClearLayer/starLightRight.png"};
    const lw::Vec2 starAt[3] = {lw::Vec2(0.3f * pw_, 0.7f * ph_), lw::Vec2(0.5f * pw_, 0.75f * ph_),
                                lw::Vec2(0.7f * pw_, 0.7f * ph_)};
    for (int i = 0; i < 3; ++i) {
        darkStars_[i] = lw::Sprite::createWithSpriteFrameName(kDark[i]);
        if (darkStars_[i]) {
            darkStars_[i]->setPosition(starAt[i]);
            panel_->addChild(darkStars_[i], 2);
        }
        lightStars_[i] = lw::Sprite::createWithSpriteFrameName(kLight[i]);
        if (lightStars_[i]) {
            lightStars_[i]->setPosition(starAt[i]);
            lightStars_[i]->setVisible(false);
            // Start pose for playStarAnimtion, which turns the star by a further 250 degrees: 110
            // + 250 = 360, so it lands upright on its dark twin while shrinking from 2.5 to 1.
            lightStars_[i]->setRotation(110.f);
            lightStars_[i]->setOpacity(0);
            lightStars_[i]->setScale(2.5f);
            panel_->addChild(lightStars_[i], 3);
        }
    }

    // The picture's 83 by 87 cells start at the character '0', so '7' takes the cell seven places
    // after the first.
    scoreLabel_ =
        lw::LabelAtlas::create(std::to_string(shownScore_), "Common/scoreNum.png", 83, 87, '0');
    if (scoreLabel_) {
        scoreLabel_->setAnchorPoint(lw::Vec2(0.5f, 0.5f));
        scoreLabel_->setPosition(0.5f * pw_, 0.47f * ph_);
        panel_->addChild(scoreLabel_, 0);
    }

    nextBtn_ = lw::MenuItemImage::create("StageClearLayer/nextStageBtn_normal.png",
                                         "StageClearLayer/nextStageBtn_select.png",
                                         "StageClearLayer/nextStageBtn_normal.png",
                                         [this](lw::Ref* sender) { nextStageBtnCallBack(sender); });
    if (nextBtn_) {
        nextBtn_->setPosition(0.5f * pw_, 0.15f * ph_);
        nextBtn_->setEnabled(true);
        const lw::Size b = nextBtn_->getContentSize();
        lw::Label* caption = lw::Label::createWithTTF("Next", kFont, 35);
        caption->setPosition(b.width / 2, b.height / 2);
        nextBtn_->addChild(caption);
        // Passes the button's opacity on to the caption, which would otherwise show at full
        // strength over an invisible button.
        nextBtn_->setCascadeOpacityEnabled(true);
        nextBtn_->setOpacity(0);
        lw::Menu* menu = lw::Menu::create(nextBtn_);
        menu->setPosition(0, 0);
        panel_->addChild(menu, 0);
    }

    coin_ = lw::Sprite::createWithSpriteFrameName("StageClearLayer/buttonGold.png");
    if (coin_) {
        coin_->setPosition(410.f, 540.f);
        coin_->setOpacity(0);
        addChild(coin_, 7);
    }
    // This amount is a caption and adds nothing to the money; changeLabelString reads the real
    // total from UiManager.
    coinAmount_ =
        lw::Label::createWithTTF(UiManager::getInstance()->IsActive() ? "100" : "30", kFont, 30);
    coinAmount_->setPosition(460.f, 540.f);
    coinAmount_->setOpacity(0);
    addChild(coinAmount_, 7);

    // The counters are cleared and the star count settled before the timers start, because
    // playStarAnimtion takes starCount_ as its stopping point.
    starsShown_ = 0;
    sparkles_ = 0;
    checkStarNum();

    schedule([this](float dt) { playStarAnimtion(dt); }, kStarInterval, lw::kRepeatForever,
             kStarInterval, kStarKey);
    schedule([this](float dt) { starShiningAnim(dt); }, kSparkleInterval, lw::kRepeatForever, 0.f,
             kSparkleKey);

    panel_->runAction(lw::EaseBackOut::create(
        lw::MoveTo::create(0.7f, lw::Vec2(0.5f * v.width + o.x, 0.5f * v.height + o.y))));
    runAction(lw::Sequence::create(lw::DelayTime::create(0.f),
                                   lw::CallFunc::create([this] { delayTimeCallBack(); })));
}

// Rates the stage by how many words are listed, not by which ones. With three hidden words, none
// found gives 1 star, two give 2 and three give 3. A stage without hidden words gets 3, and so
// does an event level.
void StageClearLayer::checkStarNum() {
    HCSVFile* table = CsvReader::getInstance()->getCSVFileByName(kLevelTable);
    std::string hidden;
    // Stages count from 1 and rows from 0, so stage 1 reads row 0. A stage outside the table
    // leaves the list empty and gets 3 stars.
    if (table && stage_ >= 1 && stage_ <= table->getDataSize()) {
        hidden = table->getRowData(stage_ - 1)["HideWord"].asString();
    }
    if (hidden.empty() || playingEvent()) {
        starCount_ = 3;
        return;
    }
    const size_t bonus = listOf(hidden).size();
    const std::string found = UiManager::getInstance()->queryDd(stage_);
    if (found.empty()) {
        starCount_ = 1;
    } else if (listOf(found).size() == bonus) {
        starCount_ = 3;
    } else {
        starCount_ = 2;
    }
}

void StageClearLayer::playStarAnimtion(float) {
    ++starsShown_;
    if (starsShown_ >= 1 && starsShown_ <= 3) {
        if (lw::Sprite* star = lightStars_[starsShown_ - 1]) {
            star->setVisible(true);
            star->runAction(lw::Spawn::create(
                lw::EaseSineIn::create(lw::ScaleTo::create(kStarInterval, 1.f)),
                lw::FadeIn::create(kStarInterval), lw::RotateBy::create(kStarInterval, 250.f)));
        }
    }
    // With starCount_ at 2, the first tick returns here (1 < 2) and the second goes on, so ribbon
    // and count start one interval later, as the last star lands.
    if (starsShown_ < starCount_) return;
    unschedule(kStarKey);
    scheduleOnce([this](float dt) { flowerOutAnim(dt); }, kStarInterval, kRibbonKey);
    // Equality has to pass: with no points gained, labelAnimCallback still runs one tick, and that
    // tick is what schedules the Next button's fade.
    if (shownScore_ <= UiManager::getInstance()->PlayerScore()) {
        schedule([this](float dt) { labelAnimCallback(dt); }, kCountInterval, lw::kRepeatForever,
                 kStarInterval, kCountKey);
    }
}

void StageClearLayer::starShiningAnim(float) {
    if (panel_) {
        lw::Sprite* sparkle =
            lw::Sprite::createWithSpriteFrameName("StageClearLayer/xing_guang.png");
        if (sparkle) {
            sparkle->setPosition(pw_ * lw::random(-0.1f, 1.1f), ph_ * lw::random(0.5f, 1.2f));
            sparkle->setScale(0.f);
            panel_->addChild(sparkle, 6);
            sparkle->runAction(lw::Sequence::create(lw::ScaleTo::create(0.5f, 2.f),
                                                    lw::ScaleTo::create(0.5f, 0.f)));
        }
    }
    // Counts ticks, not sprites, so the timer ends after 16 of them even when the sparkle frame is
    // missing.
    if (++sparkles_ >= kSparkles) unschedule(kSparkleKey);
}

void StageClearLayer::flowerOutAnim(float) {
    if (!ribbon_) return;
    ribbon_->setVisible(true);
    const float h = ribbon_->getContentSize().height;
    ribbon_->runAction(lw::Spawn::create(lw::MoveBy::create(0.5f, lw::Vec2(0.f, h)),
                                         lw::FadeOut::create(0.5f),
                                         lw::ScaleTo::create(0.5f, 1.5f)));
}

void StageClearLayer::labelAnimCallback(float) {
    // Written before the test, so the final score is shown too. From 10 to 13 the ticks write 10,
    // 11, 12 and 13, and the fourth stops the timer. A gain of 50 takes about five seconds.
    if (scoreLabel_) scoreLabel_->setString(std::to_string(shownScore_));
    if (UiManager::getInstance()->PlayerScore() <= shownScore_) {
        unschedule(kCountKey);
        scheduleOnce([this](float dt) { nextBtnAppearAnim(dt); }, 0.f, kNextKey);
        return;
    }
    ++shownScore_;
}

void StageClearLayer::nextBtnAppearAnim(float) {
    if (nextBtn_) nextBtn_->runAction(lw::FadeIn::create(0.5f));
    // Without a rise in money the chain ends here: the coin stays invisible and the money box
    // keeps the old total.
    if (UiManager::getInstance()->PlayerMoney() <= oldMoney_) return;
    if (coin_) coin_->setOpacity(255);
    if (coinAmount_) coinAmount_->setOpacity(255);
    scheduleOnce([this](float dt) { coinFlyToCorner(dt); }, 0.5f, kCoinKey);
}

void StageClearLayer::coinFlyToCorner(float) {
    if (coin_) coin_->runAction(popup_frame::CoinFlight(coinTarget_));
    if (coinAmount_) coinAmount_->runAction(popup_frame::CoinFlight(amountTarget_));
    // This delay runs beside the flight and does not wait for its end, so a change to the length
    // of CoinFlight means checking it too.
    scheduleOnce([this](float dt) { changeLabelString(dt); }, 1.401f, kMoneyKey);
}

void StageClearLayer::changeLabelString(float) {
    SoundManager::playSound(kCoinSound, false);
    if (moneyLabel_)
        moneyLabel_->setString(std::to_string(UiManager::getInstance()->PlayerMoney()));
}

void StageClearLayer::delayTimeCallBack() {
    const popup_frame::MoneyBox money =
        popup_frame::AddMoneyBox(this, kFont, std::to_string(oldMoney_));
    moneyBox_ = money.box;
    // Without a box there is no plus button either, and moneyLabel_ stays null, which
    // changeLabelString allows for.
    if (!moneyBox_) return;
    moneyLabel_ = money.label;

    plusBtn_ = lw::MenuItemImage::create("GamePlay/plus_normal.png", "GamePlay/plus_select.png",
                                         "GamePlay/plus_normal.png",
                                         [this](lw::Ref* sender) { plusBtnCallback(sender); });
    if (plusBtn_) {
        plusBtn_->setEnabled(true);
        plusBtn_->setPosition(popup_frame::FromTopRight(plusBtn_->getContentSize(), 0.78f, 0.75f));
        lw::Menu* menu = lw::Menu::create(plusBtn_);
        menu->setPosition(0, 0);
        addChild(menu, 6);
    }

    coinTarget_ = money.coinTarget;
    amountTarget_ = money.amountTarget;
}

void StageClearLayer::plusBtnCallback(lw::Ref*) {
    SoundManager::playClick();
    // The tag lookup keeps a second press from stacking another shop. Calling an empty
    // std::function throws, so the factory is tested first; ShopFactory()() then fetches it and
    // runs it.
    if (!getChildByTag(TAG_SHOP) && ShopFactory()) {
        if (lw::Node* shop = ShopFactory()()) addChild(shop, 11, TAG_SHOP);
    }
    reportAnalytics("coin_shop", "coin_add",
                    std::to_string(UiManager::getInstance()->PlayerLevel()));
}

void StageClearLayer::ShowApplovinAd() {
    lw::StaticBridge::getInstance()->callVoid(kJavaHandlerClass, "ShowApplovinAd", "()V", {});
}

void StageClearLayer::nextStageBtnCallBack(lw::Ref*) {
    UiManager* ui = UiManager::getInstance();
    lw::UserDefault* settings = lw::UserDefault::getInstance();
    // The report and the feedback question go by UiManager's current stage, while the move to the
    // next level goes by the stage_ given to initData.
    const int stage = ui->CurStage();

    // 1. - 2.
    reportAnalytics(
        "next", "next",
        playingEvent() ? "IndependenceDay_" + std::to_string(stage) : std::to_string(stage));
    SoundManager::playClick();

    // 3. Every 30th stage asks for feedback, once.
    if (stage > 0 && stage % kFeedbackEvery == 0 &&
        settings->getIntegerForKey("feedback") < stage) {
        ui->ShowTip(ui->GetCurentScence(), TIP_FEEDBACK, kFeedbackRow, "", false);
        // The stored stage keeps the question from coming back: once it holds 60, replaying 30 or
        // 60 asks nothing, and 90 is the next to ask.
        settings->setIntegerForKey("feedback", stage);
    }

    // 4. The interstitial's gap; the clock is restamped whenever it has passed.
    const float now = QRTV::syncTimer.totalSeconds;
    const float last = ui->LastRequestAppLovin();
    // A stamp of about 0 passes at once. Otherwise the gap must be exceeded: with a gap of 60 and
    // a stamp of 100, a clock of 160 fails (60 < 60) and 161 passes.
    if ((last >= 0.f && last < 0.001f) || static_cast<float>(ui->AbGaps()) < now - last) {
        showInterstitial_ = true;
        // The stamp moves even when the next step shows no advertisement, so the gap starts over
        // in that case too.
        ui->LastRequestAppLovin(now);
    } else {
        showInterstitial_ = false;
    }

    // 5.
    if (showInterstitial_ && !settings->getBoolForKey("noabsshow") &&
        ui->PlayerLevel() > kAdMinLevel) {
        ui->IsSHowAb(true);
        ShowApplovinAd();
    }

    // 6. - 7. The next level, or the end-of-levels dialog. Both remove this popup.
    if (event_ == 0) {
        const int rows = CsvReader::getInstance()->getCSVFileByName(kLevelTable)->getDataSize();
        if (stage_ == rows) {
            // The popup may be gone after this call, so the rest of the branch reads no member
            // fields.
            ui->removeTipLayer();
            ui->ShowTip(ui->GetCurentScence(), TIP_SHARE, SCENE_PICK, tipText(kLastLevelRow), true);
        } else {
            ui->OpenScence(SCENE_GAME, stage_ + 1, false);
        }
    } else {
        const int rows = CsvReader::getInstance()->getCSVFileByName(kEventTable)->getDataSize();
        if (stage_ == rows) {
            ui->removeTipLayer();
            settings->setBoolForKey("activealreadyfinish", true);
            const std::string text = tipText(kLastEventRow);
            settings->setIntegerForKey("activelevel", 0);
            ui->ShowTip(ui->GetCurentScence(), TIP_EVENT_ONE_BUTTON, SCENE_PICK, text, true);
        } else {
            // Saved before the scene opens, since the call below passes -1 and not the number of
            // the next event stage.
            settings->setIntegerForKey("activelevel", stage_ + 1);
            ui->OpenScence(SCENE_GAME, -1, true);
        }
    }
}
