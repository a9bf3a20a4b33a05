// The desktop app side as the game reaches it: through the engine's static-method bridge.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/services/StaticBridge.h"
#include "host/AppBridge.h"
#include "tests/support/TempDir.h"

namespace {

// Class name in JNI's slash form. It is part of the lookup key, so it must match the name
// registerAppSide uses.
const std::string kClass = "com/tessarn/gridlark/client/AndroidGameHandler";

class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        lwhost::AppSideConfig c;
        c.dataDir = dir.path().string();
        c.versionCode = 7;
        c.purchase = lwhost::PurchaseOutcome::Fail;
        c.log = [](const std::string&) {};
        app = std::make_unique<lwhost::DesktopAppSide>(c);
        // The bridge is shared by the whole process and reaches this object by reference, so the
        // object must live until it is unregistered. TearDown does that before the fixture's
        // members are destroyed, and keeps the methods from leaking into the next test.
        lwhost::registerAppSide(*app);
    }
    void TearDown() override { lwhost::unregisterAppSide(); }
    lw::StaticBridge& bridge() { return *lw::StaticBridge::getInstance(); }

    lwtest::TempDir dir;
    std::unique_ptr<lwhost::DesktopAppSide> app;
};

TEST_F(BridgeTest, EveryMethodIsThereUnderItsSignature) {
    // Walks the host's own method table, so an entry added there is checked without a change here.
    for (const auto& m : lwhost::kAppMethods)
        EXPECT_TRUE(bridge().hasMethod(kClass, std::string(m.name), std::string(m.signature)))
            << m.name;
    // The signature is part of the key: a wrong one finds nothing.
    EXPECT_FALSE(bridge().hasMethod(kClass, "GetBuyStatus", "()Ljava/lang/String;"));
    // A lookup that finds nothing answers 0; the right signature would give the 7 set in SetUp.
    EXPECT_EQ(bridge().callInt(kClass, "GetAppVersionCode", "(I)I"), 0);
}

TEST_F(BridgeTest, CallsReachTheAppSide) {
    bridge().callVoid(kClass, "googleAnalyticsEvent",
                      "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
                      {std::string("Pause"), std::string("click"), std::string("Home")});
    // The app side is still alive while the file is read, so the event must already have been
    // written out.
    std::ifstream in(dir.path() / "analytics.jsonl");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, R"({"category":"Pause","action":"click","label":"Home"})");

    EXPECT_EQ(bridge().callInt(kClass, "GetAppVersionCode", "()I"), 7);
    EXPECT_EQ(bridge().callString(kClass, "GetIp", "()Ljava/lang/String;"), "127.0.0.1");
    EXPECT_EQ(bridge().callString(kClass, "GetUserId", "()Ljava/lang/String;"), "");
    EXPECT_EQ(bridge().callInt(kClass, "GetRewardAbStatus", "()I"), 1);

    bridge().callVoid(kClass, "GooglePlayPay", "(Ljava/lang/String;)V", {std::string("pack_3")});
    EXPECT_EQ(bridge().callInt(kClass, "GetBuyStatus", "()I"), 1);
    // A single step of one second completes the purchase just as sixty frames would.
    app->advance(1.0);
    EXPECT_EQ(bridge().callInt(kClass, "GetBuyStatus", "()I"), 2);  // --purchase fail
    bridge().callVoid(kClass, "SetBuyStatus", "(I)V", {0});
    EXPECT_EQ(bridge().callInt(kClass, "GetBuyStatus", "()I"), 0);

    bridge().callVoid(kClass, "ShowRewardAd", "()V");
    // A video takes 2 s, so the first step leaves it unfinished and the second completes it.
    app->advance(1.0);
    EXPECT_EQ(bridge().callInt(kClass, "getIsRewardFinish", "()I"), 0);
    app->advance(1.0);
    EXPECT_EQ(bridge().callInt(kClass, "getIsRewardFinish", "()I"), 1);

    bridge().callVoid(kClass, "SetBannerIsVisble", "(I)V", {1});
    bridge().callVoid(kClass, "AdmobBanner", "(Ljava/lang/String;)V", {std::string("ban")});
    bridge().callVoid(kClass, "SetAbOrder", "(I)V", {3});
    EXPECT_TRUE(app->adState().bannerVisible);
    EXPECT_EQ(app->adState().bannerId, "ban");
    EXPECT_EQ(app->adState().abOrder, 3);

    auto pic = dir.path() / "Congratulations.jpg";
    std::ofstream(pic) << "picture";
    // The arguments follow the signature's order: the string for the path, then the int.
    bridge().callVoid(kClass, "AndroidShare", "(Ljava/lang/String;I)V", {pic.string(), 2});
    EXPECT_EQ(std::filesystem::path(app->adState().lastShare).parent_path(), dir.path() / "shares");
}

TEST_F(BridgeTest, UnregisteredMethodsReadAsNothing) {
    // TearDown unregisters once more after this, so a repeated call has to be harmless.
    lwhost::unregisterAppSide();
    EXPECT_EQ(bridge().callInt(kClass, "GetRewardAbStatus", "()I"), 0);
    EXPECT_EQ(bridge().callString(kClass, "GetIp", "()Ljava/lang/String;"), "");
}

}  // namespace
