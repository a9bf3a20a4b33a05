#pragma once
// The bonus-word jar popup: the progress of the current jar towards the bonus words it needs,
// and Claim once it is full. The claim advances to the next jar at once and sends the jar's
// coins as a coin change (status ATTR_HIDDEN_REWARD); the reply's follow-up on the home layer
// calls updateRewordWindow(false), which shows the next jar, runs its bar down from full and
// flies the claimed coins to the money box. After the last jar only a congratulation shows.
//
// Opened by the play scene's jar button, on the play layer under TAG_HIDDEN_REWARD at z 5;
// the factory's popup is built, modal and sliding in.

#include <functional>
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Layer.h"

namespace lw {
class Label;
class MenuItemImage;
class ProgressTimer;
class Ref;
class Sprite;
}  // namespace lw

class HiddenRewardsLayer : public lw::Layer {
public:
    /// A jar id at or above this means every jar has been claimed.
    static constexpr int kAllClaimedId = 20;
    static constexpr float kSlideTime = 0.7f;
    static constexpr float kBarStep = 0.01f;

    /// The jar popup opened by the jar button: built and sliding in; null when the build
    /// fails. The caller adds it to the play layer.
    static HiddenRewardsLayer* create();
    /// Makes the coin shop that the plus button adds under TAG_SHOP; empty: no shop opens.
    static std::function<lw::Node*()>& ShopFactory();

    /// One jar as read from the settings and the table.
    struct JarState {
        int jar = 1;  ///< the current jar id (1-based)
        bool allClaimed = false;
        int need = 0;            ///< word_count
        int upto = 0;            ///< word_counts
        int reward = 0;          ///< reward_coin as an integer
        std::string rewardText;  ///< reward_coin as read
        int progress = 0;
        bool full = false;
    };
    /// Reads the current jar ("current_reward_id", 0 stored as 1) and its table row.
    static JarState ReadJar();

    ~HiddenRewardsLayer() override;
    bool init() override;
    void onEnter() override;
    void onExit() override;
    /// Takes every touch that reaches the popup.
    bool onTouchBegan(lw::Touch* touch, lw::Event* event) override;
    void onTouchMoved(lw::Touch* touch, lw::Event* event) override;
    void onTouchEnded(lw::Touch* touch, lw::Event* event) override;
    void onTouchCancelled(lw::Touch* touch, lw::Event* event) override;

    /// Shows the current jar; true at the build, false after a claim's reply.
    void updateRewordWindow(bool initial);
    void obtainBtnCallBack(lw::Ref* sender);
    void rewardExitBtnCallBack(lw::Ref* sender);
    void plusBtnCallback(lw::Ref* sender);
    void progressAnimCallback(float dt);
    /// The money box, its label and the plus button (one frame after the build).
    void delayTimeCallBack();
    /// Flies the claimed coins from the reward label to the money box.
    void coinFlyToCornerAnim();
    /// The coin flight's landing: sound and the money label set to the player's total.
    void refreshLabel(lw::Node* node, void* data);
    /// Sends the coin change (request id 6) with these deltas.
    void SendAttrMsg(int money, int score, int level);

    // ---- state, for the opener and the checks ----
    int JarReward() const { return jarReward_; }
    int ClaimedCoins() const { return claimed_; }
    float BarTarget() const { return barTarget_; }
    float BarShown() const { return barShown_; }
    bool Congratulated() const { return congrats_ != nullptr; }
    int CoinFlights() const { return flights_; }
    int CoinLandings() const { return landings_; }
    /// True from a claim sent until the refresh (or the spinner gone without one).
    bool ClaimPending() const { return claimPending_; }
    lw::Vec2 AmountTarget() const { return amountTarget_; }
    lw::Sprite* GrayMask() const { return mask_; }
    lw::Sprite* Panel() const { return panel_; }
    lw::MenuItemImage* ClaimButton() const { return claimBtn_; }
    lw::MenuItemImage* CloseButton() const { return closeBtn_; }
    lw::MenuItemImage* PlusButton() const { return plusBtn_; }
    lw::ProgressTimer* ProgressBar() const { return bar_; }
    lw::Label* ProgressLabel() const { return progressLabel_; }
    lw::Label* RewardLabel() const { return rewardLabel_; }
    lw::Label* CongratsLabel() const { return congrats_; }
    lw::Sprite* BarFrame() const { return barFrame_; }
    lw::Sprite* BarFrame2() const { return barFrame2_; }
    lw::Sprite* BarBack() const { return barBack_; }
    lw::Sprite* MoneyBox() const { return moneyBox_; }
    lw::Label* MoneyLabel() const { return moneyLabel_; }

protected:
    HiddenRewardsLayer();

private:
    /// Swaps Claim for Close once the spinner is gone without a refresh.
    void watchClaim(float dt);

    float pw_ = 0.f;
    float ph_ = 0.f;
    int jarReward_ = 0;
    int claimed_ = 0;
    int flights_ = 0;
    int landings_ = 0;
    bool claimPending_ = false;
    lw::Vec2 amountTarget_;
    float barTarget_ = 0.f;
    float barShown_ = 100.f;
    bool modal_ = false;
    lw::Sprite* mask_ = nullptr;
    lw::Sprite* panel_ = nullptr;
    lw::MenuItemImage* claimBtn_ = nullptr;
    lw::MenuItemImage* closeBtn_ = nullptr;
    lw::MenuItemImage* plusBtn_ = nullptr;
    lw::ProgressTimer* bar_ = nullptr;
    lw::Label* progressLabel_ = nullptr;
    lw::Label* rewardLabel_ = nullptr;
    lw::Label* congrats_ = nullptr;
    lw::Sprite* barFrame_ = nullptr;
    lw::Sprite* barFrame2_ = nullptr;
    lw::Sprite* barBack_ = nullptr;
    lw::Sprite* moneyBox_ = nullptr;
    lw::Label* moneyLabel_ = nullptr;
};
