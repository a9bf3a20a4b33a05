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
#include "tests/support/GameHarness.h"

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

using lwtest::BridgeCall;

/// A request the game queued for the server.
struct SentFrame : lwtest::SentFrame {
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

class HomeTest : public ::testing::Test, protected lwtest::GameHarness {
protected:
    void SetUp() override {
        start(Config("lw-game-home"));
        ASSERT_TRUE(lwtest::loadSheets(
            {"sheets/Common.sheet", "sheets/MainScene.sheet", "sheets/SettingsScene.sheet"}));

        lw::StaticBridge* bridge = lw::StaticBridge::getInstance();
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
    }

    void TearDown() override { stop(); }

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
    void resetConnection() { lwtest::resetConnection(threadInUse_); }

    /// The requests queued since the last call, oldest first.
    static std::vector<SentFrame> takeSent() {
        std::vector<SentFrame> out;
        for (const lwtest::SentFrame& f : lwtest::takeSent()) out.push_back({f});
        return out;
    }

    static std::vector<int> ids(const std::vector<SentFrame>& frames) {
        std::vector<int> out;
        for (const SentFrame& f : frames) out.push_back(f.id);
        return out;
    }

    MainScene* home() { return lwtest::homeLayer(); }
    GamePlay* play() { return lwtest::playLayer(); }
    lw::Node* pick() { return ui()->PickScene()->getChildByTag(TAG_PICK_LAYER); }

    /// Installs the scenes and opens the home scene with the link up.
    void startAtHome() {
        installScenes();
        ui()->OpenScence(SCENE_MAIN, -1, false);
        netWork::getInstance()->markConnected();
        frame();
        takeSent();
    }

    static msg::msgPocket* makeFrame(short id, const std::string& body) {
        return lwtest::makeFrame(id, body);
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

    /// Advances the game by at least `seconds` in frames of 1/64 s; the wall clock moves 16 ms
    /// a frame.
    void run(float seconds) { runFor(seconds); }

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

    int versionCode_ = 1;
    std::vector<PopupCall> popups_;
};

}  // namespace home_test
