// Whole runs of the connection and the calendar: the built `lorwick`, headless, driven through
// its standard input against the account server it bundles. Two games on one account (the
// second is kicked off by the first), a return from a long stay in the background, and runs on
// later days through --clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/UiManager.h"
#include "engine/services/UserDefault.h"
#include "tests/e2e/GameSteps.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using lwe2e::GameDriver;
using lwe2e::Json;

namespace {

// Runs until the home scene shows with the account data loaded and no dialog (at most 20 s of
// game time).
Json untilLoggedInWithNoDialog(GameDriver& game) {
    return game.until("wait 0.25", 80, [](const Json& s) {
        return onScene(s, SCENE_MAIN) && s["dataLoaded"].boolean() && s["tip"].integer() == 0;
    });
}

// The "title" cell of a "tip/tipConfig" row, read from the shipped table.
std::string tipTitle(int row) {
    std::ifstream in(fs::path(LW_RES_DIR) / "config/csv/tip/tipConfig.csv");
    const std::string id = std::to_string(row) + ",";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(id, 0) != 0) continue;
        const size_t start = id.size();
        return line.substr(start, line.find(',', start) - start);
    }
    return "";
}

// The dialog on screen is the connection dialog's kicked-off form.
void expectKickedForm(const Json& s, const std::string& line) {
    ASSERT_EQ(s["tip"].integer(), TIP_NET_ERROR) << line;
    EXPECT_EQ(s["dialog"]["title"].str(), tipTitle(kKickedTipRow)) << line;
    double x = 0, y = 0;
    EXPECT_TRUE(GameDriver::dialogButton(s, "ReEnter", x, y)) << line;
    EXPECT_TRUE(GameDriver::dialogButton(s, "Quit", x, y)) << line;
    EXPECT_FALSE(GameDriver::dialogButton(s, "Retry", x, y)) << line;
    EXPECT_FALSE(s["connected"].boolean()) << line;
}

// A player whose account logs in on another device sees the kicked-off form of the dialog;
// ReEnter logs the first device in again (and kicks the second off in turn).
TEST(ConnectionEndToEnd, AGameKickedOffByASecondLoginOffersReEnterWhichLogsItInAgain) {
    lwtest::TempDir dir;
    const fs::path first = dir.path() / "first";
    const fs::path second = dir.path() / "second";
    GameDriver a(first.string(), {"--server-port", "0"});
    ASSERT_TRUE(a.started());
    Json s = untilLoggedInWithNoDialog(a);
    ASSERT_TRUE(s["dataLoaded"].boolean()) << a.lastLine() << "\n" << a.err();
    const std::string server = s["host"]["server"].str();
    ASSERT_FALSE(server.empty()) << a.lastLine();
    const int money = s["money"].integer();

    // The second device holds the same account: its settings are the first one's.
    fs::create_directories(second);
    fs::copy_file(first / lw::UserDefault::kFileName, second / lw::UserDefault::kFileName);
    GameDriver b(second.string(), {"--connect", server});
    ASSERT_TRUE(b.started());
    Json t = untilLoggedInWithNoDialog(b);
    ASSERT_TRUE(t["dataLoaded"].boolean()) << b.lastLine() << "\n" << b.err();
    EXPECT_EQ(t["money"].integer(), money) << "the same account";

    // The first game is told, and says so: the kicked form, which stays on screen.
    s = a.until("wait 0.25", 40, [](const Json& st) { return st["tip"].integer() != 0; });
    expectKickedForm(s, a.lastLine());
    s = a.step("wait 2");
    expectKickedForm(s, a.lastLine());
    EXPECT_FALSE(s["spinner"].boolean());

    // ReEnter: the first game logs in again...
    double x = 0, y = 0;
    ASSERT_TRUE(GameDriver::dialogButton(s, "ReEnter", x, y)) << a.lastLine();
    s = a.step(GameDriver::tap(x, y) + "frames 1");
    EXPECT_EQ(s["tip"].integer(), TIP_NONE) << a.lastLine();
    s = untilLoggedInWithNoDialog(a);
    ASSERT_TRUE(s["dataLoaded"].boolean()) << a.lastLine() << "\n" << a.err();
    EXPECT_TRUE(s["connected"].boolean());
    EXPECT_EQ(s["money"].integer(), money);

    // ...and the second is the one kicked off now.
    t = b.until("wait 0.25", 40, [](const Json& st) { return st["tip"].integer() != 0; });
    expectKickedForm(t, b.lastLine());
    EXPECT_EQ(b.finish(), 0) << b.err();
    EXPECT_EQ(a.finish(), 0) << a.err();
}

