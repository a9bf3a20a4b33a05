/*
 * Runs the game's application-wide life from first use to quit: it switches scenes, pumps the
 * network, clock and dialogs once a frame, and reacts to the app leaving and coming back. A scene
 * change goes from OpenScence, which prepares the target layer, to GoToScene, which swaps the
 * scene and rebuilds sceneMap_; GetCurentScence then finds the current scene through curScene_ and
 * that map. The touch, idle and foreground code share lastTouchTime_, measured on the game clock.
 * Destroy takes everything down in a fixed order, after which the manager must not be used.
 */
#include "UiManager.h"

#include "AssetNames.h"
#include "GamePlay.h"
#include "Loading.h"
#include "MainScene.h"
#include "PickScnene.h"
#include "addressbook.pb.h"
#include "csvreader/CsvReader.h"
#include "engine/core/Director.h"
#include "engine/core/Event.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Scene.h"
#include "engine/core/Scheduler.h"
#include "engine/services/UserDefault.h"
#include "net/Request.h"
#include "net/SyncTimer.h"
#include "net/msgReader.h"
#include "net/netWork.h"
#include "platform/AndroidManager.h"
#include "platform/JavaBridge.h"
#include "platform/NotificationManager.h"

namespace {

constexpr const char* kUpdateKey = "UiManager::Update";
constexpr double kIdleSeconds = 1000.0;

lw::Director* director() {
    return lw::Director::getInstance();
}

// Gives null for a null scene, a missing child and a child of another type alike, so callers need
// a single check.
template <typename T>
T* layerOf(lw::Scene* scene, int tag) {
    if (!scene) return nullptr;
    return dynamic_cast<T*>(scene->getChildByTag(tag));
}

int tableRows(const char* name) {
    return CsvReader::getInstance()->getCSVFileByName(name)->getDataSize();
}

}  // namespace

UiManager* UiManager::instance_ = nullptr;

UiManager* UiManager::getInstance() {
    if (!instance_) {
        auto* manager = new UiManager();
        // Set before init() runs, so that a getInstance() call reached from init() finds this
        // object instead of building a second one.
        instance_ = manager;
        manager->init();
        // The autorelease gives up the reference held from construction, and the retain adds the
        // one that Destroy() releases at the end.
        manager->autorelease();
        manager->retain();
    }
    return instance_;
}

bool UiManager::hasInstance() {
    return instance_ != nullptr;
}

UiManager::UiManager() = default;

// The timer and these three listeners hold a raw `this`, so they must be gone before the object
// is. The two packet listeners may stay, since they ask hasInstance() first. A listener pointer is
// still null when init() stopped early, hence the check in the loop.
UiManager::~UiManager() {
    if (lw::Director* d = lw::Director::peekInstance()) {
        d->getScheduler()->unschedule(kUpdateKey, this);
        lw::EventDispatcher* events = d->getEventDispatcher();
        for (lw::EventListener* l : {touchListener_, backgroundListener_, foregroundListener_}) {
            if (l) events->removeEventListener(l);
        }
    }
    ClearShowTip();
    CloseDb();
    if (instance_ == this) instance_ = nullptr;
}

bool UiManager::init() {
    if (!lw::Layer::init()) return false;

    // 1. The pump: the first timer of the game, every frame, never paused.
    director()->getScheduler()->schedule([this](float dt) { Update(dt); }, this, 0.f, false,
                                         kUpdateKey);

    // 2. The connection and the two listeners of the manager. They reach the manager through
    // the singleton, so they stay valid for the life of the connection.
    netWork* net = netWork::getInstance();
    // The hasInstance() test matters because getInstance() alone would build a new manager for a
    // packet that arrives after Destroy().
    net->addNetPacketListener(10, [](msg::msgReader* reader, int length) {
        if (UiManager::hasInstance()) UiManager::getInstance()->BindAccountCallBack(reader, length);
    });
    net->addNetPacketListener(8, [](msg::msgReader* reader, int length) {
        if (UiManager::hasInstance()) UiManager::getInstance()->KickMeCallBack(reader, length);
    });

    // 3.
    curScene_ = SCENE_NONE;
    sceneMap_.clear();

    // 4. - 6.
    CreatDbTabel();
    LoadRightWords();

    lw::EventDispatcher* events = director()->getEventDispatcher();

    // 7. The catch-all touch listener: served after every node's listener, swallows nothing.
    auto* touch = lw::EventListenerTouchOneByOne::create();
    touch->setSwallowTouches(false);
    touch->onTouchBegan = [this](lw::Touch* t, lw::Event* e) { return onTouchBegan(t, e); };
    events->addEventListenerWithFixedPriority(touch, 1000);
    touchListener_ = touch;

    // 8. The app leaving and returning.
    auto* background = lw::EventListenerCustom::create(
        lw::EVENT_COME_TO_BACKGROUND, [this](lw::EventCustom* e) { listenToBackground(e); });
    events->addEventListenerWithFixedPriority(background, 1000);
    backgroundListener_ = background;
    auto* foreground = lw::EventListenerCustom::create(
        lw::EVENT_COME_TO_FOREGROUND, [this](lw::EventCustom* e) { listenToForeground(e); });
    events->addEventListenerWithFixedPriority(foreground, 1000);
    foregroundListener_ = foreground;

    // 9.
    lastTouchTime_ = QRTV::syncTimer.seconds();
    return true;
}

