// Whole runs of the game: the built `lorwick`, headless, driven step by step through its
// standard input against a real account server (the bundled one, or one started here), or
// against a closed port.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/UiManager.h"
#include "tests/e2e/GameSteps.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using lwe2e::GameDriver;
using lwe2e::Json;

namespace {

// A loopback port that nothing listens on: bound to a free port, then closed.
int closedLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// The "english" text of a "tip/tipConfig" row, read from the shipped table.
std::string tipText(int row) {
    std::ifstream in(fs::path(LW_RES_DIR) / "config/csv/tip/tipConfig.csv");
    std::string line;
    const std::string id = std::to_string(row) + ",";
    while (std::getline(in, line)) {
        if (line.rfind(id, 0) != 0) continue;
        std::vector<std::string> cells;
        size_t start = 0;
        for (;;) {
            size_t comma = line.find(',', start);
            cells.push_back(line.substr(start, comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return cells.size() > 2 ? cells[2] : "";
    }
    return "";
}

// The very first play opens the how-to-play pages over the wheel; any key shuts them.
Json closeFirstPlayPages(GameDriver& game) {
    return game.step("back\nwait 0.25");
}

TEST(EndToEnd, FirstStartLoadsLogsInClearsLevelOneAndGoesOn) {
    lwtest::TempDir dir;
    const std::string data = (dir.path() / "data").string();
    {
        GameDriver game(data, {"--server-port", "0"});
        ASSERT_TRUE(game.started());

        // Loading: frame by frame until the home scene shows. The bar only grows and is full
        // before the switch, which comes no sooner than 2 s after the start.
        Json s = game.state();
        ASSERT_TRUE(onScene(s, SCENE_LOADING)) << game.lastLine();
        double percent = 0;
        double fullAt = -1;  // game time at which the bar first showed 100 %
        int loadingFrames = 0;
        while (s.valid() && onScene(s, SCENE_LOADING) && loadingFrames < 1200) {
            double p = s["loading"]["percent"].num();
            ASSERT_GE(p, percent) << game.lastLine();
            percent = p;
            if (p >= 100.0 && fullAt < 0) fullAt = s["elapsed"].num();
            s = game.step("frames 1");
            ++loadingFrames;
        }
        ASSERT_TRUE(onScene(s, SCENE_MAIN)) << game.lastLine();
        EXPECT_DOUBLE_EQ(percent, 100.0);
        ASSERT_GE(fullAt, 0.0);
        EXPECT_GE(s["elapsed"].num(), 2.0);
        // Not held up beyond that: the switch follows within a few frames of both the
        // full bar and the 2 s.
        EXPECT_LE(s["elapsed"].num(), std::max(2.0, fullAt) + 4.0 / 60) << game.lastLine();

        // The home scene logs in against the bundled server: spinner up, then the data.
        EXPECT_TRUE(s["spinner"].boolean()) << game.lastLine();
        s = untilLoggedIn(game);
        ASSERT_TRUE(s["dataLoaded"].boolean()) << game.lastLine() << "\n" << game.err();
        EXPECT_TRUE(s["connected"].boolean());
        EXPECT_FALSE(s["spinner"].boolean());
        EXPECT_EQ(s["tip"].integer(), TIP_NONE);
        EXPECT_EQ(s["level"].integer(), 0);
        EXPECT_EQ(s["money"].integer(), 0);

        // Play opens level 1.
        s = tapPlay(game, s);
        ASSERT_TRUE(onScene(s, SCENE_GAME)) << game.lastLine();
        s = closeFirstPlayPages(game);
        EXPECT_EQ(s["playing"].integer(), 1);
        std::vector<std::string> words = s["words_left"].strings();
        ASSERT_FALSE(words.empty()) << game.lastLine();
        ASSERT_FALSE(s["wheel"].items().empty());
        // The wheel at rest: the letters stay where they are from one look to the next.
        std::string wheelBefore;
        s = game.until("wait 0.25", 20, [&](const Json& st) {
            std::string now;
            for (const Json& l : st["wheel"].items())
                now += l["letter"].str() + std::to_string(l["x"].num()) + "," +
                       std::to_string(l["y"].num()) + ";";
            bool still = now == wheelBefore;
            wheelBefore = now;
            return still;
        });
        ASSERT_EQ(s["words_left"].strings(), words) << game.lastLine();

        // A swipe that spells no word of the level (one letter) changes nothing on the board.
        const Json wheel = s["wheel"];
        std::string oneLetter = "swipe " + std::to_string(wheel[0]["x"].num()) + " " +
                                std::to_string(wheel[0]["y"].num()) + " " +
                                std::to_string(wheel[0]["x"].num()) + " " +
                                std::to_string(wheel[0]["y"].num()) + "\nwait 0.5";
        s = game.step(oneLetter);
        ASSERT_TRUE(onScene(s, SCENE_GAME)) << game.lastLine() << game.err();
        EXPECT_EQ(s["words_left"].strings(), words);

        // Each board word swiped on the wheel leaves the list.
        std::vector<std::string> left = words;
        for (const std::string& word : words) {
            std::string swipe = GameDriver::swipeFor(word, s["wheel"]);
            ASSERT_FALSE(swipe.empty()) << word << " on " << game.lastLine();
            s = game.step(swipe + "wait 0.5");
            left.erase(std::find(left.begin(), left.end(), word));
            EXPECT_EQ(s["words_left"].strings(), left) << "after " << word;
        }
        ASSERT_TRUE(s["words_left"].strings().empty());

        // The victory goes to the server: a first completion from level 0 steps the level by
        // 2, and the level's coins and score arrive with the reply.
        s = game.until("wait 0.25", 40, [](const Json& st) {
            return st["level"].integer() > 0 && !st["spinner"].boolean();
        });
        EXPECT_EQ(s["level"].integer(), 2) << game.lastLine();
        EXPECT_GT(s["money"].integer(), 0);
        EXPECT_GT(s["score"].integer(), 0);
        EXPECT_TRUE(s["connected"].boolean());
        EXPECT_EQ(s["tip"].integer(), TIP_NONE);

        // The level-complete popup comes up; once its panel has settled, Next opens level 2.
        double nextX = -1, nextY = -1;
        s = game.until("wait 0.25", 40, [&](const Json& st) {
            const Json& next = st["stage_clear"]["next"];
            if (!next.has("x")) return false;
            bool settled = next["x"].num() == nextX && next["y"].num() == nextY;
            nextX = next["x"].num();
            nextY = next["y"].num();
            return settled;
        });
        ASSERT_TRUE(s["stage_clear"]["next"].has("x")) << game.lastLine();
        s = game.step(GameDriver::tap(nextX, nextY) + "wait 1");
        ASSERT_TRUE(onScene(s, SCENE_GAME)) << game.lastLine();
        EXPECT_EQ(s["playing"].integer(), 2) << game.lastLine();
        EXPECT_TRUE(s["stage_clear"].isNull());
        EXPECT_FALSE(s["words_left"].strings().empty());
        EXPECT_EQ(game.finish(), 0) << game.err();
    }

    // A second start with the same data folder logs into the same account: the progress was
    // kept by the bundled server.
    GameDriver again(data, {"--server-port", "0"});
    Json s = untilLoggedIn(again);
    ASSERT_TRUE(s["dataLoaded"].boolean()) << again.lastLine() << "\n" << again.err();
    EXPECT_EQ(s["level"].integer(), 2);
    EXPECT_GT(s["money"].integer(), 0);
    EXPECT_EQ(again.finish(), 0);
}

// The file's lines, each parsed as JSON.
std::vector<Json> jsonLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<Json> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
    return lines;
}

// The home scene's feedback and rate buttons: the feedback box shows the host address,
// recorded headless and reported on the state line; the rate address is recorded, not opened.
TEST(EndToEnd, HomeFeedbackBoxAndRateLinkAreRecorded) {
    lwtest::TempDir dir;
    const fs::path data = dir.path() / "data";
    GameDriver game(data.string(), {"--server-port", "0"});
    ASSERT_TRUE(game.started());
    Json s = untilLoggedIn(game);
    ASSERT_TRUE(s["dataLoaded"].boolean()) << game.lastLine() << "\n" << game.err();
    EXPECT_TRUE(s["message_box"].isNull()) << game.lastLine();
    EXPECT_FALSE(fs::exists(data / "urls.jsonl"));
    const double w = s["visible"]["w"].num(), h = s["visible"]["h"].num();
    const double ox = s["origin"]["x"].num(), oy = s["origin"]["y"].num();

    s = game.step(GameDriver::tap(ox + 0.76 * w, oy + 0.05 * h) + "frames 1");
    ASSERT_TRUE(s["message_box"].has("message")) << game.lastLine();
    EXPECT_EQ(s["message_box"]["message"].str(), "127.0.0.1");
    EXPECT_EQ(s["message_box"]["title"].str(), "");
    std::vector<Json> boxes = jsonLines(data / "messages.jsonl");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]["message"].str(), "127.0.0.1");

    s = game.step(GameDriver::tap(ox + 0.91 * w, oy + 0.05 * h) + "frames 1");
    ASSERT_TRUE(onScene(s, SCENE_MAIN)) << game.lastLine();
    std::vector<Json> urls = jsonLines(data / "urls.jsonl");
    ASSERT_EQ(urls.size(), 1u);
    const std::string rate = urls[0]["url"].str();
    EXPECT_FALSE(rate.empty());
    EXPECT_EQ(game.finish(), 0);
    EXPECT_NE(game.err().find("recorded: " + rate), std::string::npos) << game.err();
}

// The width of a frame of a shipped picture sheet ("frame X Y W H NAME" lines); 0 if none.
double sheetFrameWidth(const std::string& sheet, const std::string& name) {
    std::ifstream in(fs::path(LW_RES_DIR) / "sheets" / sheet);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind, frame;
        double x = 0, y = 0, w = 0, h = 0;
        if (words >> kind >> x >> y >> w >> h >> frame && kind == "frame" && frame == name)
            return w;
    }
    return 0;
}