// Back after more than 1000 s in the background: the game logs in again and shows no
// connection dialog for the time it was away.
TEST(ConnectionEndToEnd, ComingBackAfterALongStayInTheBackgroundLogsInAgain) {
    lwtest::TempDir dir;
    GameDriver game((dir.path() / "data").string(), {"--server-port", "0"});
    ASSERT_TRUE(game.started());
    Json s = untilLoggedInWithNoDialog(game);
    ASSERT_TRUE(s["dataLoaded"].boolean()) << game.lastLine() << "\n" << game.err();

    s = game.step("background\nwait 1200");
    EXPECT_TRUE(s["background"].boolean()) << game.lastLine();
    EXPECT_FALSE(s["connected"].boolean()) << "the background dropped the link";
    s = game.step("foreground\nframes 3");
    EXPECT_EQ(s["tip"].integer(), TIP_NONE) << game.lastLine();
    EXPECT_FALSE(s["dataLoaded"].boolean()) << "the login runs again";

    // The road runs to its end, and no dialog comes on the way or in the seconds after.
    s = untilLoggedInWithNoDialog(game);
    ASSERT_TRUE(s["dataLoaded"].boolean()) << game.lastLine() << "\n" << game.err();
    s = game.until("wait 0.25", 24, [](const Json& st) { return st["tip"].integer() != 0; });
    EXPECT_EQ(s["tip"].integer(), TIP_NONE) << game.lastLine();
    EXPECT_TRUE(s["connected"].boolean());
    EXPECT_EQ(game.finish(), 0) << game.err();
}

// ---- the calendar through --clock ----

constexpr long long kDaySeconds = 86400;
// 2026-03-02 12:00 UTC: mid-day, far from either day boundary.
constexpr long long kFirstDay = 1772452800;

// One run over `data` at the time of day `clock`: logs in, and when the sign-in popup opens,
// claims it. Returns the coins the claim brought (-1: no popup) and today's slot in `today`.
int runOnDay(const fs::path& data, long long clock, int& today) {
    GameDriver game(data.string(), {"--server-port", "0", "--clock", std::to_string(clock)});
    EXPECT_TRUE(game.started());
    Json s = untilLoggedInWithNoDialog(game);
    EXPECT_TRUE(s["dataLoaded"].boolean()) << game.lastLine() << "\n" << game.err();
    // The popup slides in; Claim is aimed at once its place has settled.
    double x = -1, y = -1;
    s = game.until("wait 0.25", 16, [&](const Json& st) {
        const Json& claim = st["sign"]["claim"];
        if (!claim.has("x")) return false;
        const bool settled = claim["x"].num() == x && claim["y"].num() == y;
        x = claim["x"].num();
        y = claim["y"].num();
        return settled;
    });
    today = -1;
    int gained = -1;
    if (s["sign"].has("today")) {
        today = s["sign"]["today"].integer();
        const int before = s["money"].integer();
        s = game.step(GameDriver::tap(x, y) + "frames 1");
        s = game.until("wait 0.25", 40, [before](const Json& st) {
            return st["money"].integer() != before && !st["spinner"].boolean();
        });
        EXPECT_EQ(s["tip"].integer(), TIP_NONE) << game.lastLine();
        gained = s["money"].integer() - before;
        // The popup animates the coins and closes itself.
        s = game.until("wait 0.25", 40, [](const Json& st) { return st["sign"].isNull(); });
        EXPECT_TRUE(s["sign"].isNull()) << game.lastLine();
    }
    EXPECT_EQ(game.finish(), 0) << game.err();
    return gained;
}

TEST(CalendarEndToEnd, LaterClocksAreLaterSignInDaysForTheGameAndItsServer) {
    lwtest::TempDir dir;
    const fs::path data = dir.path() / "data";
    int today = -1;

    // The installation's first account data never opens the calendar.
    EXPECT_EQ(runOnDay(data, kFirstDay, today), -1);
    // Later that day it does, on its first slot.
    EXPECT_EQ(runOnDay(data, kFirstDay + 600, today), 15);
    EXPECT_EQ(today, 0);
    // Signed today: no popup again the same day.
    EXPECT_EQ(runOnDay(data, kFirstDay + 1200, today), -1);
    // The next day is day 2 of the streak.
    EXPECT_EQ(runOnDay(data, kFirstDay + kDaySeconds, today), 25);
    EXPECT_EQ(today, 1);
    // A day missed: the streak starts again at day 1.
    EXPECT_EQ(runOnDay(data, kFirstDay + 3 * kDaySeconds, today), 15);
    EXPECT_EQ(today, 0);
}

}  // namespace
