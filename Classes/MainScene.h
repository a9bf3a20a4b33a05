#pragma once
// The home layer: the first screen after loading, the account road (login, role, account
// data) and the handler of every coin-change reply. Built once by the loading scene and kept
// for the life of the app.
//
// Sources by topic: MainScene.cpp (the screen, its buttons and switches, the title animation,
// the back key), MainSceneLogin.cpp (the login road and the account-data reply),
// MainSceneAttr.cpp (the coin-change replies).

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Layer.h"

namespace lw {
class ActionTimeline;
class MenuItemImage;
class Ref;
class Scene;
class Sprite;
}  // namespace lw

namespace msg {
class msgReader;
}

class GamePlay;

/// The popups and platform services that the home layer opens but that live elsewhere. Each
/// entry may be empty; the home layer then skips that step. The popup factories return an
/// unattached node (or null); the home layer adds it under its tag.
struct MainSceneLinks {
    /// The level-complete popup, given (old money, old score, stage, event flag).
    std::function<lw::Node*(int, int, int, bool)> makeStageClear;
    /// The daily sign-in popup for a day index.
    std::function<lw::Node*(int)> makeSign;
    /// The how-to-play pages.
    std::function<lw::Node*()> makeTutorial;
    /// The jar popup's claim follow-up: show the next jar and fly the claimed coins.
    std::function<void(lw::Node*)> jarClaimed;
    /// A shop's coin flight to its corner.
    std::function<void(lw::Node*)> shopCoinsFly;
};

class MainScene : public lw::Layer {
public:
    /// Engine key code of the back key.
    static constexpr int kBackKey = 6;
    /// Seconds after the last account-data request within which returning home asks again.
    static constexpr float kRegisterWindow = 50.f;
    /// Frame of the title timeline at which the first clip ends.
    static constexpr int kTitleLoopFrame = 94;

    /// A scene holding a new home layer at z 2 with tag 2.
    static lw::Scene* createScene();
    static MainScene* create();

    /// The links in use (shared by every home layer of the process); they start as
    /// DefaultLinks().
    static MainSceneLinks& Links();
    /// The links of the shipped game: the level-complete and sign-in popups, and the jar
    /// popup's claim follow-up.
    static MainSceneLinks DefaultLinks();

    ~MainScene() override;
    bool init() override;
    /// The account road's per-frame step; acts once per arming.
    void update(float dt) override;
    /// Folds the settings fan; claims the touch.
    bool onTouchBegan(lw::Touch* touch, lw::Event* event) override;

    // ---- the home screen ----
    /// Called by each opening of the home scene: sets the data-inited flag and refreshes the
    /// switch overlays.
    void initData();
    /// (Re)starts the title animation.
    void playAnimAgain();
    /// Defaults the three switches to on and starts the music when it is on.
    void CheckAudioConfig();
    /// Teardown at quit; nothing to do.
    void MainSceneDestroy();
    /// True once the home scene has been opened.
    bool UpdateIsOver() const { return dataInited_; }

    void StartGameCallback(lw::Ref* sender);
    void feedbackBtnCallback(lw::Ref* sender);
    void urlCallback(lw::Ref* sender);
    void GameSetCallback(lw::Ref* sender);
    void bgmBtnCallBack(lw::Ref* sender);
    void soundBtnCallBack(lw::Ref* sender);
    void notifyBtnCallBack(lw::Ref* sender);
    /// Moves the fan out (true) or back under the settings button (false).
    void playSettingAnim(bool out);
    void onKeyReleasedCallBack(lw::EventKeyboard::KeyCode code, lw::Event* event);

    bool IsSettingOpen() const { return settingOpen_; }
    lw::MenuItemImage* PlayButton() const { return playBtn_; }
    lw::MenuItemImage* FeedbackButton() const { return feedbackBtn_; }
    lw::MenuItemImage* RateButton() const { return rateBtn_; }
    lw::MenuItemImage* SettingButton() const { return settingBtn_; }
    lw::MenuItemImage* MusicButton() const { return bgmBtn_; }
    lw::MenuItemImage* SoundButton() const { return soundBtn_; }
    lw::MenuItemImage* HowToPlayButton() const { return notifyBtn_; }
    lw::Sprite* MusicOffOverlay() const { return bgmOff_; }
    lw::Sprite* SoundOffOverlay() const { return soundOff_; }
    lw::Sprite* HowToPlayOverlay() const { return notifyOff_; }
    lw::Node* TitleNode() const { return titleNode_; }
    lw::ActionTimeline* TitleTimeline() const { return titleTimeline_; }

