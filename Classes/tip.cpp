/*
 * Shows a modal message with a title, up to four text lines and two buttons, and carries out the
 * action of the button pressed. init() builds the nodes, then the setters fill them, either one by
 * one or from a single markup string through ApplyMarkup. SetBtnCallBack stores the button set,
 * which decides the captions now and, in PressRight and PressLeft, the handler later. Texts are
 * kept in members as well as in the labels, and setters test the node first, so title and line
 * texts can be set before the nodes exist.
 */
#include "tip.h"

#include <cstdlib>

#include "AssetNames.h"
#include "GamePlay.h"
#include "MainScene.h"
#include "SoundManager.h"
#include "UiManager.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/render/Menu.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/services/FileUtils.h"
#include "engine/services/UrlOpener.h"
#include "net/netWork.h"
#include "platform/AndroidManager.h"
#include "platform/JavaBridge.h"

namespace {

// setCaption finds a button's caption label again by this tag.
constexpr int kCaptionTag = 66;

lw::Vec2 centre() {
    const lw::Size win = lw::Director::getInstance()->getWinSize();
    return lw::Vec2(win.width / 2, win.height / 2);
}

lw::Color4B opaque(const lw::Color3B& c) {
    return lw::Color4B(c.r, c.g, c.b, 255);
}

}  // namespace

tip* tip::create() {
    tip* dialog = new tip();
    if (!dialog->init()) {
        // A failed dialog is deleted before autorelease() has taken it over, so it is released
        // just once.
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    return dialog;
}

tip::~tip() = default;

bool tip::init() {
    if (!lw::Layer::init()) return false;
    // White is also what getTextColor gives for an unknown code; a markup code of -1 leaves these
    // entries alone.
    for (auto& c : lineColors_) c = lw::Color3B(255, 255, 255);
    const lw::Vec2 c = centre();

    setTipGrayMask();
    panel_ = lw::Sprite::createWithSpriteFrameName("Common/messageprompt.png");
    panel_->setPosition(c);
    // The z values stack the dialog: mask and panel at 1, menu at 3, text at 6. ShareCallBack puts
    // its capture at 0, beneath them.
    addChild(panel_, 1);

    titleLabel_ = lw::Label::createWithTTF(title_, kFont, 60);
    titleLabel_->setAlignment(lw::TextHAlignment::LEFT);
    titleLabel_->setMaxLineWidth(4000);
    titleLabel_->setPosition(c.x, c.y + 184);
    addChild(titleLabel_, 6);
    for (int i = 0; i < kLines; ++i) {
        // The line labels get no position here; setTipNum at the end of init() places them.
        lineLabels_[i] = lw::Label::createWithTTF(lines_[i], kFont, 40);
        lineLabels_[i]->setAlignment(lw::TextHAlignment::LEFT);
        lineLabels_[i]->setMaxLineWidth(800);
        addChild(lineLabels_[i], 6);
    }

    // Both buttons call a dispatcher rather than a fixed handler, so SetBtnCallBack can change
    // their meaning without building them again.
    rightBtn_ =
        lw::MenuItemImage::create("Common/bt_1_normal.png", "Common/bt_1_select.png",
                                  "Common/bt_1_normal.png", [this](lw::Ref*) { PressRight(); });
    leftBtn_ =
        lw::MenuItemImage::create("Common/bt_2_normal.png", "Common/bt_2_select.png",
                                  "Common/bt_2_normal.png", [this](lw::Ref*) { PressLeft(); });
    const lw::Size b = rightBtn_->getContentSize();
    // Both places derive from the right button's size. At 200 by 80, the buttons stand 140 to
    // either side of the centre and 176 below it.
    rightBtn_->setPosition(c.x + 0.7f * b.width, c.y - 2.2f * b.height);
    rightBtn_->setEnabled(true);
    leftBtn_->setPosition(c.x - 0.7f * b.width, c.y - 2.2f * b.height);
    lw::Menu* menu = lw::Menu::create(rightBtn_, leftBtn_);
    // With the menu at the origin, the button positions above are the layer's own coordinates.
    menu->setPosition(0, 0);
    addChild(menu, 3);

    setTouchEnabled(true);
    auto* listener = lw::EventListenerTouchOneByOne::create();
    // Swallowing, together with onTouchBegan returning true, keeps touches from reaching what lies
    // under the dialog.
    listener->setSwallowTouches(true);
    listener->onTouchBegan = [this](lw::Touch* t, lw::Event* e) { return onTouchBegan(t, e); };
    lw::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
        listener, this);
    // This must follow the creation of the labels, because setTipNum skips those that do not
    // exist.
    setTipNum(kLines);
    return true;
}

