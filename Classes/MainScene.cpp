// The home screen: background, title animation, play, feedback and rate buttons, the
// settings fan with its switches, and the back key.

#include "MainScene.h"

#include "AssetNames.h"
#include "GameLookup.h"
#include "GamePlay.h"
#include "HiddenRewardsLayer.h"
#include "ShopPopLayer.h"
#include "SignLayer.h"
#include "SoundManager.h"
#include "StageClearLayer.h"
#include "TutorialLayer.h"
#include "UiManager.h"
#include "csvreader/CsvReader.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Scene.h"
#include "engine/render/Menu.h"
#include "engine/render/NodeReader.h"
#include "engine/render/Sprite.h"
#include "engine/services/MessageBox.h"
#include "engine/services/UrlOpener.h"
#include "engine/services/UserDefault.h"
#include "net/msgReader.h"
#include "net/netWork.h"
#include "platform/AndroidManager.h"

namespace {

// The same file is read twice by playAnimAgain(), once for the node tree and once for the timeline
// that drives it, so the two come from one source.
constexpr const char* kTitleFile = "Node.csb";
constexpr const char* kOffOverlay = "SettingsScene/shutdown.png";
constexpr float kFanMoveSeconds = 0.2f;
constexpr int kTutorialZ = 6;

void analytics(const char* category, const char* action, const char* label) {
    AndroidManager::getInstance()->googleAnalyticsEvent(category, action, label);
}

/// The home layer of the retained home scene, or null.
MainScene* homeLayer() {
    // A reply can arrive when there is no manager or no home scene. Each of these cases yields
    // null, and routeToHome() then drops the reply.
    if (!UiManager::hasInstance()) return nullptr;
    lw::Scene* home = UiManager::getInstance()->MainSceneScene();
    if (!home) return nullptr;
    return dynamic_cast<MainScene*>(home->getChildByTag(TAG_MAIN_LAYER));
}

/// A listener that reaches whichever home layer the app holds when the reply arrives, so it
/// stays valid however long the connection outlives a layer.
NetPacketListener routeToHome(void (MainScene::*handler)(msg::msgReader*, int)) {
    // Only the member-function pointer is captured, not a layer; the layer is looked up afresh for
    // every reply.
    return [handler](msg::msgReader* reader, int length) {
        if (MainScene* home = homeLayer()) (home->*handler)(reader, length);
    };
}

}  // namespace

MainSceneLinks MainScene::DefaultLinks() {
    MainSceneLinks links;
    // Each link hides a concrete popup class behind a plain node, so the reply handlers can open
    // popups knowing only the signatures. A failed create() skips the set-up call and passes null
    // on, which the caller takes as nothing to add.
    links.makeStageClear = [](int oldMoney, int oldScore, int stage, bool event) -> lw::Node* {
        StageClearLayer* popup = StageClearLayer::create();
        if (popup) popup->initData(oldMoney, oldScore, stage, event ? 1 : 0);
        return popup;
    };
    links.makeSign = [](int dayIndex) -> lw::Node* {
        SignLayer* popup = SignLayer::create();
        if (popup) popup->initIndex(dayIndex);
        return popup;
    };
    links.jarClaimed = [](lw::Node* jar) {
        // The node was found by its tag alone, so its type is checked here; a node of another type
        // is left untouched.
        if (auto* popup = dynamic_cast<HiddenRewardsLayer*>(jar)) popup->updateRewordWindow(false);
    };
    links.makeTutorial = []() -> lw::Node* { return TutorialLayer::create(); };
    links.shopCoinsFly = [](lw::Node* node) {
        if (auto* shop = dynamic_cast<ShopPopLayer*>(node)) shop->coinFlyToCornerAnim();
    };
    return links;
}

MainSceneLinks& MainScene::Links() {
    // Built from DefaultLinks() on the first call and returned by reference, so an entry assigned
    // through Links() changes what every home layer uses from then on.
    static MainSceneLinks links = DefaultLinks();
    return links;
}

