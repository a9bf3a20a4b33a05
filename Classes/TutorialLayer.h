#pragma once
// The how-to-play pages: a modal dialog with five picture pages in a page view, turned by a
// swipe or by the two arrow buttons, a row of five dots lighting the current page, a close
// button and the "Privacy Policy" link. The panel grows in place at the window's centre.
//
// Openers (the home layer, the pause dialog, the play layer on the first play) add a new
// layer under TAG_TUTORIAL (105) at z kZ; the layer keeps no setting of its own and always
// starts on the first page.

#include <map>

#include "engine/core/Event.h"
#include "engine/core/Layer.h"
#include "engine/render/PageView.h"

namespace lw {
class Label;
class MenuItemImage;
class MenuItemLabel;
class Ref;
class Sprite;
}  // namespace lw

class TutorialLayer : public lw::Layer {
public:
    static constexpr int kZ = 6;
    static constexpr int kPageCount = 5;

    /// Allocates and builds the dialog; null when the build fails.
    static TutorialLayer* create();

    ~TutorialLayer() override;
    bool init() override;
    void onEnter() override;
    void onExit() override;
    /// Takes every touch (the dialog is modal).
    bool onTouchBegan(lw::Touch* touch, lw::Event* event) override;

    void tutorialExitBtnCallBack(lw::Ref* sender);
    void leftBtnCallBack(lw::Ref* sender);
    void rightBtnCallBack(lw::Ref* sender);
    void urlCallback(lw::Ref* sender);
    void pageViewEventCallback(lw::Ref* sender, lw::ui::PageView::EventType type);
    /// Shows the lit dot of `page` and hides the others.
    void setTogglePos(int page);

    // ---- state, for the openers and the checks ----
    lw::Sprite* GrayMask() const { return mask_; }
    lw::Sprite* Background() const { return bg_; }
    lw::Sprite* Title() const { return title_; }
    lw::MenuItemImage* ExitButton() const { return exitBtn_; }
    lw::MenuItemImage* LeftButton() const { return leftBtn_; }
    lw::MenuItemImage* RightButton() const { return rightBtn_; }
    lw::MenuItemLabel* PrivacyLink() const { return privacyBtn_; }
    lw::ui::PageView* Pages() const { return pageView_; }
    lw::Sprite* UnlitDot(int page) const;
    lw::Sprite* LitDot(int page) const;
    int LastPage() const { return lastPage_; }

protected:
    TutorialLayer();

private:
    void initTutorial();
    /// Each arrow shows unless the page is the end it points past.
    void showArrowsFor(int page);
    int currentPage() const;

    lw::Sprite* mask_ = nullptr;
    lw::Sprite* bg_ = nullptr;
    lw::Sprite* title_ = nullptr;
    lw::MenuItemImage* exitBtn_ = nullptr;
    lw::MenuItemImage* leftBtn_ = nullptr;
    lw::MenuItemImage* rightBtn_ = nullptr;
    lw::MenuItemLabel* privacyBtn_ = nullptr;
    lw::ui::PageView* pageView_ = nullptr;
    lw::Sprite* unlitDots_[kPageCount] = {};
    lw::Sprite* litDots_[kPageCount] = {};
    std::map<int, lw::Sprite*> dotMap_;
    int pageCount_ = kPageCount;
    int lastPage_ = 0;
};