void tip::setTipGrayMask() {
    lw::Director* director = lw::Director::getInstance();
    const lw::Size visible = director->getVisibleSize();
    const lw::Vec2 origin = director->getVisibleOrigin();
    lw::Sprite* mask = lw::Sprite::create("Common/grayMask.png");
    // The mask is centred on the visible area, which can start away from zero, while centre() uses
    // the whole window.
    mask->setPosition(origin.x + visible.width / 2, origin.y + visible.height / 2);
    addChild(mask, 1);
}

bool tip::onTouchBegan(lw::Touch*, lw::Event*) {
    return true;
}

void tip::SetBtnCallBack(EnumCallBackTag tag) {
    buttonSet_ = tag;
    // Both flags start as true so that a set with two buttons shows the left one again after a set
    // with one.
    rightVisible_ = true;
    leftVisible_ = true;
    switch (tag) {
        case BTN_NET_RETRY:
            setBtnOneText("Retry");
            setBtnTwoText("Quit");
            break;
        case BTN_EVENT_GOTO:
            setBtnOneText("Goto");
            setBtnTwoText("Cancle");
            break;
        case BTN_GOTO:
            setBtnOneText("Ok");
            setBtnTwoText("Cancel");
            break;
        case BTN_OK:
            setBtnOneText("OK");
            leftVisible_ = false;
            SetokBtnCenter();
            break;
        case BTN_QUIT:
            setBtnOneText("Yes");
            setBtnTwoText("No");
            break;
        case BTN_RELOGIN:
            setBtnOneText("ReEnter");
            setBtnTwoText("Quit");
            break;
        case BTN_RATE:
            setBtnOneText("Rate Now");
            setBtnTwoText("Later");
            break;
        case BTN_UPDATE:
            setBtnOneText("Update");
            setBtnTwoText("Cancel");
            break;
        // This set gives no caption of its own; it comes from setBtnOneText or from the markup of
        // SetOneBtnActiveString.
        case BTN_GOTO_ONE:
            leftVisible_ = false;
            SetokBtnCenter();
            break;
        case BTN_HOT_DOWNLOAD:
            setBtnOneText("Download");
            setBtnTwoText("Later");
            break;
        case BTN_HOT_RETRY:
            setBtnOneText("Retry");
            setBtnTwoText("Cancle");
            break;
        case BTN_SHARE:
            setBtnOneText("Share");
            setBtnTwoText("Later");
            break;
        case BTN_FEEDBACK:
            setBtnOneText("Send Now");
            setBtnTwoText("Later");
            break;
    }
    // The flags are stored even without nodes, and PressLeft reads leftVisible_ again before it
    // acts.
    if (rightBtn_) rightBtn_->setVisible(rightVisible_);
    if (leftBtn_) leftBtn_->setVisible(leftVisible_);
}

void tip::SetokBtnCenter() {
    rightCentred_ = true;
    if (!rightBtn_ || !panel_) return;
    const lw::Vec2 c = centre();
    const float ph = panel_->getContentSize().height;
    const float bh = rightBtn_->getContentSize().height;
    // The button's lower edge ends up 50 above the panel's. For a panel 600 high and a button 80
    // high, the button's centre lies 210 below the screen centre: -300 + 40 + 50.
    rightBtn_->setPosition(c.x, c.y - ph / 2 + bh / 2 + 50);
}

void tip::setCaption(lw::MenuItemImage* button, const std::string& text) {
    if (!button) return;
    // An existing label is given the new text; adding another would draw captions over each other.
    if (auto* label = dynamic_cast<lw::Label*>(button->getChildByTag(kCaptionTag))) {
        label->setString(text);
        return;
    }
    lw::Label* label = lw::Label::createWithTTF(text, kFont, 33);
    const lw::Size b = button->getContentSize();
    // A child's position counts from the button's own corner, so half its size is the middle.
    label->setPosition(b.width / 2, b.height / 2);
    button->addChild(label, 1, kCaptionTag);
}

void tip::SetTitleString(std::string text) {
    title_ = std::move(text);
    if (titleLabel_) titleLabel_->setString(title_);
}

void tip::SetNomalString(std::string text) {
    const std::vector<std::string> pieces = UiManager::split(text, "|");
    if (pieces.empty()) return;
    // "a|b|c" lays out three lines and then fills them. With more than four pieces setTipNum
    // ignores the count, and the loop stops after the first four texts.
    setTipNum(static_cast<int>(pieces.size()));
    for (size_t i = 0; i < pieces.size() && i < kLines; ++i) {
        SetDescribe(static_cast<int>(i), pieces[i]);
    }
}

