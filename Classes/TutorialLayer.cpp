/*
 * Builds the whole dialog during init and afterwards keeps three things in step: the page view,
 * the arrows and the dots. An arrow press moves the page view itself, while a swipe is reported by
 * the page view's event; both paths end in setTogglePos and showArrowsFor. The page view's own
 * index is what the handlers start from, and lastPage_ records the result. init fails when the
 * background is missing, because the other controls are its children.
 */
#include "TutorialLayer.h"

#include <string>
#include <vector>

#include "AssetNames.h"
#include "PopupFrame.h"
#include "UiManager.h"
#include "engine/core/ActionEase.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/render/Label.h"
#include "engine/render/Menu.h"
#include "engine/render/Sprite.h"
#include "engine/services/UrlOpener.h"
#include "platform/AndroidManager.h"

namespace {

constexpr float kGrowTime = 0.5f;
constexpr float kPictureWidth = 670.f;
constexpr float kPictureHeight = 745.f;
constexpr const char* kUnlitDot = "TutorialLayer/dian_1.png";
constexpr const char* kLitDot = "TutorialLayer/dian_2.png";
constexpr const char* kPrivacyText = "Privacy Policy";
constexpr float kPrivacyFontSize = 30.f;

/// A sprite of the sheet frame of that name, or of the picture file when no frame has it.
lw::Sprite* frameSprite(const char* name) {
    lw::Sprite* sprite = lw::MenuItemImage::spriteFor(name);
    // An empty sprite stands in when nothing loads, because the callers use the result without
    // testing it.
    return sprite ? sprite : lw::Sprite::create();
}

}  // namespace

TutorialLayer::TutorialLayer() = default;
TutorialLayer::~TutorialLayer() = default;

