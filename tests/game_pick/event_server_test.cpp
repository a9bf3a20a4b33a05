// The event countdown of the level select against a real lorwick-server: the built binary runs
// as a child process on a free loopback port with an event that started an hour ago and ends
// in two hours; the game logs in through its home scene, connection and network thread, then
// opens the level select.

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>

#include "MainScene.h"
#include "engine/render/Label.h"
#include "engine/services/StaticBridge.h"
#include "net/netWork.h"
#include "platform/JavaBridge.h"
#include "tests/game_pick/pick_env.h"
#include "tests/support/ServerProcess.h"

namespace pick_test {
namespace {

/// Seconds shown by a countdown text "H: M: S", or -1 when it is not one.
long long shownSeconds(const std::string& text) {
    long long h = 0, m = 0, s = 0;
    if (std::sscanf(text.c_str(), "%lld: %lld: %lld", &h, &m, &s) != 3) return -1;
    return h * 3600 + m * 60 + s;
}

class EventServerTest : public PickTest {
protected:
    void SetUp() override {
        PickTest::SetUp();
        if (HasFatalFailure()) return;
        const long long now = static_cast<long long>(std::time(nullptr));
        eventEnd_ = now + 2 * 3600;
        const std::string config = "event_start = " + std::to_string(now - 3600) +
                                   "\nevent_end = " + std::to_string(eventEnd_) +
                                   "\nevent_text = Winter event|2%Go%Later%Play now|1\n"
                                   "event_scene = 3\n";
        ASSERT_TRUE(startServer(server_, config));
        // The app is as new as the event.
        lw::StaticBridge::getInstance()->registerMethod(
            kJavaHandlerClass, "GetAppVersionCode", "()I",
            [](const std::vector<lw::StaticBridge::Arg>&) { return lw::StaticBridge::Result{1}; });
    }

    void TearDown() override {
        netWork::getInstance()->disconnect();
        PickTest::TearDown();
        server_.stop();
    }

    lwtest::ServerProcess server_;
    long long eventEnd_ = 0;
};

TEST_F(EventServerTest, TheCountdownShowsTheTimeLeftOfAnEventThatStartedAnHourAgo) {
    connectAtHome();
    frame();
    ASSERT_TRUE(pumpUntil([this] { return ui()->DataLoadingOver(); }));
    const long long loggedInBy = static_cast<long long>(std::time(nullptr));
    ASSERT_EQ(dynamic_cast<MainScene*>(ui()->MainSceneScene()->getChildByTag(TAG_MAIN_LAYER))
                  ->StrActiveText(),
              "Winter event|2%Go%Later%Play now|1");

    openPick();
    ASSERT_TRUE(pick()->TimeLabel()->isVisible());
    const long long shown = shownSeconds(pick()->TimeLabel()->getString());
    // Two hours are left (less the moments the login took), not the window's three.
    EXPECT_LE(shown, eventEnd_ - loggedInBy + 1) << pick()->TimeLabel()->getString();
    EXPECT_GE(shown, 2 * 3600 - 30) << pick()->TimeLabel()->getString();

    // And it counts down on the game clock.
    advance(60'000);
    EXPECT_EQ(shownSeconds(pick()->TimeLabel()->getString()), shown - 60);
}

}  // namespace
}  // namespace pick_test