void tip::SetActiveString(std::string text) {
    // The number is how many caption sections follow the title: two here, one in the form for a
    // single button.
    ApplyMarkup(text, 2);
}

void tip::SetOneBtnActiveString(std::string text) {
    ApplyMarkup(text, 1);
}

// Sections are separated by "%" and their parts by "|". With two captions, "Hi|5%Yes%No%Text|3"
// gives a red title, the right caption "Yes", the left caption "No" and one green line. A section
// with the wrong number of parts ends the work, and what earlier sections set stays in place.
void tip::ApplyMarkup(const std::string& text, int captions) {
    const std::vector<std::string> sections = UiManager::split(text, "%");
    if (sections.empty()) return;
    // What remains after the title and the captions are the text lines: four sections with two
    // captions leave 4 - 1 - 2 = 1.
    setTipNum(static_cast<int>(sections.size()) - 1 - captions);
    for (size_t i = 0; i < sections.size(); ++i) {
        const std::vector<std::string> parts = UiManager::split(sections[i], "|");
        const int index = static_cast<int>(i);
        if (index == 0) {
            if (parts.size() != 2) return;
            const int code = std::atoi(parts[1].c_str());
            // -1 keeps the current colour. Text that is not a number becomes 0 through atoi and so
            // turns the title white.
            if (code != -1) {
                titleColor_ = getTextColor(code);
                if (titleLabel_) titleLabel_->setTextColor(opaque(titleColor_));
            }
            SetTitleString(parts[0]);
        } else if (index <= captions) {
            if (parts.size() != 1) return;
            // In the one-button form the single caption belongs to the right button.
            if (index == 1) {
                setBtnOneText(parts[0]);
            } else {
                setBtnTwoText(parts[0]);
            }
        } else {
            if (parts.size() != 2) return;
            const int line = index - 1 - captions;
            // Sections past the fourth line are still checked for their form but are not shown,
            // which keeps the array index in range.
            if (line < kLines) {
                const int code = std::atoi(parts[1].c_str());
                if (code != -1) {
                    lineColors_[line] = getTextColor(code);
                    if (lineLabels_[line])
                        lineLabels_[line]->setTextColor(opaque(lineColors_[line]));
                }
                SetDescribe(line, parts[0]);
            }
        }
    }
}

void tip::setTipNum(int n) {
    // Line heights above the centre for 1, 2, 3 and 4 lines.
    static const float kLayout[kLines][kLines] = {
        {17, 0, 0, 0}, {44, -10, 0, 0}, {63, 8, -46, 0}, {99, 44, -10, -65}};
    // A count outside 1 to 4 leaves the earlier layout standing, for example when the markup holds
    // no text lines.
    if (n < 1 || n > kLines) return;
    visibleLines_ = n;
    const lw::Vec2 c = centre();
    for (int i = 0; i < kLines; ++i) {
        if (!lineLabels_[i]) continue;
        lineLabels_[i]->setVisible(i < n);
        // Row n - 1 holds the heights for n lines: with two, they stand at +44 and -10 and the
        // other two labels are hidden. Hidden labels keep their text.
        if (i < n) lineLabels_[i]->setPosition(c.x, c.y + kLayout[n - 1][i]);
    }
}

// "One" is the right button and "Two" the left one, here and in the markup.
void tip::setBtnOneText(std::string text) {
    rightCaption_ = std::move(text);
    setCaption(rightBtn_, rightCaption_);
}

void tip::setBtnTwoText(std::string text) {
    leftCaption_ = std::move(text);
    setCaption(leftBtn_, leftCaption_);
}

void tip::SetDescribe(int line, std::string text) {
    // The index is used unchecked, so callers must pass 0 to 3; SetNomalString and ApplyMarkup
    // both compare it with kLines first.
    lines_[line] = UiManager::stringReplace(std::move(text), "#");
    if (lineLabels_[line]) lineLabels_[line]->setString(lines_[line]);
}

lw::Color3B tip::getTextColor(int code) {
    switch (code) {
        case 2:
            return {255, 255, 0};
        case 3:
            return {0, 255, 0};
        case 4:
            return {0, 0, 255};
        case 5:
            return {255, 0, 0};
        case 6:
            return {255, 0, 255};
        case 7:
            return {0, 0, 0};
        case 8:
            return {255, 127, 0};
        case 9:
            return {166, 166, 166};
        // 0, 1 and every code without a case give white.
        default:
            return {255, 255, 255};
    }
}

void tip::clickSound() {
    SoundManager::playClick();
}