TutorialLayer* TutorialLayer::create() {
    auto* layer = new TutorialLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool TutorialLayer::init() {
    if (!lw::Layer::init()) return false;
    initTutorial();
    // Without its panel the dialog would take every touch and offer no way out.
    return bg_ != nullptr;
}

void TutorialLayer::onEnter() {
    lw::Layer::onEnter();
}

void TutorialLayer::onExit() {
    lw::Layer::onExit();
}

bool TutorialLayer::onTouchBegan(lw::Touch*, lw::Event*) {
    return true;
}

lw::Sprite* TutorialLayer::UnlitDot(int page) const {
    return page >= 0 && page < kPageCount ? unlitDots_[page] : nullptr;
}

lw::Sprite* TutorialLayer::LitDot(int page) const {
    // Uses find, not the index operator, which would add a null entry for an unknown page;
    // setTogglePos would then call through that null.
    auto it = dotMap_.find(page);
    return it == dotMap_.end() ? nullptr : it->second;
}

void TutorialLayer::initTutorial() {
    lw::Director* director = lw::Director::getInstance();
    const lw::Size win = director->getWinSize();
    const float s = popup_frame::PanelScale();

    // 1. Gray mask.
    mask_ = popup_frame::AddGrayMask(this);

    // 2. Background, at the window's centre with no size until it grows in.
    bg_ = lw::Sprite::create("Common/tutorialBg.png");
    if (!bg_) return;
    bg_->setPosition(win.width / 2, win.height / 2);
    bg_->setScale(0.f, 0.f);
    addChild(bg_, 3);
    // The content size is not affected by the zero scale set above, so the children can be laid
    // out in full-size units before the panel grows.
    const lw::Size b = bg_->getContentSize();
    const float bw = b.width;
    const float bh = b.height;

    // 3. Title above the background.
    title_ = lw::Sprite::createWithSpriteFrameName("TutorialLayer/how to piay.png");
    if (title_) {
        // The centre sits 1.2 title heights above the panel's top edge, which leaves a gap of 0.7
        // heights: 70 units for a title 100 high.
        title_->setPosition(bw / 2, bh + 1.2f * title_->getContentSize().height);
        bg_->addChild(title_, 2);
    }

    // 4. Close, the two arrows and the privacy link, in one menu.
    auto item = [this](const char* normal, const char* selected,
                       void (TutorialLayer::*handler)(lw::Ref*)) {
        // The normal picture serves as the disabled one too. The handler is a member pointer, so
        // one helper can bind three different methods to this layer.
        lw::MenuItemImage* button = lw::MenuItemImage::create(
            normal, selected, normal,
            [this, handler](lw::Ref* sender) { (this->*handler)(sender); });
        button->setEnabled(true);
        return button;
    };
    exitBtn_ = item("Common/exit_normal.png", "Common/exit_select.png",
                    &TutorialLayer::tutorialExitBtnCallBack);
    const lw::Size e = exitBtn_->getContentSize();
    // The centre lies a third of the button's size inside the corner, so a sixth hangs over the
    // edge: 10 units for a button 60 wide.
    exitBtn_->setPosition(bw - e.width / 3, bh - e.height / 3);
    leftBtn_ = item("TutorialLayer/left_fan_ye_normal.png", "TutorialLayer/left_fan_ye_select.png",
                    &TutorialLayer::leftBtnCallBack);
    leftBtn_->setPosition(0.1f * bw, 0.5f * bh);
    rightBtn_ = item("TutorialLayer/right_fan_ye_normal.png",
                     "TutorialLayer/right_fan_ye_select.png", &TutorialLayer::rightBtnCallBack);
    rightBtn_->setPosition(0.9f * bw, 0.5f * bh);
    std::vector<lw::MenuItem*> items{exitBtn_, leftBtn_, rightBtn_};
    if (lw::Label* text = lw::Label::createWithTTF(kPrivacyText, kFont, kPrivacyFontSize)) {
        text->setTextColor(lw::Color4B(255, 228, 0, 255));
        privacyBtn_ =
            lw::MenuItemLabel::create(text, [this](lw::Ref* sender) { urlCallback(sender); });
        privacyBtn_->setPosition(bw / 2, 0.07f * bh);
        privacyBtn_->setEnabled(true);
        items.push_back(privacyBtn_);
    }
    lw::Menu* menu = lw::Menu::createWithArray(items);
    menu->setPosition(0, 0);
    // At z 6 the menu is drawn over the page view at 5, which the arrows overlap.
    bg_->addChild(menu, 6);

    // 5. The five pages.
    pageView_ = lw::ui::PageView::create();
    pageView_->setContentSize(lw::Size(0.9f * bw, bh));
    pageView_->setPosition(0.05f * bw, 0.06f * bh);
    pageView_->removeAllPages();
    for (int i = 0; i < pageCount_; ++i) {
        lw::ui::Layout* page = lw::ui::Layout::create();
        page->setContentSize(lw::Size(bw, bh));
        const std::string file = "TutorialLayer/yin_dao_" + std::to_string(i + 1) + ".jpg";
        lw::ui::ImageView* picture = lw::ui::ImageView::create(file);
        picture->setContentSize(lw::Size(kPictureWidth, kPictureHeight));
        const lw::Size p = page->getContentSize();
        // The page is as wide as the panel, but the view shows 0.9 of that, so 0.45 is the middle
        // of the view. With bw 800 the view is 720 wide and the picture sits at 360.
        picture->setPosition(0.45f * p.width, p.height / 2);
        page->addChild(picture);
        pageView_->insertPage(page, i);
    }

    // 6. On the first page, with nothing to its left.
    leftBtn_->setVisible(false);
    // Set before the listener is attached, so choosing the first page does not run the handler.
    pageView_->setCurrentPageIndex(0);
    pageView_->addEventListener([this](lw::Ref* sender, lw::ui::PageView::EventType type) {
        pageViewEventCallback(sender, type);
    });
    bg_->addChild(pageView_, 5);

    // 7. The dots: an unlit one per page, its lit one drawn over it.
    const float d = frameSprite(kUnlitDot)->getContentSize().width;
    for (int i = 0; i < pageCount_; ++i) {
        // Dots stand two dot widths apart around the centre. With d 20 the offsets are -80, -40,
        // 0, 40 and 80. The 2 in (i - 2) is the middle index of five pages and must change with
        // kPageCount.
        const lw::Vec2 at(bw / 2 + static_cast<float>(2 * (i - 2)) * d, 0.13f * bh);
        unlitDots_[i] = frameSprite(kUnlitDot);
        unlitDots_[i]->setPosition(at);
        bg_->addChild(unlitDots_[i], 5);
        litDots_[i] = frameSprite(kLitDot);
        litDots_[i]->setPosition(at);
        bg_->addChild(litDots_[i], 6);
        dotMap_[i] = litDots_[i];
    }
    setTogglePos(0);

    // 8. Grow in.
    bg_->runAction(lw::EaseBackOut::create(lw::ScaleTo::create(kGrowTime, s)));

    // 9. Modal: every touch that reaches the dialog stops here.
    popup_frame::MakeModal(this);
}

int TutorialLayer::currentPage() const {
    return pageView_ ? static_cast<int>(pageView_->getCurrentPageIndex()) : 0;
}

void TutorialLayer::showArrowsFor(int page) {
    leftBtn_->setVisible(page != 0);
    rightBtn_->setVisible(page != pageCount_ - 1);
}

void TutorialLayer::setTogglePos(int page) {
    // A page without an entry in the map would leave all the dots unlit.
    for (auto& [index, dot] : dotMap_) dot->setVisible(index == page);
}

void TutorialLayer::leftBtnCallBack(lw::Ref*) {
    // Starts from the page view's index, not lastPage_, so a swipe made in between is counted.
    // Dots and arrows are updated here directly and do not wait for the page view's event.
    const int p = currentPage();
    if (p <= 0) return;
    pageView_->setCurrentPageIndex(p - 1);
    lastPage_ = p - 1;
    setTogglePos(lastPage_);
    showArrowsFor(lastPage_);
}

void TutorialLayer::rightBtnCallBack(lw::Ref*) {
    const int p = currentPage();
    if (p >= pageCount_ - 1) return;
    pageView_->setCurrentPageIndex(p + 1);
    lastPage_ = p + 1;
    setTogglePos(lastPage_);
    showArrowsFor(lastPage_);
}

void TutorialLayer::pageViewEventCallback(lw::Ref*, lw::ui::PageView::EventType type) {
    if (type != lw::ui::PageView::EventType::TURNING) return;
    // The index is read back from the page view, so running this after an arrow press sets the
    // same dots and arrows again and does no harm.
    const int p = currentPage();
    setTogglePos(p);
    if (p != lastPage_) lastPage_ = p;
    showArrowsFor(p);
}

void TutorialLayer::urlCallback(lw::Ref*) {
    reportAnalytics("Privacy_Policy", "Privacy_Policy", "");
    lw::openURL(UiManager::getInstance()->PrivateAddr());
}

void TutorialLayer::tutorialExitBtnCallBack(lw::Ref*) {
    // The removal may destroy this layer, so it has to stay the last statement.
    removeFromParentAndCleanup(true);
}
