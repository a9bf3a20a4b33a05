#pragma once
// A headless game for the application-core tests: a temporary writable folder, the shipped
// tables, a wall clock the test moves by hand, and the app side's calls recorded.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "GamePlay.h"
#include "MainScene.h"
#include "PickScnene.h"
#include "UiManager.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/core/TimeSource.h"
#include "engine/services/FileUtils.h"
#include "engine/services/StaticBridge.h"
#include "engine/services/UserDefault.h"
#include "net/SyncTimer.h"
#include "net/msgPocket.h"
#include "net/netWork.h"
#include "platform/JavaBridge.h"

namespace core_test {

/// One recorded call of the app side: method name and its arguments.
struct BridgeCall {
    std::string method;
    std::vector<lw::StaticBridge::Arg> args;
};

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "lw-game-core-XXXXXX").string();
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

        lw::StaticBridge* bridge = lw::StaticBridge::getInstance();
        bridge->clear();
        record("SetBannerIsVisble", "(I)V");
        record("SetAbThreadRun", "(I)V");
        record("googleAnalyticsEvent", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");

        // Never reach a real server: a loopback port that nothing serves.
        setenv(netWork::kServerEnv, "127.0.0.1:9", 1);
        netWork::getInstance()->readServerAddress();
        resetConnection();
    }

    void TearDown() override {
        if (UiManager::hasInstance()) {
            frame();
            UiManager::getInstance()->Destroy();
        }
        lw::Director::destroyInstance();
        lw::UserDefault::destroyInstance();
        lw::StaticBridge::getInstance()->clear();
        resetConnection();
        lw::TimeSource::setProvider({});
        std::error_code ignored;
        std::filesystem::remove_all(dataDir_, ignored);
    }

    /// Records every call of a void app-side method.
    void record(const std::string& method, const std::string& signature) {
        lw::StaticBridge::getInstance()->registerMethod(
            kJavaHandlerClass, method, signature,
            [this, method](const std::vector<lw::StaticBridge::Arg>& args) {
                calls_.push_back({method, args});
                return lw::StaticBridge::Result{};
            });
    }

    /// The int arguments of every recorded call of `method`, in order.
    std::vector<int> intCalls(const std::string& method) const {
        std::vector<int> out;
        for (const BridgeCall& c : calls_) {
            if (c.method == method && !c.args.empty()) out.push_back(std::get<int>(c.args[0]));
        }
        return out;
    }

    /// The connection back to idle with nothing queued.
    static void resetConnection() {
        netWork* net = netWork::getInstance();
        net->disconnect();
        net->takeCloseRequest();
        for (msg::msgPocket* p : net->takeSendQueue()) delete p;
        net->addDisConnectCallBack({});
        net->addSucceedConnectCallBack({});
    }

    /// One frame of the engine.
    void frame(float dt = 1.f / 60.f) { lw::Director::getInstance()->mainLoop(dt); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    /// Moves the wall clock.
    void advanceMs(long long ms) { clockMs_ += ms; }

    UiManager* ui() { return UiManager::getInstance(); }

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

    MainScene* homeLayer() {
        return dynamic_cast<MainScene*>(ui()->MainSceneScene()->getChildByTag(TAG_MAIN_LAYER));
    }
    GamePlay* playLayer() {
        return dynamic_cast<GamePlay*>(ui()->GamePlayScene()->getChildByTag(TAG_GAMEPLAY_LAYER));
    }
    PickScnene* pickLayer() {
        return dynamic_cast<PickScnene*>(ui()->PickScene()->getChildByTag(TAG_PICK_LAYER));
    }

    /// Installs the scenes and opens the home scene.
    void startAtHome() {
        installScenes();
        ui()->OpenScence(SCENE_MAIN, -1, false);
        frame();
    }

    /// A received frame: big-endian length (body + 2), big-endian id, body.
    static msg::msgPocket* makeFrame(short id, const std::string& body) {
        auto* p = new msg::msgPocket();
        p->writeBigEndian<uint32_t>(static_cast<uint32_t>(body.size()) + 2u);
        p->writeBigEndian<int16_t>(id);
        if (!body.empty()) p->writeBuf(body.data(), static_cast<unsigned>(body.size()));
        return p;
    }

    std::string dataDir_;
    long long clockMs_ = 0;
    std::vector<BridgeCall> calls_;
};

}  // namespace core_test
