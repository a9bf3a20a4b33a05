/*
 * Builds the pause dialog in one pass and then only reacts to its buttons. init() runs
 * initPausedDialog(), which lays out mask, panel, title, buttons and switch overlays and draws the
 * running scene into a texture that the ask-friends button can later save and share. The sound and
 * music switches keep their state in the user settings, so a new dialog reads its overlays from
 * there, while the music counter lives as long as the app. The dialog has to be created before it
 * is added to the scene, because the copy is taken during the build.
 */
#include "PausedLayer.h"

#include "GameLookup.h"
#include "PopupFrame.h"
#include "SoundManager.h"
#include "TutorialLayer.h"
#include "UiManager.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/Menu.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/services/FileUtils.h"
#include "engine/services/UserDefault.h"
#include "platform/AndroidManager.h"
#include "platform/JavaBridge.h"

namespace {

constexpr const char* kOffOverlay = "SettingsScene/shutdown.png";

}  // namespace

PausedLayer::PausedLayer() = default;
PausedLayer::~PausedLayer() = default;

// Allocation and building are separate steps, so a failed init() can be deleted here and reported
// as null. A finished dialog is autoreleased: the caller has to add it to a parent or retain it,
// or it goes with the pool.
PausedLayer* PausedLayer::create() {
    auto* layer = new PausedLayer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

// The factory is handed out by reference, so assigning to the result replaces the how-to-play
// pages for later presses in every dialog.
std::function<lw::Node*()>& PausedLayer::TutorialFactory() {
    static std::function<lw::Node*()> factory = []() -> lw::Node* {
        return TutorialLayer::create();
    };
    return factory;
}

int& PausedLayer::BgmCounter() {
    static int counter = 0;
    return counter;
}

bool PausedLayer::init() {
    if (!lw::Layer::init()) return false;
    initPausedDialog();
    // Without its panel the dialog would take every touch and offer no way out.
    return panel_ != nullptr;
}

void PausedLayer::onEnter() {
    lw::Layer::onEnter();
}

void PausedLayer::onExit() {
    lw::Layer::onExit();
}

bool PausedLayer::onTouchBegan(lw::Touch*, lw::Event*) {
    return true;
}

void PausedLayer::initPausedDialog() {
    lw::Director* director = lw::Director::getInstance();

    // 1. Gray mask.
    mask_ = popup_frame::AddGrayMask(this);

    // 2. Panel, above the screen until it slides in.
    panel_ = popup_frame::AddPanelAbove(this, "Common/pausedBg.png");
    // Leaving here keeps panel_ null, which init() turns into a failed build. The buttons and
    // overlays are still null then too, so no callback can run on a half-built dialog.
    if (!panel_) return;
    const lw::Size p = panel_->getContentSize();
    pw_ = p.width;
    ph_ = p.height;

    // 3. Title above the panel.
    title_ = lw::Sprite::createWithSpriteFrameName("PausedLayer/pausedTitle.png");
    if (title_) {
        title_->setPosition(pw_ / 2, ph_ + 1.2f * title_->getContentSize().height);
        panel_->addChild(title_, 2);
    }

    // 4. The buttons, in one menu on the panel.
    auto item = [this](const char* normal, const char* selected,
                       void (PausedLayer::*handler)(lw::Ref*)) {
        // The member pointer lets one builder serve all six buttons; the lambda binds it to this
        // dialog.
        lw::MenuItemImage* button = lw::MenuItemImage::create(
            normal, selected, normal,
            [this, handler](lw::Ref* sender) { (this->*handler)(sender); });
        button->setEnabled(true);
        return button;
    };
    quitBtn_ = item("PausedLayer/pauseQuit_normal.png", "PausedLayer/pauseQuit_select.png",
                    &PausedLayer::quitBtnCallBack);
    quitBtn_->setPosition(pw_ / 2, 0.2f * ph_);
    exitBtn_ =
        item("Common/exit_normal.png", "Common/exit_select.png", &PausedLayer::exitBtnCallBack);
    const lw::Size e = exitBtn_->getContentSize();
    // The button sits a third of its own size inside the top right corner. With a panel 600 wide
    // and a button 90 wide, x is 600 - 30 = 570.
    exitBtn_->setPosition(pw_ - e.width / 3, ph_ - e.height / 3);
    askBtn_ = item("PausedLayer/askFriends_normal.png", "PausedLayer/askFriends_select.png",
                   &PausedLayer::askFriendsBtnCallBack);
    askBtn_->setPosition(pw_ / 2, 0.4f * ph_);
    soundBtn_ = item("SettingsScene/sheng_yin_1_normal.png", "SettingsScene/sheng_yin_1_select.png",
                     &PausedLayer::soundBtnCallBack);
    soundBtn_->setPosition(0.18f * pw_, 0.65f * ph_);
    bgmBtn_ = item("SettingsScene/yin_xiao_1_normal.png", "SettingsScene/yin_xiao_1_select.png",
                   &PausedLayer::bgmBtnCallBack);
    bgmBtn_->setPosition(0.82f * pw_, 0.65f * ph_);
    notifyBtn_ = item("SettingsScene/How_to_play_normal.png",
                      "SettingsScene/How_to_play_select.png", &PausedLayer::notifyBtnCallBack);
    notifyBtn_->setPosition(0.5f * pw_, 0.65f * ph_);
    lw::Menu* menu = lw::Menu::create(quitBtn_, exitBtn_, askBtn_, soundBtn_, bgmBtn_, notifyBtn_);
    // With the menu at the origin, the button positions above count directly in panel coordinates.
    menu->setPosition(0, 0);
    panel_->addChild(menu);

    // 5. The off overlays of the three switches.
    auto overlay = [](lw::MenuItemImage* button, const char* key) {
        lw::Sprite* off = lw::MenuItemImage::spriteFor(kOffOverlay);
        // An empty sprite stands in for a picture that can't be loaded, because the switch
        // callbacks call setVisible() on the overlays without a null check.
        if (!off) off = lw::Sprite::create();
        const lw::Size size = button->getContentSize();
        off->setPosition(size.width / 2, size.height / 2);
        // Only the stored value 1 counts as on. Every other value, such as the 2 that the switches
        // write for off, shows the overlay.
        off->setVisible(settings()->getIntegerForKey(key) != 1);
        button->addChild(off);
        return off;
    };
    soundOff_ = overlay(soundBtn_, "sound_config");
    musicOff_ = overlay(bgmBtn_, "bgm_config");
    notifyOff_ = overlay(notifyBtn_, "notify_config");

    // 6. Slide in.
    popup_frame::SlideIn(panel_);

    // 7. Where the shared picture goes.
    screenShotPath_ = lw::FileUtils::getInstance()->getWritablePath() + kScreenShotName;

    // 8. A still copy of the running scene, taken before the dialog is on it, under the mask.
    const lw::Size win = director->getWinSize();
    screenCopy_ =
        lw::RenderTexture::create(static_cast<int>(win.width), static_cast<int>(win.height),
                                  lw::RenderTexture::Format::RGBA8888);
    // The dialog also works without the copy; askFriendsBtnCallBack() then plays its click and
    // stops.
    if (screenCopy_) {
        if (lw::Sprite* picture = screenCopy_->getSprite()) {
            picture->setAnchorPoint(lw::Vec2(0.5f, 0.5f));
        }
        screenCopy_->setAnchorPoint(lw::Vec2(0.5f, 0.5f));
        screenCopy_->setPosition(win.width / 2, win.height / 2);
        screenCopy_->setScale(1.f);
        addChild(screenCopy_, 0);
        screenCopy_->begin();
        screenCopy_->visitNode(director->getRunningScene());
        screenCopy_->end();
    }

    // 9. Modal: every touch that reaches the dialog stops here.
    popup_frame::MakeModal(this);
}

void PausedLayer::quitBtnCallBack(lw::Ref*) {
    reportAnalytics("pause", "quit", "");
    SoundManager::playClick();
    // The switch removes this dialog with the scene's other popups.
    UiManager::getInstance()->OpenScence(SCENE_PICK, -1, false);
}

void PausedLayer::exitBtnCallBack(lw::Ref*) {
    SoundManager::playClick();
    removeFromParentAndCleanup(true);
    // The removal may drop the last reference to the dialog, so this line goes through the manager
    // and touches no member.
    UiManager::getInstance()->IsPausedLayerOpened(false);
}

void PausedLayer::askFriendsBtnCallBack(lw::Ref*) {
    reportAnalytics("pause", "ask_friends", "");
    if (!screenCopy_) {
        // Nothing to share: no save, no share, and no spinner left waiting for them.
        SoundManager::playClick();
        return;
    }
    UiManager* ui = UiManager::getInstance();
    ui->ShowLoadingEffect();
    SoundManager::playClick();
    // The dialog may be closed before the next frame writes the file: it stays alive until then.
    retain();
    // Exactly one release() has to answer the retain() above: the callback's when the save was
    // queued, the one in the branch below when it was not. The spinner follows the same two ways
    // out.
    const bool queued =
        screenCopy_->saveToFile(kScreenShotName, lw::ImageFormat::JPEG, true,
                                [this](lw::RenderTexture* target, const std::string& fullPath) {
                                    screenShotCallBack(target, fullPath);
                                    // This comes last because it may destroy the dialog, and the
                                    // call before it still reads screenShotPath_.
                                    release();
                                });
    if (!queued) {
        ui->RemoveLoadingEffect();
        release();
    }
}

void PausedLayer::screenShotCallBack(lw::RenderTexture*, const std::string&) {
    UiManager::getInstance()->RemoveLoadingEffect();
    androidShare(screenShotPath_, kShareKind);
}

void PausedLayer::androidShare(std::string path, int kind) {
    AndroidShare(path, kind);
}

void PausedLayer::soundBtnCallBack(lw::Ref*) {
    // The setting toggles between 1 (on) and 2 (off). From 1, the press stores 2 and shows the
    // overlay; from anything else it stores 1 and hides it.
    const bool on = settings()->getIntegerForKey("sound_config") == 1;
    reportAnalytics("sound", on ? "sound_off" : "sound_on", kAnalyticsLabel);
    SoundManager::playClick();  // under the old setting
    settings()->setIntegerForKey("sound_config", on ? 2 : 1);
    soundOff_->setVisible(on);
}

void PausedLayer::bgmBtnCallBack(lw::Ref*) {
    const bool on = settings()->getIntegerForKey("bgm_config") == 1;
    reportAnalytics("bgm", on ? "bgm_off" : "bgm_on", kAnalyticsLabel);
    SoundManager::playClick();
    // Zero means that no dialog has paused or started the music in this run. If the app starts
    // with the music off, the first press plays it from the beginning and makes the counter 1; the
    // next press pauses it and makes it 2; the one after resumes it.
    int& counter = BgmCounter();
    if (on) {
        settings()->setIntegerForKey("bgm_config", 2);
        musicOff_->setVisible(true);
        SoundManager::pauseBgm();
        ++counter;
    } else {
        settings()->setIntegerForKey("bgm_config", 1);
        musicOff_->setVisible(false);
        if (counter != 0) {
            SoundManager::resumeMusic();
        } else {
            SoundManager::playBgm(kBackgroundMusic, true);
            ++counter;
        }
    }
}

void PausedLayer::notifyBtnCallBack(lw::Ref*) {
    reportAnalytics("how_to_play", "how_to_play", kAnalyticsLabel);
    SoundManager::playClick();
    // The how-to-play pages, once they are part of the game.
    const std::function<lw::Node*()>& make = TutorialFactory();
    // Calling an empty std::function would throw, so an emptied factory ends the press here. A
    // factory that returns null likewise adds nothing.
    if (!make) return;
    if (lw::Node* pages = make()) addChild(pages, kZ, TAG_TUTORIAL);
}