// ---- button handlers ----
// A handler reads what it needs before RemoveTip / OpenScence / Destroy, which destroy the
// dialog, and touches no member afterwards.

void tip::retryBtnCallBack() {
    reportAnalytics("connection_lost", "retry", "");
    UiManager* ui = UiManager::getInstance();
    if (lw::Scene* home = ui->MainSceneScene()) {
        if (auto* layer = dynamic_cast<MainScene*>(home->getChildByTag(TAG_MAIN_LAYER))) {
            layer->InitIsOver(true);
            layer->LoadOver(0);
        }
    }
    clickSound();
    // This only requests the new connection and returns. The outcome arrives later through
    // netWork::UpdateTime, when this dialog is already gone.
    netWork::getInstance()->reConnect();
    ui->RemoveTip();
}

void tip::exitBtnCallBack() {
    reportAnalytics("connection_lost", "quit", "");
    clickSound();
    UiManager::getInstance()->Destroy();
}

void tip::quitGameCallback() {
    reportAnalytics("quit", "yes", "");
    clickSound();
    UiManager::getInstance()->QuitGame();
}

void tip::cancelQuitCallBack() {
    reportAnalytics("quit", "no", "");
    clickSound();
    UiManager::getInstance()->RemoveTip();
}

// Serves as the right button of BTN_OK and as the left one of the goto, event, rate and update
// sets. The tag comes in by value because buttonSet_ cannot be read once the dialog is removed.
void tip::OkBtnCallBack(int tag) {
    clickSound();
    UiManager* ui = UiManager::getInstance();
    // Removing comes before the possible ShowTip below, so that the new message is not the one
    // taken away.
    ui->RemoveTip();
    if (tag == BTN_RATE) {
        reportAnalytics("rate_us", "rate_us/later", "GamePlayPage");
    } else if (tag == BTN_EVENT_GOTO) {
        if (ui->IsActive())
            reportAnalytics("event_IndependenceDay", "later", "IndependenceDay_play");
        if (ui->IsLogIn()) {
            // The flag is cleared before the message is shown, so closing that message does not
            // bring it up again.
            ui->IsLogIn(false);
            ui->ShowTip(ui->MainSceneScene(), TIP_MESSAGE, 4, "", false);
        }
    }
}

void tip::GotoScene(int scene) {
    const bool openable = scene == SCENE_MAIN || scene == SCENE_GAME || scene == SCENE_PICK;
    // Any other scene id is stored as SCENE_NONE, so GotoCallBack passes on one of the three
    // accepted ids or SCENE_NONE.
    targetScene_ = openable ? scene : SCENE_NONE;
}

// Besides the goto buttons, this serves the left "Later" button of the share and feedback sets,
// which is why it reports those events too.
void tip::GotoCallBack(int tag) {
    UiManager* ui = UiManager::getInstance();
    // The target is copied first because OpenScence, the last call here, destroys the dialog that
    // holds it.
    const int target = targetScene_;
    if (ui->PlayerLevel() > 689) reportAnalytics("congratulations", "later", "level_690");
    // The event-level analytics follow the play layer's own flag.
    lw::Scene* play = ui->GamePlayScene();
    // Without a play scene the layer is null and the event reports are skipped; the scene change
    // goes ahead all the same.
    auto* layer = play ? dynamic_cast<GamePlay*>(play->getChildByTag(TAG_GAMEPLAY_LAYER)) : nullptr;
    if (layer && layer->IsActive()) {
        if (tag == BTN_GOTO_ONE) reportAnalytics("event_IndependenceDay", "wishing_button", "ok");
        if (tag == BTN_EVENT_GOTO)
            reportAnalytics("event_IndependenceDay", "play", "IndependenceDay_play");
        if (tag == BTN_FEEDBACK)
            reportAnalytics("feedback", "later", std::to_string(ui->CurStage()));
    }
    clickSound();
    if (ui->IsLogIn()) ui->IsLogIn(false);
    ui->OpenScence(static_cast<ScenceId>(target), -1, false);
}

void tip::RateCallBack() {
    // The rate and update sets share this handler, so a press on either is reported as rate_us.
    reportAnalytics("rate_us", "rate_us", "GameScene");
    // The store page; the dialog stays up.
    lw::openURL(UiManager::getInstance()->Rateaddr());
}

void tip::SendEmail() {
    reportAnalytics("feedback", "send", std::to_string(UiManager::getInstance()->CurStage()));
    // The manager can be null, in which case no mail is started. The dialog stays up, and its left
    // button is the way onward.
    if (AndroidManager* a = AndroidManager::getInstance()) a->SendEmail();
}

