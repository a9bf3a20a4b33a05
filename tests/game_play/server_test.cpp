// Levels won and replayed against a real lorwick-server: the built binary runs as a child
// process on a free loopback port with a fresh database; the game logs in through its home
// scene, connection and network thread, and its words are swiped through the engine's touch
// dispatch. Two fixture levels over the shipped art: level 1 with bonus words, level 2 with
// special letters.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "GamePlay.h"
#include "MainScene.h"
#include "PickScnene.h"
#include "UiManager.h"
#include "csvreader/CsvReader.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/GLView.h"
#include "engine/core/Layer.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"
#include "engine/services/FileUtils.h"
#include "engine/services/StaticBridge.h"
#include "engine/services/UserDefault.h"
#include "net/SyncTimer.h"
#include "net/netWork.h"
#include "platform/JavaBridge.h"
#include "tests/support/GameHarness.h"
#include "tests/support/ServerProcess.h"

namespace fs = std::filesystem;
using Code = lw::EventTouch::EventCode;

namespace {

constexpr int kStartCoins = 120;

const char* const kStageTable =
    "\xEF\xBB\xBF"
    "id,Word,SpecialWord,HideWord,TotalBonus,TotalGold,HideBonus,FormSize,PosWord,PosLetter,"
    "ParticleWord,Letter\n"
    "int,string,string,string,int,int,int,int,string,string,string,string\n"
    "ID,words,special,bonus,score,coins,bonus score,layout,word pos,letter pos,praise,wheel\n"
    "0,cat|act,-1,at|sat,10,30,5,1,0|0|0|1,0.5|0.78|0.22|0.5|0.78|0.5|0.5|0.22,-1,c|a|t|s\n"
    "1,cat|act,0110|1101,,10,30,5,1,0|0|0|1,0.5|0.78|0.22|0.5|0.78|0.5|0.5|0.22,-1,c|a|t|s\n";

/// The server as a child process, started with kStartCoins coins for a new account.
using lwtest::ServerProcess;

struct PopupCall {
    int money, score, stage;
};

class ServerVictory : public ::testing::Test, protected lwtest::GameHarness {
protected:
    void SetUp() override {
        start(Config("lw-play-server")
                  .realClock()
                  .writableIn("data")
                  .file("config/csv/Stage/StageLevel.csv", kStageTable));
        ASSERT_TRUE(startServer(server_));

        // The app is the newest version: no update dialog covers the play scene.
        lw::StaticBridge::getInstance()->registerMethod(
            kJavaHandlerClass, "GetAppVersionCode", "()I",
            [](const std::vector<lw::StaticBridge::Arg>&) { return lw::StaticBridge::Result{1}; });
        MainScene::Links().makeStageClear = [this](int money, int score, int stage, bool) {
            popups_.push_back({money, score, stage});
            return lw::Layer::create();
        };
        // What the start-up and the loading scene do: the window, the sheets, the retained
        // scenes, the home scene open and the connection opening.
        lwtest::openWindow(lw::Size(870, 1430));
        ASSERT_TRUE(lwtest::loadShippedSheets());
        installScenes();
        // A returning player: the how-to-play pages of the very first play stay shut.
        store()->setIntegerForKey("first_login", 1);
        connectAtHome();
    }

    void TearDown() override {
        netWork::getInstance()->disconnect();
        stop();
        server_.stop();
    }

    /// Frames with a millisecond of real time after each, for the server's replies.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            frame();
            usleep(1000);
        }
    }

    GamePlay* play() { return lwtest::playLayer(); }
    bool spinner() { return ui()->SceneMap().count(SCENE_WAITING) || ui()->PendingLoadingEffect(); }
    bool idle() { return !spinner() && !play()->IsPlayEffect() && !play()->IsPlaySpecilEffect(); }

    void openLevel(int level) {
        ui()->OpenScence(SCENE_GAME, level, false);
        // The letters are swiped where they rest, once the wheel intro is over.
        ASSERT_TRUE(lwtest::waitForIntro(play()));
        ASSERT_EQ(lw::Director::getInstance()->getRunningScene(), ui()->GamePlayScene());
        ASSERT_EQ(play()->CurLevel(), level);
    }

    /// Touches the word's wheel letters in turn, gliding between them, and lifts the finger.
    void swipe(const std::string& word) { lwtest::swipeWord(play(), word); }

    ServerProcess server_;
    std::vector<PopupCall> popups_;
};