// The wheel letters and their places, as one text.
std::string wheelText(const Json& s) {
    std::string text;
    for (const Json& l : s["wheel"].items())
        text += l["letter"].str() + "@" + std::to_string(l["x"].num()) + "," +
                std::to_string(l["y"].num()) + " ";
    return text;
}

// With the same --seed two fresh runs deal level 1's wheel letters in the same places, and
// so does each press of the shuffle button after that.
TEST(EndToEnd, TheSameSeedDealsTheSameWheels) {
    const double shuffleWidth = sheetFrameWidth("GamePlay.sheet", "GamePlay/shua_xin_normal.png");
    ASSERT_GT(shuffleWidth, 0);
    auto wheelsOfLevelOne = [shuffleWidth](const fs::path& data) {
        GameDriver game(data.string(), {"--server-port", "0", "--seed", "1234"});
        Json s = untilLoggedIn(game);
        EXPECT_TRUE(s["dataLoaded"].boolean()) << game.lastLine() << "\n" << game.err();
        EXPECT_EQ(s["host"]["seed"].integer(), 1234);
        s = tapPlay(game, s);
        s = closeFirstPlayPages(game);
        EXPECT_EQ(s["playing"].integer(), 1) << game.lastLine();
        std::vector<std::string> wheels = {wheelText(s)};
        // The shuffle button: 0.7 of its width in from the left, 43 % up.
        const double x = s["origin"]["x"].num() + 0.7 * shuffleWidth;
        const double y = s["origin"]["y"].num() + 0.43 * s["visible"]["h"].num();
        for (int i = 0; i < 5; ++i) {
            s = game.step(GameDriver::tap(x, y) + "wait 0.5");
            wheels.push_back(wheelText(s));
            EXPECT_NE(wheels.back(), wheels[wheels.size() - 2]) << "shuffle " << i;
        }
        EXPECT_EQ(game.finish(), 0);
        return wheels;
    };
    lwtest::TempDir dir;
    const std::vector<std::string> first = wheelsOfLevelOne(dir.path() / "first");
    ASSERT_FALSE(first.front().empty());
    EXPECT_EQ(wheelsOfLevelOne(dir.path() / "second"), first);
}