bool UiManager::onTouchBegan(lw::Touch*, lw::Event*) {
    lastTouchTime_ = QRTV::syncTimer.seconds();
    return true;
}

// ---- scene flow ----

void UiManager::OpenScence(ScenceId id, int index, bool event) {
    // Must come before the switch, while sceneMap_ still names the scene being left. The home,
    // play and pick scenes are kept and shown again, so a popup left on one would come back with
    // it.
    removeTipLayer();

    // Starts the level on the play layer of `scene`; false when the row does not exist.
    auto startLevel = [&](lw::Scene* scene) {
        auto* play = layerOf<GamePlay>(scene, TAG_GAMEPLAY_LAYER);
        if (!play) return false;
        if (event) {
            const int n = CheckActiveIndex(index);
            // Levels count from 1, so a table of 20 rows accepts level 20 and turns down 21.
            if (tableRows(kEventTable) < n) return false;
            play->InitActiveLevel(n);
        } else {
            const int n = CheckIndex(index);
            if (tableRows(kLevelTable) < n) return false;
            play->InitLevel(n);
        }
        return true;
    };

    // The scene is already on screen: no switch takes place, and only the play scene does
    // something, starting the asked level in place.
    if (sceneMap_.count(id)) {
        if (id == SCENE_GAME) startLevel(gamePlayScene_);
        return;
    }

    switch (id) {
        case SCENE_MAIN: {
            if (!mainSceneScene_) return;
            if (auto* home = layerOf<MainScene>(mainSceneScene_, TAG_MAIN_LAYER)) {
                home->playAnimAgain();
                if (!IsGotoMainScene()) {
                    home->IsSendRegister(true);
                    home->InitIsOver(true);
                }
                home->initData();
            }
            GoToScene(mainSceneScene_, id);
            break;
        }
        case SCENE_GAME:
            // The level is set up before the switch; when it cannot start, the player stays on the
            // present scene.
            if (gamePlayScene_ && startLevel(gamePlayScene_)) GoToScene(gamePlayScene_, id);
            break;
        case SCENE_PICK:
            if (!pickScene_) return;
            if (auto* pick = layerOf<PickScnene>(pickScene_, TAG_PICK_LAYER)) pick->reInit();
            GoToScene(pickScene_, id);
            break;
        case SCENE_LOADING:
            if (lw::Scene* loading = Loading::createScene()) GoToScene(loading, id);
            break;
        default:
            break;
    }
}

void UiManager::GoToScene(lw::Scene* scene, ScenceId id) {
    const bool wasNone = curScene_ == SCENE_NONE;
    curScene_ = id;

    // The spinner is a child of the old scene, so it is taken off here, before the map forgets it,
    // and shown again on the new one. The loading scene only passes the request on: going from
    // home with a spinner to loading and then to play, the flag is set at the first switch and
    // used at the second.
    auto waiting = sceneMap_.find(SCENE_WAITING);
    if (waiting != sceneMap_.end()) {
        if (waiting->second) waiting->second->removeFromParentAndCleanup(true);
        pendingLoadingEffect_ = true;
    }
    sceneMap_.clear();
    sceneMap_[id] = scene;

    // The director needs runWithScene for the very first scene; later ones replace the running
    // scene. `wasNone` is read before curScene_ changes for this reason.
    if (wasNone) {
        director()->runWithScene(scene);
    } else {
        director()->replaceScene(scene);
    }

    if (id != SCENE_LOADING && pendingLoadingEffect_) {
        pendingLoadingEffect_ = false;
        ShowLoadingEffect();
    }
    ShowBanner(id);
}

