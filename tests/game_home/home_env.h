#pragma once
// A headless game for the home-scene tests: a temporary writable folder, the shipped tables
// and sheets, a wall clock the test moves by hand, the app side's calls and the popups the
// home layer opens recorded.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GamePlay.h"
#include "MainScene.h"
#include "PickScnene.h"
#include "UiManager.h"
#include "addressbook.pb.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Layer.h"
#include "engine/core/Scene.h"
#include "engine/core/TimeSource.h"
#include "engine/render/Menu.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/services/FileUtils.h"
#include "engine/services/MessageBox.h"
#include "engine/services/SimpleAudio.h"
#include "engine/services/StaticBridge.h"
#include "engine/services/UrlOpener.h"
#include "engine/services/UserDefault.h"
#include "net/SyncTimer.h"
#include "net/msgPocket.h"
#include "net/netWork.h"
#include "platform/JavaBridge.h"

namespace home_test {

/// A layer added under a popup, at `z` in `parent`, that counts the touches reaching it: a
/// modal popup leaves the count where it was.
inline std::shared_ptr<int> addTouchProbe(lw::Node* parent, int z) {
    auto count = std::make_shared<int>(0);
    lw::Layer* probe = lw::Layer::create();
    parent->addChild(probe, z);
    auto* listener = lw::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [count](lw::Touch*, lw::Event*) {
        ++*count;
        return true;
    };
    lw::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(
        listener, probe);
    return count;
}

/// One recorded call of the app side: method name and its arguments.
struct BridgeCall {
    std::string method;
    std::vector<lw::StaticBridge::Arg> args;
};

/// A request the game queued for the server.
struct SentFrame {
    int16_t id = 0;
    std::string body;

    template <typename Message>
    Message as() const {
        Message m;
        EXPECT_TRUE(m.ParseFromString(body)) << "request " << id << " does not parse";
        return m;
    }
};

/// What the home layer handed to the popup links.
struct PopupCall {
    std::string kind;  // "stage_clear", "sign", "tutorial", "jar", "shop", "url", "box"
    std::vector<int> ints;
    std::string text;
    lw::Node* node = nullptr;
};

class HomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lw-game-home-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dataDir_ = pattern;

        clockMs_ = 1'700'000'000'000LL;
        lw::TimeSource::setProvider([this](long& s, long& us) {
            s = static_cast<long>(clockMs_ / 1000);
            us = static_cast<long>((clockMs_ % 1000) * 1000);
        });
        QRTV::syncTimer.reset();

