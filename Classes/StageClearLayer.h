#pragma once
// The level-complete popup: stars for the bonus words found, the score counting up to the
// player's new score, the Next button, and a coin flying into the money box when the coins
// rose. It changes no totals itself; the coin-change reply has set them and the popup only
// shows them. Next opens the next level, or the end-of-levels dialog after the last one.
//
// Opened on the current scene under TAG_STAGE_CLEAR at z 5; initData makes it modal at once
// and it slides in half a second later.

#include <functional>

#include "engine/core/Event.h"
#include "engine/core/Layer.h"

namespace lw {
class Label;
class LabelAtlas;
class MenuItemImage;
class Ref;
class Sprite;
}  // namespace lw

class StageClearLayer : public lw::Layer {
public:
    static constexpr float kOpenDelay = 0.5f;
    static constexpr float kStarInterval = 0.3f;
    static constexpr float kCountInterval = 0.1f;
    static constexpr float kSparkleInterval = 0.1f;
    static constexpr int kSparkles = 16;
    static constexpr int kFeedbackEvery = 30;
    static constexpr int kAdMinLevel = 19;
    static constexpr int kFeedbackRow = 21;
    static constexpr int kLastLevelRow = 18;
    static constexpr int kLastEventRow = 17;

    /// Allocates and builds an empty popup (event flag 0); null when the build fails.
    static StageClearLayer* create();
    /// Makes the coin shop that the plus button adds under TAG_SHOP; empty: no shop opens.
    static std::function<lw::Node*()>& ShopFactory();

    ~StageClearLayer() override;
    bool init() override;
    void onEnter() override;
    void onExit() override;
    /// Logs "touchbegan" and takes the touch.
    bool onTouchBegan(lw::Touch* touch, lw::Event* event) override;

    /// Stores the money and score shown before the reward, the stage and the event flag,
    /// makes the popup modal and builds it after kOpenDelay.
    void initData(int oldMoney, int oldScore, int stage, int event);
    void initStageClearDialog(float dt);
    void setStageClearGrayMask();
    void setStageClearContent();
    /// 1 to 3 stars from the bonus words found on this stage.
    void checkStarNum();

    void playStarAnimtion(float dt);
    void starShiningAnim(float dt);
    void flowerOutAnim(float dt);
    void labelAnimCallback(float dt);
    void nextBtnAppearAnim(float dt);
    void coinFlyToCorner(float dt);
    void changeLabelString(float dt);
    /// The money box, its label and the plus button (one frame after the build).
    void delayTimeCallBack();

    void nextStageBtnCallBack(lw::Ref* sender);
    void plusBtnCallback(lw::Ref* sender);
    /// The app side's interstitial advertisement.
    void ShowApplovinAd();

    // ---- state, for the opener and the checks ----
    int StageNumber() const { return stage_; }
    int EventFlag() const { return event_; }
    int StarCount() const { return starCount_; }
    int StarsShown() const { return starsShown_; }
    int SparklesMade() const { return sparkles_; }
    bool ShowInterstitial() const { return showInterstitial_; }
    int ShownScore() const { return shownScore_; }
    int OldMoney() const { return oldMoney_; }
    lw::Sprite* GrayMask() const { return mask_; }
    lw::Sprite* Panel() const { return panel_; }
    lw::Sprite* Ribbon() const { return ribbon_; }
    lw::MenuItemImage* NextButton() const { return nextBtn_; }
    lw::MenuItemImage* PlusButton() const { return plusBtn_; }
    lw::Sprite* Coin() const { return coin_; }
    lw::Label* CoinAmount() const { return coinAmount_; }
    lw::Sprite* MoneyBox() const { return moneyBox_; }
    lw::Label* MoneyLabel() const { return moneyLabel_; }
    lw::LabelAtlas* ScoreLabel() const { return scoreLabel_; }
    lw::Sprite* LightStar(int i) const { return lightStars_[i]; }
    lw::Sprite* DarkStar(int i) const { return darkStars_[i]; }
    lw::Vec2 CoinTarget() const { return coinTarget_; }
    lw::Vec2 AmountTarget() const { return amountTarget_; }

protected:
    StageClearLayer();

private:
    int stage_ = 0;
    int event_ = 0;
    int starCount_ = 1;
    int starsShown_ = 0;
    int sparkles_ = 0;
    bool showInterstitial_ = false;
    int shownScore_ = 0;
    int oldMoney_ = 0;
    float pw_ = 0.f;
    float ph_ = 0.f;
    lw::Sprite* mask_ = nullptr;
    lw::Sprite* panel_ = nullptr;
    lw::Sprite* ribbon_ = nullptr;
    lw::MenuItemImage* nextBtn_ = nullptr;
    lw::MenuItemImage* plusBtn_ = nullptr;
    lw::Sprite* coin_ = nullptr;
    lw::Label* coinAmount_ = nullptr;
    lw::Sprite* moneyBox_ = nullptr;
    lw::Label* moneyLabel_ = nullptr;
    lw::LabelAtlas* scoreLabel_ = nullptr;
    lw::Sprite* darkStars_[3] = {nullptr, nullptr, nullptr};
    lw::Sprite* lightStars_[3] = {nullptr, nullptr, nullptr};
    lw::Vec2 coinTarget_;
    lw::Vec2 amountTarget_;
    bool modal_ = false;
};
