// The whole login road against a real lorwick-server: the built binary runs as a child
// process on an ephemeral loopback port with a fresh database, and the game reaches it through
// its own connection and network thread.

#include <unistd.h>

#include <ctime>
#include <fstream>
#include <functional>

#include "ShopPopLayer.h"
#include "tests/game_home/home_env.h"
#include "tests/support/ServerProcess.h"

namespace home_test {
namespace {

class ServerRoadTest : public HomeTest {
protected:
    void SetUp() override {
        threadInUse_ = true;
        HomeTest::SetUp();
        ASSERT_TRUE(startServer(server_, extraConfig()));
    }

    void TearDown() override {
        HomeTest::TearDown();
        server_.stop();
    }

    /// Lines added to the server's settings file.
    virtual std::string extraConfig() const { return ""; }

    /// Ends the running game as quitting does; the settings store is read again by the next.
    void quitGame() {
        netWork::getInstance()->disconnect();
        HomeTest::quitGame();
    }

    lwtest::ServerProcess server_;
};

TEST_F(ServerRoadTest, ANewInstallationCreatesItsRoleAndLoadsItsData) {
    startGame();
    ASSERT_TRUE(pumpUntil([this] { return ui()->DataLoadingOver(); }));

    const std::string account = store()->getStringForKey("UserId");
    EXPECT_EQ(account.size(), 32u) << account;
    EXPECT_EQ(account.find_first_not_of("0123456789abcdef"), std::string::npos) << account;
    EXPECT_NE(store()->getIntegerForKey("PlayerId"), 0) << "the created role";
    EXPECT_EQ(home()->LoadOver(), 1);
    EXPECT_EQ(ui()->PlayerMoney(), 120);
    EXPECT_EQ(ui()->PlayerLevel(), 0);
    EXPECT_EQ(ui()->PlayerScore(), 0);
    EXPECT_GE(ui()->ServerVision(), 1) << "the role's creation is a change of the account";
    EXPECT_EQ(ui()->TipCost(), 25);
    EXPECT_EQ(ui()->Rateaddr(), "https://lorwick.example/rate");
    EXPECT_FALSE(spinnerUp());
    EXPECT_EQ(store()->getIntegerForKey("FirstLogin"), 1);
    EXPECT_TRUE(popupsOf("sign").empty()) << "never at an installation's first account data";

    // A coin change now goes through, and the server's totals come back.
    ui()->IsVictory(ATTR_HINT);
    ui()->SendAttrMsg(-25, 4, 0);
    ASSERT_TRUE(pumpUntil([this] { return ui()->PlayerMoney() != 120; }));
    EXPECT_EQ(ui()->PlayerMoney(), 95);
    EXPECT_EQ(ui()->PlayerScore(), 4);
    EXPECT_FALSE(spinnerUp());
    EXPECT_FALSE(ui()->isCurExist(TIP_NET_ERROR));
}

TEST_F(ServerRoadTest, ASecondStartLogsInWithTheSavedAccountAndSelectsItsRole) {
    startGame();
    ASSERT_TRUE(pumpUntil([this] { return ui()->DataLoadingOver(); }));
    const std::string account = store()->getStringForKey("UserId");
    const int role = store()->getIntegerForKey("PlayerId");
    ASSERT_FALSE(account.empty());
    ASSERT_NE(role, 0);
    const int version = ui()->ServerVision();
    quitGame();

    popups_.clear();
    startGame();
    EXPECT_EQ(ui()->PlayerMoney(), 0) << "a new run starts empty";
    ASSERT_TRUE(pumpUntil([this] { return ui()->DataLoadingOver(); }));
    EXPECT_EQ(store()->getStringForKey("UserId"), account) << "the same account";
    EXPECT_EQ(store()->getIntegerForKey("PlayerId"), role) << "its role, selected";
    EXPECT_EQ(ui()->PlayerMoney(), 120);
    EXPECT_EQ(ui()->ServerVision(), version);
    EXPECT_FALSE(spinnerUp());
    // Today is not signed yet, and this installation has logged in before: the calendar opens
    // on its first day.
    const std::vector<PopupCall> signs = popupsOf("sign");
    ASSERT_EQ(signs.size(), 1u);
    EXPECT_EQ(signs[0].ints[0], 0);
    EXPECT_NE(home()->getChildByTag(TAG_SIGN), nullptr);
}

TEST_F(ServerRoadTest, APurchaseCompletedAfterTheShopClosedIsCreditedOnceAfterARestart) {
    // The app side's store: a purchase succeeds when the test says so.
    int buyStatus = 0;
    lw::StaticBridge* bridge = lw::StaticBridge::getInstance();
    using Args = std::vector<lw::StaticBridge::Arg>;
    using Result = lw::StaticBridge::Result;
    bridge->registerMethod(kJavaHandlerClass, "GooglePlayPay", "(Ljava/lang/String;)V",
                           [&buyStatus](const Args&) {
                               buyStatus = 1;
                               return Result{};
                           });
    bridge->registerMethod(kJavaHandlerClass, "GetBuyStatus", "()I",
                           [&buyStatus](const Args&) { return Result{buyStatus}; });
    bridge->registerMethod(kJavaHandlerClass, "SetBuyStatus", "(I)V", [&buyStatus](const Args& a) {
        buyStatus = std::get<int>(a.at(0));
        return Result{};
    });
    ASSERT_TRUE(lwtest::loadSheets(
        {"sheets/ShopScene.sheet", "sheets/GamePlay.sheet", "sheets/StageClearLayer.sheet"}));

    startGame();
    ASSERT_TRUE(pumpUntil([this] { return ui()->DataLoadingOver() && !spinnerUp(); }));
    ASSERT_EQ(ui()->PlayerMoney(), 120);
    ShopPopLayer* shop = ShopPopLayer::create();
    ASSERT_NE(shop, nullptr);
    home()->addChild(shop, 11, TAG_SHOP);
    frame();
    shop->purchaseBtnCallBack(nullptr, ITEM_COIN_240);
    ASSERT_EQ(buyStatus, 1);
    shop->exitBtnCallBack(nullptr);  // the shop closes before the store answers
    // The link drops, then the store reports the purchase: nothing can be sent now.
    netWork::getInstance()->disconnect();
    frame();
    buyStatus = 3;
    frame();
    frame();
    EXPECT_EQ(buyStatus, 0) << "the purchase was taken";
    EXPECT_EQ(store()->getIntegerForKey("buymoney"), 240);
    quitGame();

    // The next start credits it, once, and settles it.
    startGame();
    ASSERT_TRUE(pumpUntil([this] {
        return ui()->PlayerMoney() == 360 && store()->getIntegerForKey("buymoney") == 0 &&
               !spinnerUp();
    })) << ui()->PlayerMoney();
    quitGame();
    startGame();
    ASSERT_TRUE(pumpUntil([this] { return ui()->DataLoadingOver() && !spinnerUp(); }));
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(ui()->PlayerMoney(), 360) << "credited exactly once";
}

// Back from the background with the link dropped, the game reconnects; the reconnect arms
// the home layer again, so that its one-shot step waits for the new login's role reply and
// then asks for the account data, which loads once more.
TEST_F(ServerRoadTest, ComingBackWithTheLinkDroppedArmsTheHomeLayerAgainAndReloadsTheAccount) {
    startGame();
    ASSERT_TRUE(pumpUntil([this] { return ui()->DataLoadingOver() && !spinnerUp(); }));
    // A coin change that the server keeps.
    ui()->IsVictory(ATTR_HINT);
    ui()->SendAttrMsg(-25, 4, 0);
    ASSERT_TRUE(pumpUntil([this] { return ui()->PlayerMoney() == 95 && !spinnerUp(); }));
    const int version = ui()->ServerVision();
    // The home layer's step has run for this login: it is no longer armed.
    ASSERT_FALSE(home()->InitIsOver());
    ASSERT_EQ(home()->LoadOver(), 1);

    lw::EventDispatcher* events = lw::Director::getInstance()->getEventDispatcher();
    events->dispatchCustomEvent(lw::EVENT_COME_TO_BACKGROUND);
    netWork* net = netWork::getInstance();
    ASSERT_FALSE(net->getConnected()) << "the background dropped the link";
    events->dispatchCustomEvent(lw::EVENT_COME_TO_FOREGROUND);

    // Before any frame runs (the link is not up yet), the layer is armed again and waits for
    // a new role reply; the account data counts as not loaded.
    EXPECT_TRUE(net->isRunning()) << "the connection is being made again";
    EXPECT_TRUE(home()->InitIsOver()) << "the reconnect did not arm the home layer";
    EXPECT_EQ(home()->LoadOver(), 0) << "the layer would act on the last login's role";
    EXPECT_FALSE(ui()->DataLoadingOver());
    EXPECT_TRUE(spinnerUp());

    // The road runs again: login, role, account data.
    ASSERT_TRUE(pumpUntil([this] { return ui()->DataLoadingOver() && !spinnerUp(); }));
    EXPECT_TRUE(net->getConnected());
    EXPECT_EQ(home()->LoadOver(), 1);
    EXPECT_FALSE(home()->InitIsOver());
    EXPECT_EQ(ui()->PlayerMoney(), 95) << "the server's total";
    EXPECT_EQ(ui()->PlayerScore(), 4);
    EXPECT_EQ(ui()->ServerVision(), version) << "the login cleared it; the account data set it";
    EXPECT_FALSE(ui()->isCurExist(TIP_NET_ERROR));
    EXPECT_EQ(ui()->ShownTipType(), TIP_NONE);
}

TEST_F(ServerRoadTest, ARefusedLoginLeavesTheSpinnerToItsTimeOut) {
    store()->setStringForKey("UserId", "00112233445566778899aabbccddeeff");
    store()->setIntegerForKey("PlayerId", 3);
    startGame();
    // The login goes out and is refused: nothing changes, and the spinner stays up.
    ASSERT_TRUE(pumpUntil([this] { return netWork::getInstance()->getConnected(); }));
    ASSERT_TRUE(pumpUntil([&] {
        std::ifstream f(dataDir_ + "/server.log");
        std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        return text.find("unknown account") != std::string::npos;
    }));
    for (int i = 0; i < 20; ++i) {
        frame();
        usleep(5000);
    }
    EXPECT_TRUE(spinnerUp());
    EXPECT_FALSE(ui()->DataLoadingOver());
    EXPECT_EQ(home()->LoadOver(), 0) << "no role request was answered";
    EXPECT_EQ(store()->getStringForKey("UserId"), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(store()->getIntegerForKey("PlayerId"), 3);
    EXPECT_EQ(ui()->ShownTipType(), TIP_NONE);

    // Five seconds of game clock: the spinner drops the link and the connection-lost dialog
    // replaces it.
    advanceMs(5100);
    frame();
    frame();
    EXPECT_EQ(ui()->ShownTipType(), TIP_NET_ERROR);
    EXPECT_FALSE(spinnerUp());
    EXPECT_FALSE(netWork::getInstance()->getConnected());
}

class ServerEventTest : public ServerRoadTest {
protected:
    std::string extraConfig() const override {
        return "event_start = 0\nevent_end = 2000000000\n"
               "event_text = Winter event|2%Go%Later%Play now|1\nevent_scene = 3\n";
    }
};

TEST_F(ServerEventTest, TheRunningEventIsAnnouncedOnceTheDataHasLoaded) {
    startGame();
    ASSERT_TRUE(pumpUntil([this] { return ui()->DataLoadingOver(); }));
    EXPECT_EQ(home()->StrActiveText(), "Winter event|2%Go%Later%Play now|1");
    EXPECT_EQ(home()->EventTarget(), SCENE_PICK);
    EXPECT_FALSE(home()->EventNoticePending()) << "the account data's notice step took it";
    frame();
    EXPECT_EQ(ui()->ShownTipType(), TIP_EVENT);
    // The start is the server's clock at the login, so that end - start is the time left.
    const long long now = static_cast<long long>(std::time(nullptr));
    EXPECT_LE(ui()->StartTime(), now);
    EXPECT_GE(ui()->StartTime(), now - 30);
    EXPECT_EQ(ui()->EndTime(), 2000000000);
}

}  // namespace
}  // namespace home_test