lw::Node* UiManager::GetCurentScence() const {
    auto it = sceneMap_.find(curScene_);
    return it == sceneMap_.end() ? nullptr : it->second;
}

// With PlayerLevel 12, -1 gives 12, 20 gives 12 and 0 gives 1. The lower bound is applied last, so
// a player at level 0 who asks for level 5 goes to 0 and then to 1.
int UiManager::CheckIndex(int index) {
    int level = PlayerLevel();
    if (index == -1) {
        index = level;
        if (level == 0) index = level = 1;
    }
    if (index > level) index = level;
    if (index < 1) index = 1;
    SetCurStage(index);
    return index;
}

// -1 takes the saved "activelevel", with 0 read as level 1. There is no upper bound here;
// OpenScence compares the result with the rows of the event table.
int UiManager::CheckActiveIndex(int index) {
    if (index == -1) {
        index = lw::UserDefault::getInstance()->getIntegerForKey("activelevel");
        if (index == 0) index = 1;
    }
    if (index < 1) index = 1;
    SetCurStage(index);
    return index;
}

void UiManager::removeTipLayer() {
    RemoveTip();
    if (lw::Node* scene = GetCurentScence()) {
        scene->removeChildByTag(TAG_STAGE_CLEAR, true);
        scene->removeChildByTag(TAG_SCROLL_TIP, true);
        scene->removeChildByTag(TAG_PAUSED, true);
    }
}

void UiManager::ShowBanner(ScenceId id) {
    const bool noAds = lw::UserDefault::getInstance()->getBoolForKey("noabsshow");
    // The banner needs all three conditions, so level 47 is the first at which the play scene
    // shows it.
    bannerShown_ = !noAds && PlayerLevel() > 46 && id == SCENE_GAME;
    SetBannerIsVisble(bannerShown_ ? 1 : 0);
}

void UiManager::UpdateAdsStatus() {
    if (lw::UserDefault::getInstance()->getBoolForKey("noabsshow") && bannerShown_) {
        SetBannerIsVisble(0);
        bannerShown_ = false;
    }
}

// TAG_SHOP has the same value as TAG_SCROLL_TIP, so `node` must be the layer that opened the shop:
// on the scene itself, tag 101 is the toast.
bool UiManager::RemoveShopLayer(lw::Node* node) {
    if (!node) return false;
    lw::Node* shop = node->getChildByTag(TAG_SHOP);
    if (!shop) return false;
    shop->removeFromParentAndCleanup(true);
    return true;
}

void UiManager::Update(float dt) {
    UpdateShowTip();

    const double now = QRTV::syncTimer.seconds();
    if (now - lastTouchTime_ > kIdleSeconds) {
        // Stamped again so that the dialog is asked for once per idle period, not on each
        // following frame.
        lastTouchTime_ = now;
        ShowTip(GetCurentScence(), TIP_NET_ERROR, -1, "", false);
    }

    netWork::getInstance()->UpdateTime();
    // UpdateTime() may run packet listeners, and one of them may end in Destroy(). The static
    // instance_ can still be read then, but no member may be touched.
    if (instance_ != this) return;  // a listener quit the game
    QRTV::syncTimer.update();
    // The stamp must follow the clock update. Stamped at 500 before a jump of 1200 seconds, the
    // next frame would see 1200 idle seconds, above the limit of 1000, and open the connection
    // dialog.
    if (restampIdle_) {
        restampIdle_ = false;
        lastTouchTime_ = QRTV::syncTimer.seconds();
    }

    if (auto* home = layerOf<MainScene>(mainSceneScene_, TAG_MAIN_LAYER)) home->update(dt);
    CheckLocalSaves();
}

void UiManager::listenToBackground(lw::EventCustom*) {
    isInBackground_ = true;
    // With isShowAb_ set, the connection is kept while the app is away. The flag covers one
    // absence, as listenToForeground clears it.
    if (!isShowAb_) netWork::getInstance()->disconnect();
}