TEST(EndToEnd, WithoutAServerTheSpinnerTimesOutIntoTheConnectionDialog) {
    lwtest::TempDir dir;
    const int port = closedLoopbackPort();
    ASSERT_GT(port, 0);
    GameDriver game((dir.path() / "data").string(),
                    {"--no-server", "--connect", "127.0.0.1:" + std::to_string(port)});
    ASSERT_TRUE(game.started());

    // The spinner goes up with the home scene, as the connection starts.
    Json s = game.until("frames 1", 600, [](const Json& st) { return onScene(st, SCENE_MAIN); });
    ASSERT_TRUE(onScene(s, SCENE_MAIN)) << game.lastLine();
    ASSERT_TRUE(s["spinner"].boolean()) << game.lastLine();
    EXPECT_FALSE(s["connected"].boolean());
    const double spinnerUp = s["elapsed"].num();

    // Nothing before 5 s; then the connection-lost dialog replaces the spinner.
    s = game.step("wait 4.9");
    EXPECT_EQ(s["tip"].integer(), TIP_NONE) << game.lastLine();
    EXPECT_TRUE(s["spinner"].boolean());
    s = game.until("frames 1", 60, [](const Json& st) { return st["tip"].integer() != 0; });
    ASSERT_EQ(s["tip"].integer(), TIP_NET_ERROR) << game.lastLine();
    EXPECT_GT(s["elapsed"].num() - spinnerUp, 5.0);
    EXPECT_FALSE(s["spinner"].boolean());
    EXPECT_FALSE(s["connected"].boolean());
    EXPECT_FALSE(s["dataLoaded"].boolean());
    double retryX = 0, retryY = 0, quitX = 0, quitY = 0;
    ASSERT_TRUE(GameDriver::dialogButton(s, "Retry", retryX, retryY)) << game.lastLine();
    ASSERT_TRUE(GameDriver::dialogButton(s, "Quit", quitX, quitY)) << game.lastLine();
    EXPECT_EQ(s["dialog"]["buttons"].size(), 2u);

    // Retry closes the dialog and tries again, under a new spinner, which times out again.
    s = game.step(GameDriver::tap(retryX, retryY) + "frames 1");
    EXPECT_EQ(s["tip"].integer(), TIP_NONE) << game.lastLine();
    EXPECT_TRUE(s["spinner"].boolean()) << game.lastLine();
    s = game.until("wait 0.25", 40, [](const Json& st) { return st["tip"].integer() != 0; });
    ASSERT_EQ(s["tip"].integer(), TIP_NET_ERROR) << game.lastLine();

    // Quit ends the game, and with it the host: the steps after it do not run, so the state
    // asked for last is never printed.
    ASSERT_TRUE(GameDriver::dialogButton(s, "Quit", quitX, quitY));
    game.send(GameDriver::tap(quitX, quitY) + "frames 2\nstate\n");
    EXPECT_EQ(game.finish(), 0) << game.err();
    EXPECT_EQ(game.out(), "");
}