    // ---- the account road ----
    /// The next armed step asks for the account data.
    void IsSendRegister(bool v) { sendRegister_ = v; }
    bool IsSendRegister() const { return sendRegister_; }
    /// Arms the one-shot per-frame step and schedules it.
    void InitIsOver(bool v);
    bool InitIsOver() const { return armed_; }
    /// 1 once a role reply has succeeded; 0 on every (re)connect.
    void LoadOver(int v) { loadOver_ = v; }
    int LoadOver() const { return loadOver_; }
    /// Sends the login request (id 257) with the saved account, or "0" without one.
    void SendLogin();
    /// Selects the saved role (259) or creates one (261).
    void SendGenRoleMsg();
    /// The account-data request (id 1), within its window; else the notice step.
    void SenGetRegisterMsg();
    /// The event-notice and bind-notice step.
    void CheckActiveTip();
    /// Opens the sign-in popup on this layer (once).
    void popupSignLayer(int dayIndex);

    void HandleLoginRet(msg::msgReader* reader, int bodyLength);
    void HandleSelectResRet(msg::msgReader* reader, int bodyLength);
    void HandleCreateResRet(msg::msgReader* reader, int bodyLength);
    void RegisterDataCallBack(msg::msgReader* reader, int bodyLength);
    /// The coin-change reply (id 7), whichever scene is showing.
    void HandleAttrChangeRet(msg::msgReader* reader, int bodyLength);

    std::string StrActiveText() const { return activeText_; }
    void StrActiveText(std::string text) { activeText_ = std::move(text); }
    bool EventNoticePending() const { return eventNotice_; }
    int EventTarget() const { return eventTarget_; }
    int DayIndex() const { return dayIndex_; }
    /// Times the music button has started or resumed the music from off.
    int MusicSwitchCount() const { return bgmSwitchCount_; }

    /// Reads the leading decimal digits of a text (none: 0), clamped to the int range.
    static int LeadingNumber(const std::string& text);

protected:
    MainScene();

private:
    void buildButtons();
    void refreshOverlays();
    /// Registers this layer's packet listeners (the first registration per id stays).
    static void registerListeners();
    /// The steps shared by both role replies.
    void roleReady(int result, uint64_t playerGuid, const std::string& text, int scene);
    /// The account-data reply's last step: the spinner goes, and a pending return home runs.
    void finishAccountData();
    void openStageClear(int oldMoney, int oldScore);
    void victoryFollowUp(GamePlay* play, int oldMoney, int oldScore, int oldLevel);

    lw::MenuItemImage* playBtn_ = nullptr;
    lw::MenuItemImage* feedbackBtn_ = nullptr;
    lw::MenuItemImage* rateBtn_ = nullptr;
    lw::MenuItemImage* settingBtn_ = nullptr;
    lw::MenuItemImage* bgmBtn_ = nullptr;
    lw::MenuItemImage* soundBtn_ = nullptr;
    lw::MenuItemImage* notifyBtn_ = nullptr;
    lw::Sprite* bgmOff_ = nullptr;
    lw::Sprite* soundOff_ = nullptr;
    lw::Sprite* notifyOff_ = nullptr;
    lw::Node* titleNode_ = nullptr;
    lw::ActionTimeline* titleTimeline_ = nullptr;
    bool settingOpen_ = false;
    int bgmSwitchCount_ = 0;

    bool dataInited_ = false;
    bool sendRegister_ = false;
    bool armed_ = false;
    int loadOver_ = 0;
    bool eventNotice_ = false;
    int eventTarget_ = 1;
    std::string activeText_;
    int dayIndex_ = 0;
};