void tip::ShareCallBack() {
    reportAnalytics("congratulations", "share", "level_690");
    UiManager::getInstance()->ShowLoadingEffect();
    clickSound();
    // The file name must stay the same as the one given to saveToFile below, because
    // screenShotCallBack shares the file at this path.
    shotPath_ = lw::FileUtils::getInstance()->getWritablePath() + "Congratulations.jpg";
    const lw::Size win = lw::Director::getInstance()->getWinSize();
    // A second press replaces the earlier capture, so the dialog holds one at most.
    if (shot_) shot_->removeFromParentAndCleanup(true);
    shot_ = lw::RenderTexture::create(static_cast<int>(win.width), static_cast<int>(win.height));
    if (!shot_) return;  // the spinner's own time-out follows
    shot_->setAnchorPoint(lw::Vec2(0.5f, 0.5f));
    if (shot_->getSprite()) shot_->getSprite()->setAnchorPoint(lw::Vec2(0.5f, 0.5f));
    shot_->setPosition(centre());
    shot_->setScale(1.f);
    addChild(shot_, 0);
    // What is visited between begin() and end() is drawn into the texture instead of onto the
    // screen.
    shot_->begin();
    shot_->visitNode(lw::Director::getInstance()->getRunningScene());
    shot_->end();
    // The dialog may be closed before the file is written: it stays alive until then.
    retain();
    const bool queued = shot_->saveToFile("Congratulations.jpg", lw::ImageFormat::JPEG, true,
                                          [this](lw::RenderTexture*, const std::string&) {
                                              screenShotCallBack();
                                              // This must be the last step, since it may drop the
                                              // final reference and destroy the dialog.
                                              release();
                                          });
    // If saving was not queued, the callback will not come to balance the retain(), so it is
    // undone here.
    if (!queued) release();
}

void tip::screenShotCallBack() {
    // The path is copied before any other call, so sharing does not depend on the member
    // afterwards.
    const std::string path = shotPath_;
    UiManager::getInstance()->RemoveLoadingEffect();
    androidShare(path, 2);
}

void tip::androidShare(const std::string& path, int kind) {
    AndroidShare(path, kind);
}

void tip::HotUpdateOkCallback() {
    clickSound();
    UiManager::getInstance()->RemoveTip();
}

void tip::HotUpdatequitGameCallback() {
    clickSound();
    UiManager::getInstance()->RemoveTip();
}

void tip::HotretryBtnCallBack() {
    clickSound();
    UiManager::getInstance()->RemoveTip();
}

void tip::PressRight() {
    // The set stored by SetBtnCallBack chooses the handler. Several sets share one, and those that
    // must tell them apart receive the set as an argument.
    switch (buttonSet_) {
        case BTN_NET_RETRY:
        case BTN_RELOGIN:
            retryBtnCallBack();
            break;
        case BTN_EVENT_GOTO:
        case BTN_GOTO:
        case BTN_GOTO_ONE:
            GotoCallBack(buttonSet_);
            break;
        case BTN_OK:
            OkBtnCallBack(buttonSet_);
            break;
        case BTN_QUIT:
            quitGameCallback();
            break;
        case BTN_RATE:
        case BTN_UPDATE:
            RateCallBack();
            break;
        case BTN_HOT_DOWNLOAD:
            HotUpdateOkCallback();
            break;
        case BTN_HOT_RETRY:
            HotretryBtnCallBack();
            break;
        case BTN_FEEDBACK:
            SendEmail();
            break;
        case BTN_SHARE:
            ShareCallBack();
            break;
        default:
            break;
    }
}

void tip::PressLeft() {
    // A hidden left button does nothing, which is why BTN_OK and BTN_GOTO_ONE have no case below.
    if (!leftVisible_) return;
    switch (buttonSet_) {
        case BTN_NET_RETRY:
        case BTN_RELOGIN:
            exitBtnCallBack();
            break;
        case BTN_EVENT_GOTO:
        case BTN_GOTO:
        case BTN_RATE:
        case BTN_UPDATE:
            OkBtnCallBack(buttonSet_);
            break;
        case BTN_QUIT:
            cancelQuitCallBack();
            break;
        case BTN_HOT_DOWNLOAD:
        case BTN_HOT_RETRY:
            HotUpdatequitGameCallback();
            break;
        case BTN_SHARE:
        case BTN_FEEDBACK:
            // "Later" does not merely close these two dialogs: it goes on to the scene chosen with
            // GotoScene.
            GotoCallBack(buttonSet_);
            break;
        default:
            break;
    }
}