// A server started by the test, with an event running so that the home scene announces it
// and the announcement's Go button opens the level select.
class LevelSelect : public ::testing::Test {
protected:
    void SetUp() override {
        fs::path config = dir.path() / "server.conf";
        std::ofstream(config) << "event_start = 0\n"
                                 "event_end = 2000000000\n"
                                 "event_text = Winter event|2%Go%Later%Play the winter levels!|1\n"
                                 "event_scene = 3\n";
        std::string why;
        ASSERT_TRUE(server.start({"--port", "0", "--db", (dir.path() / "server.db").string(),
                                  "--config", config.string()},
                                 why))
            << why;
        address = server.address();
    }

    lwtest::TempDir dir;
    lwtest::ServerProcess server;
    std::string address;
};

TEST_F(LevelSelect, OpensOnThePlayersPageAndRefusesDragsPastEitherEnd) {
    GameDriver game((dir.path() / "data").string(), {"--connect", address});
    ASSERT_TRUE(game.started());
    Json s = untilLoggedIn(game);
    ASSERT_TRUE(s["dataLoaded"].boolean()) << game.lastLine() << "\n" << game.err();

    // The event notice follows the account data; its Go opens the level select.
    s = game.until("wait 0.25", 20, [](const Json& st) { return st["tip"].integer() != 0; });
    ASSERT_EQ(s["tip"].integer(), TIP_EVENT) << game.lastLine();
    double goX = 0, goY = 0;
    ASSERT_TRUE(GameDriver::dialogButton(s, "Go", goX, goY)) << game.lastLine();
    s = game.step(GameDriver::tap(goX, goY) + "wait 0.5");
    ASSERT_TRUE(onScene(s, SCENE_PICK)) << game.lastLine();

    // A new player (level 0, read as 1) is on page 0, the bottom end of the map.
    const Json& pick = s["pick"];
    const int pages = pick["pages"].integer();
    ASSERT_GT(pages, 1) << game.lastLine();
    EXPECT_EQ(pick["player_page"].integer(), 0);
    EXPECT_EQ(pick["page"].integer(), 0);
    const double bottom = pick["max_offset"].num();
    const double top = pick["min_offset"].num();
    EXPECT_DOUBLE_EQ(pick["offset"].num(), bottom);
    EXPECT_LT(top, bottom);

    // Pushing the map up past page 0 (the finger moving up) is refused without a word. The
    // drags run along the left margin, clear of the level buttons, and below the event
    // button and countdown at the top left.
    const double x = 40;
    s = game.step(GameDriver::drag(x, 300, 1100, 8) + "wait 0.5");
    EXPECT_DOUBLE_EQ(s["pick"]["offset"].num(), bottom) << game.lastLine();
    EXPECT_EQ(s["toast"].str(), "");
    EXPECT_TRUE(onScene(s, SCENE_PICK));

    // Pulling it down, page by page, brings up the higher pages up to the last one...
    for (int i = 0; i < 2 * pages + 2 && s["pick"]["offset"].num() > top; ++i) {
        const double before = s["pick"]["offset"].num();
        s = game.step(GameDriver::drag(x, 1000, 60, 12) + "wait 1");
        ASSERT_LT(s["pick"]["offset"].num(), before) << game.lastLine();
        // No toast on the way; the drag that meets the end may have raised it.
        if (s["pick"]["offset"].num() > top) {
            ASSERT_EQ(s["toast"].str(), "") << game.lastLine();
        }
    }
    ASSERT_DOUBLE_EQ(s["pick"]["offset"].num(), top) << game.lastLine();
    EXPECT_EQ(s["pick"]["page"].integer(), pages - 1);
    s = game.until("wait 0.5", 20, [](const Json& st) { return st["toast"].str().empty(); });
    ASSERT_EQ(s["toast"].str(), "") << game.lastLine();

    // ...past which a drag is refused with the edge toast.
    s = game.step(GameDriver::drag(x, 1000, 60, 12));
    EXPECT_DOUBLE_EQ(s["pick"]["offset"].num(), top) << game.lastLine();
    EXPECT_EQ(s["toast"].str(), tipText(1)) << game.lastLine();
    EXPECT_FALSE(tipText(1).empty());
    EXPECT_TRUE(onScene(s, SCENE_PICK));
    EXPECT_EQ(game.finish(), 0) << game.err();
}

}  // namespace
