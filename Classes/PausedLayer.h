#pragma once
// The in-game pause dialog of the play scene: quit to the level select, ask friends (share a
// still copy of the play scene taken when the dialog is built), the sound, music and
// how-to-play switches, and close. Gray mask, modal touch and a panel that slides in from
// above the screen, like every popup of the game.
//
// The play scene adds it to the current scene under TAG_PAUSED (100) at z 6 and sets
// UiManager::IsPausedLayerOpened(true).

#include <functional>
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Layer.h"

namespace lw {
class MenuItemImage;
class Node;
class Ref;
class RenderTexture;
class Sprite;
}  // namespace lw

class PausedLayer : public lw::Layer {
public:
    static constexpr int kZ = 6;
    static constexpr int kShareKind = 1;
    static constexpr const char* kScreenShotName = "screenShot.jpg";
    static constexpr const char* kAnalyticsLabel = "Paused_Page";

    /// Allocates and builds a dialog, copying the running scene; null when the build fails.
    static PausedLayer* create();
    /// Makes the how-to-play layer that the how-to-play button adds under TAG_TUTORIAL (the
    /// how-to-play pages by default); empty: nothing opens.
    static std::function<lw::Node*()>& TutorialFactory();
    /// The music switch's counter, shared by every pause dialog for the app's lifetime.
    static int& BgmCounter();

    ~PausedLayer() override;
    bool init() override;
    void onEnter() override;
    void onExit() override;
    /// Takes every touch (the dialog is modal).
    bool onTouchBegan(lw::Touch* touch, lw::Event* event) override;

    void initPausedDialog();

    void quitBtnCallBack(lw::Ref* sender);
    void exitBtnCallBack(lw::Ref* sender);
    void askFriendsBtnCallBack(lw::Ref* sender);
    void soundBtnCallBack(lw::Ref* sender);
    void bgmBtnCallBack(lw::Ref* sender);
    void notifyBtnCallBack(lw::Ref* sender);
    /// Completion of the screen copy's save: removes the spinner and shares the picture.
    void screenShotCallBack(lw::RenderTexture* target, const std::string& fullPath);
    /// The app side's share of the picture at `path`.
    static void androidShare(std::string path, int kind);

    // ---- state, for the opener and the checks ----
    const std::string& ScreenShotPath() const { return screenShotPath_; }
    lw::RenderTexture* ScreenCopy() const { return screenCopy_; }
    lw::Sprite* GrayMask() const { return mask_; }
    lw::Sprite* Panel() const { return panel_; }
    lw::Sprite* Title() const { return title_; }
    lw::Sprite* SoundOffOverlay() const { return soundOff_; }
    lw::Sprite* MusicOffOverlay() const { return musicOff_; }
    lw::Sprite* NotifyOffOverlay() const { return notifyOff_; }
    lw::MenuItemImage* QuitButton() const { return quitBtn_; }
    lw::MenuItemImage* ExitButton() const { return exitBtn_; }
    lw::MenuItemImage* AskFriendsButton() const { return askBtn_; }
    lw::MenuItemImage* SoundButton() const { return soundBtn_; }
    lw::MenuItemImage* MusicButton() const { return bgmBtn_; }
    lw::MenuItemImage* NotifyButton() const { return notifyBtn_; }

protected:
    PausedLayer();

private:
    std::string screenShotPath_;
    lw::RenderTexture* screenCopy_ = nullptr;
    lw::Sprite* mask_ = nullptr;
    lw::Sprite* panel_ = nullptr;
    lw::Sprite* title_ = nullptr;
    lw::Sprite* soundOff_ = nullptr;
    lw::Sprite* musicOff_ = nullptr;
    lw::Sprite* notifyOff_ = nullptr;
    lw::MenuItemImage* quitBtn_ = nullptr;
    lw::MenuItemImage* exitBtn_ = nullptr;
    lw::MenuItemImage* askBtn_ = nullptr;
    lw::MenuItemImage* soundBtn_ = nullptr;
    lw::MenuItemImage* bgmBtn_ = nullptr;
    lw::MenuItemImage* notifyBtn_ = nullptr;
    float pw_ = 0.f;
    float ph_ = 0.f;
};