        lw::FileUtils* files = lw::FileUtils::getInstance();
        files->setResourceRoot(LW_RES_DIR);
        files->setWritablePath(dataDir_);
        lw::UserDefault::destroyInstance();
        lw::SimpleAudio::getInstance()->end();
        for (const char* sheet :
             {"sheets/Common.sheet", "sheets/MainScene.sheet", "sheets/SettingsScene.sheet"}) {
            ASSERT_TRUE(lw::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet));
        }

        lw::StaticBridge* bridge = lw::StaticBridge::getInstance();
        bridge->clear();
        for (const char* m : {"SetBannerIsVisble", "SetAbThreadRun", "SetAbOrder"}) {
            record(m, "(I)V");
        }
        for (const char* m : {"AdmobBanner", "FaceBookId", "AdmobBannerInterstitial"}) {
            record(m, "(Ljava/lang/String;)V");
        }
        record("googleAnalyticsEvent", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
        bridge->registerMethod(kJavaHandlerClass, "GetAppVersionCode", "()I",
                               [this](const std::vector<lw::StaticBridge::Arg>&) {
                                   return lw::StaticBridge::Result{versionCode_};
                               });
        bridge->registerMethod(kJavaHandlerClass, "GetIp", "()Ljava/lang/String;",
                               [](const std::vector<lw::StaticBridge::Arg>&) {
                                   return lw::StaticBridge::Result{std::string("10.0.0.7")};
                               });
        installLinks();
        // The platform's message box records what it is handed.
        lw::setMessageBoxHandler([this](const std::string& text, const std::string& title) {
            popups_.push_back({"box", {}, text + "|" + title, nullptr});
        });
        // The platform's URL opener records what it is handed.
        lw::setUrlHandler([this](const std::string& url) {
            popups_.push_back({"url", {}, url, nullptr});
        });
        resetConnection();
    }

    void TearDown() override {
        if (UiManager::hasInstance()) {
            frame();
            UiManager::getInstance()->Destroy();
        }
        MainScene::Links() = MainScene::DefaultLinks();
        lw::setUrlHandler({});
        lw::setMessageBoxHandler({});
        lw::Director::destroyInstance();
        lw::UserDefault::destroyInstance();
        lw::StaticBridge::getInstance()->clear();
        lw::SimpleAudio::getInstance()->end();
        resetConnection();
        lw::TimeSource::setProvider({});
        std::error_code ignored;
        std::filesystem::remove_all(dataDir_, ignored);
    }

    /// The popup links record what they are handed; the popups are plain layers.
    void installLinks() {
        MainSceneLinks& links = MainScene::Links();
        links.makeStageClear = [this](int money, int score, int stage, bool event) {
            popups_.push_back({"stage_clear", {money, score, stage, event ? 1 : 0}, "", nullptr});
            return lw::Layer::create();
        };
        links.makeSign = [this](int day) {
            popups_.push_back({"sign", {day}, "", nullptr});
            return lw::Layer::create();
        };
        links.makeTutorial = [this]() {
            popups_.push_back({"tutorial", {}, "", nullptr});
            return lw::Layer::create();
        };
        links.jarClaimed = [this](lw::Node* n) { popups_.push_back({"jar", {}, "", n}); };
        links.shopCoinsFly = [this](lw::Node* n) { popups_.push_back({"shop", {}, "", n}); };
    }

    std::vector<PopupCall> popupsOf(const std::string& kind) const {
        std::vector<PopupCall> out;
        for (const PopupCall& p : popups_) {
            if (p.kind == kind) out.push_back(p);
        }
        return out;
    }

    void record(const std::string& method, const std::string& signature) {
        lw::StaticBridge::getInstance()->registerMethod(
            kJavaHandlerClass, method, signature,
            [this, method](const std::vector<lw::StaticBridge::Arg>& args) {
                calls_.push_back({method, args});
                return lw::StaticBridge::Result{};
            });
    }

    std::vector<BridgeCall> callsOf(const std::string& method) const {
        std::vector<BridgeCall> out;
        for (const BridgeCall& c : calls_) {
            if (c.method == method) out.push_back(c);
        }
        return out;
    }

    /// The analytics triples sent so far, joined by "/".
    std::vector<std::string> analytics() const {
        std::vector<std::string> out;
        for (const BridgeCall& c : callsOf("googleAnalyticsEvent")) {
            out.push_back(std::get<std::string>(c.args[0]) + "/" +
                          std::get<std::string>(c.args[1]) + "/" +
                          std::get<std::string>(c.args[2]));
        }
        return out;
    }

    /// The connection back to idle with nothing queued. Once the network thread runs, it
    /// carries out the close itself (and closes its socket); it is given up to 2 s for that.
    void resetConnection() {
        netWork* net = netWork::getInstance();
        net->disconnect();
        for (int i = 0; threadInUse_ && i < 400 && net->closeRequested(); ++i) usleep(5000);
        net->takeCloseRequest();
        for (msg::msgPocket* p : net->takeSendQueue()) delete p;
        net->addDisConnectCallBack({});
        net->addSucceedConnectCallBack({});
    }

    /// The requests queued since the last call, oldest first.
    static std::vector<SentFrame> takeSent() {
        std::vector<SentFrame> out;
        for (msg::msgPocket* p : netWork::getInstance()->takeSendQueue()) {
            p->setPosition(0);
            uint32_t length = 0;
            SentFrame f;
            EXPECT_TRUE(p->readBigEndian(length));
            EXPECT_TRUE(p->readBigEndian(f.id));
            f.body.assign(p->getOffsetPtr<const char>(), p->getAvaliableLength());
            EXPECT_EQ(length, f.body.size() + 2);
            out.push_back(f);
            delete p;
        }
        return out;
    }

    static std::vector<int> ids(const std::vector<SentFrame>& frames) {
        std::vector<int> out;
        for (const SentFrame& f : frames) out.push_back(f.id);
        return out;
    }

    /// One frame of the engine.
    void frame(float dt = 1.f / 60.f) { lw::Director::getInstance()->mainLoop(dt); }
    /// Moves the wall clock (and with it the game clock at the next frame).
    void advanceMs(long long ms) { clockMs_ += ms; }

    UiManager* ui() { return UiManager::getInstance(); }
    lw::UserDefault* store() { return lw::UserDefault::getInstance(); }

    /// Builds the three retained scenes as the loading scene does and hands them over.
    void installScenes() {
        lw::Scene* home = MainScene::createScene();
        lw::Scene* play = GamePlay::createScene(1);
        lw::Scene* pick = PickScnene::createScene();
        ASSERT_NE(home, nullptr);
        ASSERT_NE(play, nullptr);
        ASSERT_NE(pick, nullptr);
        home->retain();
        play->retain();
        pick->retain();
        ui()->MainSceneScene(home);
        ui()->GamePlayScene(play);
        ui()->PickScene(pick);
    }

    MainScene* home() {
        return dynamic_cast<MainScene*>(ui()->MainSceneScene()->getChildByTag(TAG_MAIN_LAYER));
    }
    GamePlay* play() {
        return dynamic_cast<GamePlay*>(ui()->GamePlayScene()->getChildByTag(TAG_GAMEPLAY_LAYER));
    }
    lw::Node* pick() { return ui()->PickScene()->getChildByTag(TAG_PICK_LAYER); }

    /// Installs the scenes and opens the home scene with the link up.
    void startAtHome() {
        installScenes();
        ui()->OpenScence(SCENE_MAIN, -1, false);
        netWork::getInstance()->markConnected();
        frame();
        takeSent();
    }

    /// A received frame: big-endian length (body + 2), big-endian id, body.
    static msg::msgPocket* makeFrame(short id, const std::string& body) {
        auto* p = new msg::msgPocket();
        p->writeBigEndian<uint32_t>(static_cast<uint32_t>(body.size()) + 2u);
        p->writeBigEndian<int16_t>(id);
        if (!body.empty()) p->writeBuf(body.data(), static_cast<unsigned>(body.size()));
        return p;
    }

    /// Queues a reply as the network thread would; the next frame hands it out.
    template <typename Message>
    static void receive(short id, const Message& m) {
        netWork::getInstance()->queueReceived(makeFrame(id, m.SerializeAsString()));
    }

    /// Queues a reply and runs the frame that hands it out.
    template <typename Message>
    void deliver(short id, const Message& m) {
        receive(id, m);
        frame();
    }

    bool spinnerUp() { return ui()->SceneMap().count(SCENE_WAITING) != 0; }

    /// Presses and releases the touch at a node's centre, in world space.
    void tap(lw::Node* node) {
        const lw::Size size = node->getContentSize();
        const lw::Vec2 world = node->convertToWorldSpace(lw::Vec2(size.width / 2, size.height / 2));
        tapAt(world);
    }
    void tapAt(const lw::Vec2& world) {
        lw::EventDispatcher* events = lw::Director::getInstance()->getEventDispatcher();
        events->dispatchTouch(lw::EventTouch::EventCode::BEGAN, 1, world);
        events->dispatchTouch(lw::EventTouch::EventCode::ENDED, 1, world);
    }

    // ---- replies as the server sends them ----
    static tutorial::GC_LOGIN_RET loginReply(int result, const std::string& userid, int role) {
        tutorial::GC_LOGIN_RET r;
        r.set_result(result);
        r.set_validateresult(25);
        r.set_userid(userid);
        r.set_aborder(0);
        r.set_accesstoken("");
        r.set_rapidvalidatecode(role);
        r.set_facebookidone("fb-inter");
        r.set_facebookidtwo("");
        r.set_facebooklidthree("https://privacy.test");
        r.set_admobidone("banner-id");
        r.set_admobidtwo("inter-id");
        r.set_admobidthree("https://rate.test");
        r.set_appversion("1|1|60|0");
        r.set_ratenum(5);
        r.set_activestart(0);
        r.set_activeend(0);
        return r;
    }
    static tutorial::GC_SELECTROLE_RET roleReply(int result, uint64_t guid,
                                                 const std::string& text = "", int scene = 1) {
        tutorial::GC_SELECTROLE_RET r;
        r.set_result(result);
        r.set_playerguid(guid);
        r.set_activetext(text);
        r.set_gotoscene(scene);
        return r;
    }
    static tutorial::GC_RET_REGISTER dataReply(int result, int level, int score, int money,
                                               int popup = 0, int day = 0, int version = 3) {
        tutorial::GC_RET_REGISTER r;
        r.set_result(result);
        r.set_popup(popup);
        r.set_registernum(day);
        r.set_level(level);
        r.set_score(score);
        r.set_money(money);
        r.set_serverversion(version);
        return r;
    }
    static tutorial::GC_CHANGE_RET attrReply(int result, int money, int score, int level,
                                             int version = 9) {
        tutorial::GC_CHANGE_RET r;
        r.set_result(result);
        r.set_money(money);
        r.set_score(score);
        r.set_level(level);
        r.set_serverversion(version);
        return r;
    }

    std::string dataDir_;
    long long clockMs_ = 0;
    int versionCode_ = 1;
    bool threadInUse_ = false;
    std::vector<BridgeCall> calls_;
    std::vector<PopupCall> popups_;
};

}  // namespace home_test
