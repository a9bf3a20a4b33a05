#pragma once
// The common modal message dialog: a title, up to four text lines and one or two buttons.
// The dialog queue (UiManager::doShowTip) makes one for every dialog that it shows.
//
// Texts come either from a "tip/tipConfig" row (SetTitleString, SetNomalString) or from a
// markup text: sections split at "%", each section's parts at "|". Two-button markup:
// "title|colour % right caption % left caption % line|colour ..."; one-button markup:
// "title|colour % caption % line|colour ...". A colour code of -1 keeps the colour.

#include <array>
#include <string>
#include <utility>

#include "engine/core/Geometry.h"
#include "engine/core/Layer.h"

namespace lw {
class Label;
class MenuItemImage;
class RenderTexture;
class Sprite;
}  // namespace lw

/// Button sets of the dialog.
enum EnumCallBackTag : int {
    BTN_NET_RETRY = 1,      // Retry / Quit
    BTN_EVENT_GOTO = 2,     // Goto / Cancle
    BTN_GOTO = 3,           // Ok / Cancel
    BTN_OK = 4,             // one centred OK
    BTN_QUIT = 5,           // Yes / No
    BTN_RELOGIN = 6,        // ReEnter / Quit
    BTN_RATE = 7,           // Rate Now / Later
    BTN_UPDATE = 8,         // Update / Cancel
    BTN_GOTO_ONE = 9,       // one centred button captioned by the markup
    BTN_HOT_DOWNLOAD = 10,  // Download / Later
    BTN_HOT_RETRY = 11,     // Retry / Cancle
    BTN_SHARE = 12,         // Share / Later
    BTN_FEEDBACK = 13,      // Send Now / Later
};

class tip : public lw::Layer {
public:
    static constexpr int kLines = 4;
    static constexpr const char* kTitlePlaceholder = "Title";
    static constexpr const char* kLinePlaceholder = "dddddddddddddddd";

    /// Null when building fails.
    static tip* create();

    ~tip() override;
    bool init() override;
    /// Accepts every touch (the dialog is modal).
    bool onTouchBegan(lw::Touch* touch, lw::Event* event) override;

    // ---- filled by the dialog queue ----
    /// Shows or hides the buttons, binds their handlers and sets the fixed captions.
    void SetBtnCallBack(EnumCallBackTag tag);
    /// The title, unchanged.
    void SetTitleString(std::string text);
    /// Plain body: one "|"-separated piece per line, at most four.
    void SetNomalString(std::string text);
    /// Two-button markup.
    void SetActiveString(std::string text);
    /// One-button markup.
    void SetOneBtnActiveString(std::string text);
    /// The scene that the go-to buttons open: the home scene, the play scene or the level
    /// select. Any other value (it may come from a server reply) is kept as SCENE_NONE, so the
    /// button only closes the dialog.
    void GotoScene(int scene);

    // ---- pieces ----
    /// Shows lines 1..n (n from 1 to 4); any other n changes nothing.
    void setTipNum(int n);
    /// Caption of the right button.
    void setBtnOneText(std::string text);
    /// Caption of the left button.
    void setBtnTwoText(std::string text);
    /// Line 1..4 shows the text with every "#" as ",".
    void SetDescribeOne(std::string text) { SetDescribe(0, std::move(text)); }
    void SetDescribeTwo(std::string text) { SetDescribe(1, std::move(text)); }
    void SetDescribeThree(std::string text) { SetDescribe(2, std::move(text)); }
    void SetDescribeFour(std::string text) { SetDescribe(3, std::move(text)); }
    /// Colour code to colour (1 white ... 9 gray; anything else white).
    static lw::Color3B getTextColor(int code);
    /// Moves the right button to the single-button place.
    void SetokBtnCenter();
    /// Adds the gray mask (the first step of building).
    void setTipGrayMask();

    // ---- button handlers ----
    void retryBtnCallBack();
    void exitBtnCallBack();
    void quitGameCallback();
    void cancelQuitCallBack();
    void OkBtnCallBack(int tag);
    void GotoCallBack(int tag);
    void RateCallBack();
    void SendEmail();
    void HotUpdateOkCallback();
    void HotUpdatequitGameCallback();
    void HotretryBtnCallBack();
    /// Share: saves a screenshot of the running scene as "Congratulations.jpg" and shares it.
    void ShareCallBack();
    /// The screenshot has been written.
    void screenShotCallBack();
    /// Hands a saved picture to the app side's share.
    void androidShare(const std::string& path, int kind);
    /// Presses the right or left button as the current button set binds it.
    void PressRight();
    void PressLeft();

    // ---- what the dialog shows ----
    const std::string& Title() const { return title_; }
    lw::Color3B TitleColor() const { return titleColor_; }
    const std::string& Line(int i) const { return lines_[i]; }
    lw::Color3B LineColor(int i) const { return lineColors_[i]; }
    int VisibleLines() const { return visibleLines_; }
    const std::string& RightCaption() const { return rightCaption_; }
    const std::string& LeftCaption() const { return leftCaption_; }
    bool RightVisible() const { return rightVisible_; }
    bool LeftVisible() const { return leftVisible_; }
    bool RightCentred() const { return rightCentred_; }
    int ButtonSet() const { return buttonSet_; }
    int TargetScene() const { return targetScene_; }
    lw::MenuItemImage* RightButton() const { return rightBtn_; }
    lw::MenuItemImage* LeftButton() const { return leftBtn_; }
    lw::Label* TitleLabel() const { return titleLabel_; }
    lw::Label* LineLabel(int i) const { return lineLabels_[i]; }
    const std::string& ScreenshotPath() const { return shotPath_; }

protected:
    tip() = default;

private:
    void SetDescribe(int line, std::string text);
    /// Walks markup sections; `captions` is 2 for the two-button form, 1 for the one-button.
    void ApplyMarkup(const std::string& text, int captions);
    void clickSound();
    /// The caption label (tag 66) of a button, made on first use.
    void setCaption(lw::MenuItemImage* button, const std::string& text);

    std::string title_ = kTitlePlaceholder;
    lw::Color3B titleColor_{255, 255, 255};
    std::array<std::string, kLines> lines_{kLinePlaceholder, kLinePlaceholder, kLinePlaceholder,
                                           kLinePlaceholder};
    std::array<lw::Color3B, kLines> lineColors_{};
    int visibleLines_ = kLines;
    std::string rightCaption_;
    std::string leftCaption_;
    bool rightVisible_ = true;
    bool leftVisible_ = true;
    bool rightCentred_ = false;
    int buttonSet_ = 0;
    int targetScene_ = 0;

    lw::MenuItemImage* rightBtn_ = nullptr;
    lw::MenuItemImage* leftBtn_ = nullptr;
    lw::Label* titleLabel_ = nullptr;
    std::array<lw::Label*, kLines> lineLabels_{};
    lw::Sprite* panel_ = nullptr;
    std::string shotPath_;
    lw::RenderTexture* shot_ = nullptr;
};