void UiManager::listenToForeground(lw::EventCustom*) {
    // A foreground event without a background event before it is ignored, so it neither resets the
    // idle time nor reconnects.
    if (!isInBackground_) return;
    isInBackground_ = false;
    // Bringing the app back is the player's doing, and the time it spent in the background is
    // no idle time on screen: the idle check counts again from here. The clock takes that
    // time in at its next update (below when the link is down, else at the end of the next
    // pump), so the stamp is taken again after it.
    restampIdle_ = true;
    netWork* net = netWork::getInstance();
    if (!net->getConnected()) {
        QRTV::syncTimer.update();
        lastTouchTime_ = QRTV::syncTimer.seconds();
        restampIdle_ = false;
        RemoveTip();
        net->reConnect();
    }
    isShowAb_ = false;
}

void UiManager::ConnectSucceed() {
    // Requests of the last connection are answered never; the login settles what they left.
    attrSent_.clear();
    owedInFlight_ = 0;
    if (auto* home = layerOf<MainScene>(mainSceneScene_, TAG_MAIN_LAYER)) {
        home->IsSendRegister(true);
        home->InitIsOver(true);
        home->LoadOver(0);
        home->SendLogin();
    }
}

void UiManager::ConnectFailed() {
    ShowTip(GetCurentScence(), TIP_NET_ERROR, -1, "", false);
}

void UiManager::KickMeCallBack(msg::msgReader*, int) {
    netWork::getInstance()->disconnect();
    ShowTip(GetCurentScence(), TIP_NET_ERROR, kKickedTipRow, "", false);
}

void UiManager::BindAccountCallBack(msg::msgReader* reader, int bodyLength) {
    tutorial::GC_BIND_ACCOUNT_RET reply;
    readReply(reader, bodyLength, reply);
    switch (reply.result()) {
        case 2:
            ServerVision(reply.serverversion());
            ShowTip(mainSceneScene_, TIP_MESSAGE, 3, "", false);
            break;
        case 3:
            IsLogIn(true);
            break;
        case 4:
            ShowTip(mainSceneScene_, TIP_MESSAGE, 6, "", false);
            break;
        case 5:
            ShowTip(mainSceneScene_, TIP_MESSAGE, 5, "", false);
            break;
        default:
            break;
    }
    // Runs for every result, including those without a case above, so that the waiting spinner
    // does not outlast the reply.
    RemoveLoadingEffect();
}

void UiManager::QuitGame() {
    Destroy();
}

// Each layer is torn down while its scene is still alive, and each scene pointer is cleared before
// the release, so code that runs during the release sees null and not a dying scene.
void UiManager::Destroy() {
    if (gamePlayScene_) {
        if (auto* play = layerOf<GamePlay>(gamePlayScene_, TAG_GAMEPLAY_LAYER)) {
            play->DestroyGamePlay();
        }
        lw::Scene* s = gamePlayScene_;
        gamePlayScene_ = nullptr;
        s->release();
    }
    if (mainSceneScene_) {
        if (auto* home = layerOf<MainScene>(mainSceneScene_, TAG_MAIN_LAYER)) {
            home->MainSceneDestroy();
        }
        lw::Scene* s = mainSceneScene_;
        mainSceneScene_ = nullptr;
        s->release();
    }
    if (pickScene_) {
        if (auto* pick = layerOf<PickScnene>(pickScene_, TAG_PICK_LAYER)) pick->destroy();
        lw::Scene* s = pickScene_;
        pickScene_ = nullptr;
        s->release();
    }
    AndroidManager::destroy();

    // Copied to a local because release() may delete this object; after that call, only locals,
    // statics and free functions are used.
    const bool adThread = adThreadRunning_;
    // Cleared before the release, so that hasInstance() is already false for whatever the teardown
    // calls.
    instance_ = nullptr;
    sceneMap_.clear();
    release();  // the manager's own last reference

    NotificationManager::destroy();
    if (adThread) SetAbThreadRun(0);
    director()->end();
}

// ---- coin-change request ----

void UiManager::SendAttrMsg(int money, int score, int level) {
    // The caller sets IsVictory first, because the request does not carry the status. It is queued
    // in attrSent_ in sending order, and TakeReplyStatus pops the front for each reply: after a
    // hint and then a shop change, the first reply is taken as the hint's and the second as the
    // shop's.
    tutorial::CG_CHANGE_ATTR request;
    request.set_serverversion(ServerVision());
    request.set_money(money);
    request.set_score(score);
    request.set_level(level);
    // Before the account data has loaded the connection drops the request: no reply follows.
    if (sendRequest(request, 6) && DataLoadingOver()) attrSent_.push_back(isVictory_);
}