TEST_F(ServerVictory, LevelsWonAndReplayedReportTheirCoinsAndScore) {
    ASSERT_TRUE(pumpUntil([this] { return ui()->DataLoadingOver() && !spinner(); }));
    ASSERT_EQ(ui()->PlayerLevel(), 0);
    ASSERT_EQ(ui()->PlayerMoney(), kStartCoins);
    ASSERT_EQ(ui()->PlayerScore(), 0);
    ASSERT_EQ(ui()->ShownTipType(), TIP_NONE);

    // Level 1, first completion while the player's level is 0: 30 coins, 10 points, step 2.
    openLevel(1);
    swipe("cat");
    EXPECT_FALSE(spinner()) << "a word without special letters sends nothing";
    frames(40);
    swipe("act");
    EXPECT_TRUE(spinner()) << "the victory went out";
    ASSERT_TRUE(pumpUntil([this] { return ui()->PlayerLevel() == 2 && idle(); }));
    EXPECT_EQ(ui()->PlayerMoney(), kStartCoins + 30);
    EXPECT_EQ(ui()->PlayerScore(), 10);
    ASSERT_TRUE(pumpUntil([this] { return !popups_.empty(); }));
    frames(90);
    ASSERT_EQ(popups_.size(), 1u);
    EXPECT_EQ(popups_[0].money, kStartCoins);
    EXPECT_EQ(popups_[0].score, 0);
    EXPECT_EQ(popups_[0].stage, 1);
    EXPECT_TRUE(ui()->SaveGamePlayRightWord().empty()) << "the level rose: its words are cleared";

    // Level 2, the player's own: cat's two special letters pay 10 coins at once.
    openLevel(2);
    const int money = ui()->PlayerMoney();
    swipe("cat");
    EXPECT_TRUE(spinner());
    EXPECT_EQ(ui()->IsVictory(), ATTR_SPECIAL_WORD);
    ASSERT_TRUE(pumpUntil([&] { return ui()->PlayerMoney() == money + 10 && idle(); }));
    EXPECT_EQ(play()->coinLabel->getString(), std::to_string(money + 10))
        << "the coin box counted up while the coins landed";
    EXPECT_EQ(ui()->PlayerLevel(), 2);
    EXPECT_EQ(ui()->IsVictory(), ATTR_VICTORY) << "the reply put the status back";

    // The last word: its two special letters ride on the victory, with the level's coins.
    swipe("act");
    ASSERT_TRUE(pumpUntil([this] { return ui()->PlayerLevel() == 3 && idle(); }));
    EXPECT_EQ(ui()->PlayerMoney(), money + 10 + 30 + 10);
    EXPECT_EQ(ui()->PlayerScore(), 20);
    ASSERT_TRUE(pumpUntil([this] { return popups_.size() == 2; }));
    EXPECT_EQ(popups_[1].stage, 2);
    EXPECT_EQ(popups_[1].score, 10);

    // A replay of level 1 with a new bonus word: only its score goes out.
    openLevel(1);
    const int version = ui()->ServerVision();
    swipe("at");
    frames(30);
    swipe("cat");
    frames(40);
    swipe("act");
    EXPECT_TRUE(spinner());
    ASSERT_TRUE(pumpUntil([this] { return ui()->PlayerScore() == 25 && idle(); }));
    EXPECT_EQ(ui()->PlayerMoney(), money + 50);
    EXPECT_EQ(ui()->PlayerLevel(), 3);
    EXPECT_EQ(ui()->ServerVision(), version + 1);
    ASSERT_TRUE(pumpUntil([this] { return popups_.size() == 3; }));

    // Replayed again with the same bonus word: nothing is sent, the popup opens by itself.
    openLevel(1);
    swipe("at");
    frames(30);
    swipe("cat");
    frames(40);
    swipe("act");
    EXPECT_FALSE(spinner()) << "no request";
    ASSERT_TRUE(pumpUntil([this] { return popups_.size() == 4; }));
    EXPECT_EQ(popups_[3].money, money + 50);
    EXPECT_EQ(popups_[3].score, 25);
    frames(30);
    EXPECT_EQ(ui()->ServerVision(), version + 1);
    EXPECT_EQ(ui()->PlayerScore(), 25);
}

}  // namespace