lw::Scene* MainScene::createScene() {
    lw::Scene* scene = lw::Scene::create();
    MainScene* layer = MainScene::create();
    if (!scene || !layer) return nullptr;
    // homeLayer() finds the layer by this tag. Under another tag the packet replies would no
    // longer reach it.
    scene->addChild(layer, 2, TAG_MAIN_LAYER);
    return scene;
}

MainScene* MainScene::create() {
    auto* layer = new MainScene();
    if (!layer->init()) {
        // The layer has not been handed to the autorelease pool yet, so a failed init() has to
        // delete it directly.
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

MainScene::MainScene() = default;
MainScene::~MainScene() = default;

bool MainScene::init() {
    if (!lw::Layer::init()) return false;
    // The play scene's jar button opens the jar popup (unless a maker is already in place).
    if (!GamePlay::HiddenRewardsMaker()) {
        GamePlay::HiddenRewardsMaker() = []() -> lw::Node* { return HiddenRewardsLayer::create(); };
    }
    lw::Director* director = lw::Director::getInstance();
    const lw::Size visible = director->getVisibleSize();
    const lw::Vec2 origin = director->getVisibleOrigin();

    // 1. Background.
    if (lw::Sprite* background = lw::Sprite::create("Common/welcomeBg.jpg")) {
        background->setPosition(origin.x + visible.width / 2, origin.y + visible.height / 2);
        addChild(background, 1);
    }

    // 2. - 5. Buttons, the switches' defaults, the overlays and the menu.
    buildButtons();

    // 6. The account road and the screen start from rest.
    settingOpen_ = false;
    dataInited_ = false;
    sendRegister_ = false;
    // update() needs both this flag and a non-zero loadOver_, so after init() the account road
    // stands still until InitIsOver(true) and LoadOver() have both been called.
    armed_ = false;
    loadOver_ = 0;
    eventNotice_ = false;
    eventTarget_ = SCENE_MAIN;
    activeText_.clear();
    dayIndex_ = 0;

    // 7. Touches that reach the layer fold the fan; they are not swallowed.
    setTouchEnabled(true);
    lw::EventDispatcher* events = director->getEventDispatcher();
    auto* touch = lw::EventListenerTouchOneByOne::create();
    // onTouchBegan() returns true for every touch; with swallowing on, folding the fan would also
    // keep the touch from listeners further down.
    touch->setSwallowTouches(false);
    touch->onTouchBegan = [this](lw::Touch* t, lw::Event* e) { return onTouchBegan(t, e); };
    events->addEventListenerWithSceneGraphPriority(touch, this);

    // 8. Packet listeners and the back key.
    registerListeners();
    auto* keys = lw::EventListenerKeyboard::create();
    keys->onKeyReleased = [this](lw::EventKeyboard::KeyCode code, lw::Event* e) {
        onKeyReleasedCallBack(code, e);
    };
    events->addEventListenerWithSceneGraphPriority(keys, this);
    return true;
}

// Since the first registration per id stays, a later home layer's call changes nothing. That works
// because the handlers go through routeToHome() and are not bound to one layer. Ids 258, 260, 262
// and 2 each answer the request numbered one lower; 7 is the coin change.
void MainScene::registerListeners() {
    netWork* net = netWork::getInstance();
    net->addNetPacketListener(258, routeToHome(&MainScene::HandleLoginRet));
    net->addNetPacketListener(260, routeToHome(&MainScene::HandleSelectResRet));
    net->addNetPacketListener(262, routeToHome(&MainScene::HandleCreateResRet));
    net->addNetPacketListener(2, routeToHome(&MainScene::RegisterDataCallBack));
    net->addNetPacketListener(7, routeToHome(&MainScene::HandleAttrChangeRet));
}

// The order matters: the fan buttons need the settings button's position, the overlays need the
// fan buttons, and refreshOverlays() needs both the overlays and the defaults written by
// CheckAudioConfig().
void MainScene::buildButtons() {
    lw::Director* director = lw::Director::getInstance();
    const lw::Size visible = director->getVisibleSize();
    const lw::Vec2 origin = director->getVisibleOrigin();
    // Turns fractions of the visible area into a position. With a visible size of 720 x 1280 at
    // origin (0, 0), at(0.5f, 0.45f) gives (360, 576).
    auto at = [&](float fx, float fy) {
        return lw::Vec2(origin.x + fx * visible.width, origin.y + fy * visible.height);
    };
    auto item = [this](const std::string& normal, const std::string& selected,
                       void (MainScene::*handler)(lw::Ref*)) {
        lw::MenuItemImage* button = lw::MenuItemImage::create(
            normal, selected, normal,
            [this, handler](lw::Ref* sender) { (this->*handler)(sender); });
        button->setEnabled(true);
        return button;
    };

    playBtn_ = item("MainScene/btn_play_normal.png", "MainScene/btn_play_select.png",
                    &MainScene::StartGameCallback);
    playBtn_->setPosition(at(0.5f, 0.45f));
    feedbackBtn_ = item("MainScene/you_jian_normal.png", "MainScene/you_jian_select.png",
                        &MainScene::feedbackBtnCallback);
    feedbackBtn_->setPosition(at(0.76f, 0.05f));
    rateBtn_ = item("MainScene/ping_fen_normal.png", "MainScene/ping_fen_select.png",
                    &MainScene::urlCallback);
    rateBtn_->setPosition(at(0.91f, 0.05f));

    settingBtn_ = item("SettingsScene/she_zhi_normal.png", "SettingsScene/she_zhi_select.png",
                       &MainScene::GameSetCallback);
    const lw::Size own = settingBtn_->getContentSize();
    settingBtn_->setPosition(origin.x + 0.6f * own.width, origin.y + 0.6f * own.height);
    // All three fan buttons start stacked on this point, the same one playSettingAnim() moves them
    // back to.
    const lw::Vec2 fanHome = settingBtn_->getPosition();

    bgmBtn_ = item("SettingsScene/yin_xiao_1_normal.png", "SettingsScene/yin_xiao_1_select.png",
                   &MainScene::bgmBtnCallBack);
    soundBtn_ = item("SettingsScene/sheng_yin_1_normal.png", "SettingsScene/sheng_yin_1_select.png",
                     &MainScene::soundBtnCallBack);
    notifyBtn_ = item("SettingsScene/How_to_play_normal.png",
                      "SettingsScene/How_to_play_select.png", &MainScene::notifyBtnCallBack);
    for (lw::MenuItemImage* b : {bgmBtn_, soundBtn_, notifyBtn_}) b->setPosition(fanHome);

    // 3. Right after the settings button: the switches' defaults, and the music.
    CheckAudioConfig();

    // 4. The off overlays, at each fan button's centre.
    auto overlay = [](lw::MenuItemImage* button) {
        lw::Sprite* off = lw::MenuItemImage::spriteFor(kOffOverlay);
        // The switch handlers call setVisible() on the music and sound overlays without a null
        // check, so a missing picture is replaced by an empty sprite.
        if (!off) off = lw::Sprite::create();
        const lw::Size size = button->getContentSize();
        off->setPosition(size.width / 2, size.height / 2);
        // As a child of the button, the overlay travels with it when the fan moves.
        button->addChild(off);
        return off;
    };
    bgmOff_ = overlay(bgmBtn_);
    soundOff_ = overlay(soundBtn_);
    notifyOff_ = overlay(notifyBtn_);
    refreshOverlays();

    // 5. One menu; the folded fan lies under the settings button, which is added after it.
    lw::Menu* menu = lw::Menu::create(bgmBtn_, soundBtn_, notifyBtn_, settingBtn_, playBtn_,
                                      feedbackBtn_, rateBtn_);
    // The button positions were worked out in the layer's coordinates, so the menu has to sit at
    // the layer's origin; any offset would shift every button.
    menu->setPosition(0, 0);
    addChild(menu, 2);
}

void MainScene::CheckAudioConfig() {
    for (const char* key : {"bgm_config", "sound_config", "notify_config"}) {
        // A stored switch is 1 for on and 2 for off, which leaves 0 to mean not set yet. Off must
        // never be saved as 0, or the next start would turn it on again.
        if (settings()->getIntegerForKey(key) == 0) settings()->setIntegerForKey(key, 1);
    }
    if (settings()->getIntegerForKey("bgm_config") == 1)
        SoundManager::playBgm(kBackgroundMusic, true);
}

void MainScene::refreshOverlays() {
    if (bgmOff_) bgmOff_->setVisible(settings()->getIntegerForKey("bgm_config") != 1);
    if (soundOff_) soundOff_->setVisible(settings()->getIntegerForKey("sound_config") != 1);
    if (notifyOff_) notifyOff_->setVisible(settings()->getIntegerForKey("notify_config") != 1);
}

// Reading the switches again on each opening keeps the overlays right even if a setting changed
// while another scene was showing.
void MainScene::initData() {
    dataInited_ = true;
    refreshOverlays();
}

void MainScene::playAnimAgain() {
    // Both pointers are cleared together with the old node, because the early returns below would
    // otherwise leave them pointing at a removed title.
    if (titleNode_) {
        titleNode_->removeFromParentAndCleanup(true);
        titleNode_ = nullptr;
        titleTimeline_ = nullptr;
    }
    lw::Node* title = lw::NodeReader::createNode(kTitleFile);
    if (!title) return;
    title->setPosition(0, 0);
    // The title shares z 1 with the background, which init() added earlier, so it is drawn over
    // the background and under the menu at z 2.
    addChild(title, 1);
    titleNode_ = title;

    lw::ActionTimeline* timeline = lw::NodeReader::createTimeline(kTitleFile);
    // Without a timeline the title stays on screen as a still picture and titleTimeline_ remains
    // null.
    if (!timeline) return;
    timeline->play("animation", true);
    // The timeline owns its callback, so the pointer it captures lives as long as it does.
    timeline->setLastFrameCallFunc([timeline]() {
        // The opening clip ends at kTitleLoopFrame, and only there is the second clip started.
        // When a clip ends on another frame, nothing is changed and it goes on looping.
        if (timeline->getCurrentFrame() == kTitleLoopFrame) timeline->play("animation1", true);
    });
    title->runAction(timeline);
    titleTimeline_ = timeline;
}

void MainScene::MainSceneDestroy() {}

void MainScene::StartGameCallback(lw::Ref*) {
    analytics("play", "play", "homepage");
    // The home scene is kept while others show, so an open fan would still be open on return. It
    // is snapped shut without animation, and running moves are stopped first because they would
    // carry the buttons away again.
    if (settingOpen_) {
        const lw::Vec2 home = settingBtn_->getPosition();
        for (lw::MenuItemImage* b : {bgmBtn_, soundBtn_, notifyBtn_}) {
            b->stopAllActions();
            b->setPosition(home);
        }
        settingOpen_ = false;
    }
    SoundManager::playClick();
    UiManager* ui = UiManager::getInstance();
    // Until the data has loaded, a press only folds the fan and plays the click.
    if (!ui->DataLoadingOver()) return;
    // Level 0 counts as level 1. The level table's row count is the last playable level: with 300
    // rows, level 300 opens the play scene and level 301 the pick scene.
    const int level = ui->PlayerLevel() == 0 ? 1 : ui->PlayerLevel();
    const int rows = CsvReader::getInstance()->getCSVFileByName(kLevelTable)->getDataSize();
    if (level > rows) {
        ui->OpenScence(SCENE_PICK, -1, false);
    } else {
        ui->OpenScence(SCENE_GAME, -1, false);
    }
}

void MainScene::feedbackBtnCallback(lw::Ref*) {
    lw::messageBox(AndroidManager::getInstance()->GetHostIp(), "");
}

void MainScene::urlCallback(lw::Ref*) {
    analytics("rate_us", "rate_us", "HomePage");
    lw::openURL(UiManager::getInstance()->Rateaddr());
}

void MainScene::GameSetCallback(lw::Ref*) {
    SoundManager::playClick();
    settingOpen_ = !settingOpen_;
    playSettingAnim(settingOpen_);
}

// Only moves the buttons; callers set settingOpen_ themselves, and the two must agree.
void MainScene::playSettingAnim(bool out) {
    const lw::Vec2 s = settingBtn_->getPosition();
    const lw::Size size = settingBtn_->getContentSize();
    const float w = size.width;
    const float h = size.height;
    auto move = [](lw::MenuItemImage* button, const lw::Vec2& to) {
        // A second tap during a move drops the unfinished one, so the button turns back from where
        // it is and two moves never compete.
        button->stopAllActions();
        button->runAction(lw::MoveTo::create(kFanMoveSeconds, to));
    };
    // With a 100 x 80 settings button at (60, 48), the music button goes to (60, 168), the sound
    // button to (140, 128) and the how-to-play button to (210, 48). The sound button uses the
    // height for both offsets, which puts it on the diagonal.
    move(bgmBtn_, out ? lw::Vec2(s.x, s.y + 1.5f * h) : s);
    move(soundBtn_, out ? lw::Vec2(s.x + h, s.y + h) : s);
    move(notifyBtn_, out ? lw::Vec2(s.x + 1.5f * w, s.y) : s);
}

bool MainScene::onTouchBegan(lw::Touch*, lw::Event*) {
    if (settingOpen_) {
        settingOpen_ = false;
        playSettingAnim(false);
    }
    return true;
}

void MainScene::bgmBtnCallBack(lw::Ref*) {
    // Holds the state before the press, so the analytics label and the branch below both name the
    // opposite, new state.
    const bool on = settings()->getIntegerForKey("bgm_config") == 1;
    analytics("bgm", on ? "bgm_off" : "bgm_on", "Home_Page");
    SoundManager::playClick();
    if (on) {
        settings()->setIntegerForKey("bgm_config", 2);
        bgmOff_->setVisible(true);
        SoundManager::pauseBgm();
        ++bgmSwitchCount_;
    } else {
        settings()->setIntegerForKey("bgm_config", 1);
        bgmOff_->setVisible(false);
        // Zero means the music was off when the screen was built and has not been started, so
        // there is nothing to resume. If it was on at first, switching it off makes the count 1
        // and the next press resumes. If it was off, the first press starts the track and sets the
        // count to 1.
        if (bgmSwitchCount_ != 0) {
            SoundManager::resumeMusic();
        } else {
            SoundManager::playBgm(kBackgroundMusic, true);
            ++bgmSwitchCount_;
        }
    }
}

void MainScene::soundBtnCallBack(lw::Ref*) {
    const bool on = settings()->getIntegerForKey("sound_config") == 1;
    analytics("sound", on ? "sound_off" : "sound_on", "Home_Page");
    SoundManager::playClick();  // under the old setting
    settings()->setIntegerForKey("sound_config", on ? 2 : 1);
    // The variable still holds the old state: a switch that was on has just gone off, so its
    // overlay appears.
    soundOff_->setVisible(on);
}

// Despite the name, this opens the how-to-play pages and leaves notify_config unchanged. With an
// empty link or a null node, only the analytics event and the click remain.
void MainScene::notifyBtnCallBack(lw::Ref*) {
    analytics("how_to_play", "how_to_play", "Home_Page");
    SoundManager::playClick();
    if (!Links().makeTutorial) return;
    if (lw::Node* pages = Links().makeTutorial()) addChild(pages, kTutorialZ, TAG_TUTORIAL);
}

void MainScene::onKeyReleasedCallBack(lw::EventKeyboard::KeyCode code, lw::Event*) {
    if (static_cast<int>(code) != kBackKey) return;
    UiManager* ui = UiManager::getInstance();
    // The tip goes to the scene now showing, which need not be the home scene.
    ui->ShowTip(ui->GetCurentScence(), TIP_QUIT_CONFIRM, 7, "", false);
}

void MainScene::InitIsOver(bool v) {
    armed_ = v;
    scheduleUpdate();
}

void MainScene::update(float) {
    // An arming made before the role reply is not lost: armed_ stays set and the step runs on the
    // first frame after loadOver_ becomes non-zero.
    if (loadOver_ == 0 || !armed_) return;
    if (sendRegister_) {
        SenGetRegisterMsg();
        sendRegister_ = false;
    } else {
        CheckActiveTip();
    }
    // Cleared last, which makes the step one-shot although update() stays scheduled. It also means
    // that an InitIsOver(true) made during the calls above would be undone here.
    armed_ = false;
}
