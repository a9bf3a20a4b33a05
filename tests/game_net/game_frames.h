#pragma once
// The engine side of the game as the shipped build runs it, for the connection tests that need
// the whole of it: the three retained scenes built once and the home scene open, the manager's
// pump run by the engine's frames, and the connection callbacks bound as the loading scene
// binds them (ConnectFailed, ConnectSucceed).

#include <unistd.h>

#include "GamePlay.h"
#include "MainScene.h"
#include "PickScnene.h"
#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "tests/game_net/net_env.h"
#include "tests/support/GameHarness.h"
#include "tip.h"

namespace net_test {

/// The message dialog on screen, or null.
inline tip* shownDialog() {
    const auto& map = UiManager::getInstance()->SceneMap();
    auto it = map.find(SCENE_TIP);
    return it == map.end() ? nullptr : dynamic_cast<tip*>(it->second);
}

class FramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiManager* ui = UiManager::getInstance();
        if (!ui->MainSceneScene()) {
            // Built once, as the loading scene builds them, and kept for the program's life.
            lwtest::installScenes();
            if (HasFatalFailure()) return;
        }
        ui->OpenScence(SCENE_MAIN, -1, false);
        ui->RemoveTip();
        ui->ClearShowTip();
        net_ = netWork::getInstance();
        net_->disconnect();
        net_->addDisConnectCallBack([]() { UiManager::getInstance()->ConnectFailed(); });
        net_->addSucceedConnectCallBack([]() { UiManager::getInstance()->ConnectSucceed(); });
        tick();
    }
    void TearDown() override {
        net_->disconnect();
        tick();
        UiManager::getInstance()->RemoveTip();
        UiManager::getInstance()->ClearShowTip();
        UiManager::getInstance()->RemoveLoadingEffect();
        net_->addDisConnectCallBack({});
        net_->addSucceedConnectCallBack({});
        // The network thread carries out the close before the next test points it elsewhere
        // (without a thread, nothing would).
        if (netWork::threadsStarted() == 0) net_->takeCloseRequest();
        for (int i = 0; i < kWaitMs && net_->closeRequested(); ++i) ::usleep(1000);
    }

    void tick() { lw::Director::getInstance()->mainLoop(1.f / 60.f); }

    /// Runs frames, a millisecond apart, until `done` holds; bounded.
    template <typename F>
    bool framesUntil(F done) {
        for (int i = 0; i < kWaitMs; ++i) {
            tick();
            if (done()) return true;
            ::usleep(1000);
        }
        return false;
    }

    netWork* net_ = nullptr;
};

}  // namespace net_test
