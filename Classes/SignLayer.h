#pragma once
// The daily sign-in calendar: seven day slots of a week-long streak, today's slot lit, the
// days already signed checked, and a Claim button that asks the server for today's reward.
// The server adds the coins; its reply (id 4) carries the new total, and the popup then pops
// a coin with the amount gained, sparkles and closes itself.
//
// Opened only by the account-data reply, on the home layer under TAG_SIGN at z 6. Reply 4 is
// routed through one listener that looks up the popup open on the home layer at that moment,
// so a popup opened after an earlier one closed gets its own reply.

#include <array>
#include <map>
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Layer.h"

namespace lw {
class Label;
class MenuItemImage;
class Ref;
class Sprite;
}  // namespace lw

namespace msg {
class msgReader;
}

class SignLayer : public lw::Layer {
public:
    static constexpr int kDays = 7;
    static constexpr int kRequestId = 3;
    static constexpr int kReplyId = 4;
    static constexpr float kSparkleInterval = 0.1f;
    /// The sparkle timer stops (and the popup closes) once it has run more often than this.
    static constexpr int kSparkleLimit = 25;
    /// The coins shown on the slots, days 1 to 7 (also the analytics labels).
    static const std::array<const char*, kDays>& DayCoins();

    /// Allocates an empty popup (today 0); null when the build fails.
    static SignLayer* create();

    ~SignLayer() override;
    bool init() override;
    /// Takes every touch that reaches the popup.
    bool onTouchBegan(lw::Touch* touch, lw::Event* event) override;

    /// Today = `day` (0-based slot); builds the content, makes the popup modal and registers
    /// the reply listener of id 4.
    void initIndex(int day);
    /// Shows only the button of slot `day` (none when `allOff`), and the check marks of the
    /// slots below `day`.
    void setItem(int day, bool allOff);
    /// The claim request for `day`, bound to each day button and to Claim (with today).
    void signBtnCallBack(lw::Ref* sender, int day);
    /// The sign-in reply for this popup.
    void RegisterCallBack(msg::msgReader* reader, int bodyLength);

    void playSignedAnim();
    void coinSpriteCallback();
    void togetherLostAnim();
    void starShiningAnim(float dt);

    // ---- state, for the opener and the checks ----
    int Today() const { return today_; }
    int SparkleCount() const { return sparkles_; }
    /// True from a claim sent until the spinner is gone.
    bool WaitingForReply() const { return waiting_; }
    lw::Sprite* GrayMask() const { return mask_; }
    lw::Sprite* Panel() const { return panel_; }
    lw::Sprite* Title() const { return title_; }
    lw::Sprite* Tile(int day) const { return inRange(day) ? tiles_[day] : nullptr; }
    lw::MenuItemImage* DayButton(int day) const;
    lw::Sprite* CheckMark(int day) const;
    lw::MenuItemImage* ClaimButton() const { return claimBtn_; }
    lw::Sprite* ClaimMask() const { return claimMask_; }
    lw::Sprite* Coin() const { return coin_; }
    lw::Sprite* Glow() const { return glow_; }
    lw::Label* AmountLabel() const { return amount_; }

protected:
    SignLayer();

private:
    static bool inRange(int day) { return day >= 0 && day < kDays; }
    /// The listener of id 4: hands the reply to the popup open on the home layer, or applies
    /// its totals when none is open.
    static void routeReply(msg::msgReader* reader, int bodyLength);
    void buildDay(int day);
    void watchClaim(float dt);

    int today_ = 0;
    int sparkles_ = 0;
    bool built_ = false;
    bool waiting_ = false;
    bool claimed_ = false;
    float pw_ = 0.f;
    float ph_ = 0.f;
    lw::Sprite* mask_ = nullptr;
    lw::Sprite* panel_ = nullptr;
    lw::Sprite* title_ = nullptr;
    std::array<lw::Sprite*, kDays> tiles_{};
    std::map<int, lw::MenuItemImage*> dayButtons_;
    std::map<int, lw::Sprite*> checks_;
    lw::MenuItemImage* claimBtn_ = nullptr;
    lw::Sprite* claimMask_ = nullptr;
    lw::Sprite* coin_ = nullptr;
    lw::Sprite* glow_ = nullptr;
    lw::Label* amount_ = nullptr;
};
