#pragma once
// A headless game for the application-core tests: a temporary writable folder, the shipped
// tables, a wall clock the test moves by hand, and the app side's calls recorded (the game
// harness), with the connection pointed at a port nothing serves.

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
#include "engine/render/TextureCache.h"
#include "engine/services/FileUtils.h"
#include "engine/services/StaticBridge.h"
#include "engine/services/UserDefault.h"
#include "net/SyncTimer.h"
#include "net/msgPocket.h"
#include "net/netWork.h"
#include "platform/JavaBridge.h"
#include "tests/support/GameHarness.h"

namespace core_test {

using lwtest::BridgeCall;

class CoreTest : public ::testing::Test, protected lwtest::GameHarness {
protected:
    void SetUp() override {
        start(Config("lw-game-core"));
        record("SetBannerIsVisble", "(I)V");
        record("SetAbThreadRun", "(I)V");
        record("googleAnalyticsEvent", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V");
        // Never reach a real server: a loopback port that nothing serves.
        lwtest::pointConnectionAt(9);
        resetConnection();
    }

    void TearDown() override { stop(); }

    /// Quits first (no frame runs after it), then stops the texture cache while the director
    /// it posts its completions to is still alive; for a test whose textures load on the
    /// cache's thread.
    void quitBeforeTheTextureCache() {
        if (UiManager::hasInstance()) {
            frame();
            ui()->Destroy();
        }
        lw::TextureCache::destroyInstance();
    }

    /// The connection back to idle with nothing queued.
    static void resetConnection() { lwtest::resetConnection(); }

    MainScene* homeLayer() { return lwtest::homeLayer(); }
    GamePlay* playLayer() { return lwtest::playLayer(); }
    PickScnene* pickLayer() { return lwtest::pickLayer(); }

    /// Installs the scenes and opens the home scene.
    void startAtHome() {
        installScenes();
        ui()->OpenScence(SCENE_MAIN, -1, false);
        frame();
    }

    static msg::msgPocket* makeFrame(short id, const std::string& body) {
        return lwtest::makeFrame(id, body);
    }
};

}  // namespace core_test
