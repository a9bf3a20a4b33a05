// The built host, run headless as a child process in a temporary data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/render/Image.h"
#include "host/DemoApp.h"
#include "host/ServerLauncher.h"
#include "tests/support/Child.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct Rgb {
    int r, g, b;
};

Rgb pixelAt(const lw::Image& img, int x, int y) {
    const uint8_t* p = img.pixel(x, y);
    return {p[0], p[1], p[2]};
}

void expectColour(const lw::Image& img, int x, int y, const lw::Color3B& c, const char* what) {
    Rgb p = pixelAt(img, x, y);
    EXPECT_NEAR(p.r, c.r, 2) << what << " at " << x << "," << y;
    EXPECT_NEAR(p.g, c.g, 2) << what << " at " << x << "," << y;
    EXPECT_NEAR(p.b, c.b, 2) << what << " at " << x << "," << y;
}

class HeadlessHost : public ::testing::Test {
protected:
    fs::path script(const std::string& text) {
        fs::path p = dir.path() / "run.script";
        std::ofstream(p) << text;
        return p;
    }
    std::vector<std::string> args(std::vector<std::string> extra) {
        std::vector<std::string> a = {"--headless", "--no-server", "--demo", "--data",
                                      (dir.path() / "data").string()};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    int run(const std::string& scriptText, std::vector<std::string> extra = {}) {
        extra.push_back("--script");
        extra.push_back(script(scriptText).string());
        lwtest::Child child(LW_HOST_EXE, args(extra));
        EXPECT_TRUE(child.started());
        int status = child.finish();
        out = child.out();
        err = child.err();
        return status;
    }
    lw::Image load(const std::string& name) {
        lw::Image img;
        std::string why;
        EXPECT_TRUE(lw::loadImageFile((dir.path() / name).string(), img, &why)) << why;
        return img;
    }
    std::string path(const std::string& name) { return (dir.path() / name).string(); }

    lwtest::TempDir dir;
    std::string out, err;
};

TEST_F(HeadlessHost, TapChangesTheButtonInTheSnapshot) {
    int status =
        run("frames 2\n"
            "snapshot " +
            path("before.png") +
            "\n"
            "down 435 600\n"
            "frames 1\n"
            "snapshot " +
            path("pressed.png") +
            "\n"
            "up 440 605\n"
            "wait 0.1\n"
            "snapshot " +
            path("after.png") +
            "\n"
            "state\n");
    ASSERT_EQ(status, 0) << err;
    lw::Image before = load("before.png");
    lw::Image after = load("after.png");
    ASSERT_EQ(before.width, 870);
    ASSERT_EQ(before.height, 1430);
    // Design (435, 600) is pixel (435, 1430 - 600) with y down.
    expectColour(before, 435, 830, lwhost::kDemoButtonIdle, "idle button");
    expectColour(load("pressed.png"), 435, 830, lwhost::kDemoButtonPressed, "pressed button");
    expectColour(after, 435, 830, lwhost::kDemoButtonTapped, "tapped button");
    // Just outside the button's right edge (centre + 200) the background shows.
    expectColour(after, 640, 830, lwhost::kDemoBackground, "background");
    expectColour(after, 10, 10, lwhost::kDemoBackground, "background corner");
    EXPECT_NE(out.find("\"demo\":{\"taps\":1,"), std::string::npos) << out;
    // The tap went through the engine's bridge to the app side of the host.
    std::ifstream analytics(dir.path() / "data" / "analytics.jsonl");
    std::string line;
    ASSERT_TRUE(std::getline(analytics, line));
    EXPECT_EQ(line, R"({"category":"Demo","action":"tap","label":"1"})");
    EXPECT_NE(out.find("\"versionCode\":" + std::to_string(LW_VERSION_CODE) + ","),
              std::string::npos)
        << out;
}

TEST_F(HeadlessHost, SwipeOnlyCountsWhenItEndsOnTheButton) {
    int status =
        run("swipe 435 600 800 1300\n"
            "swipe 300 580 560 620\n"
            "state\n");
    ASSERT_EQ(status, 0) << err;
    EXPECT_NE(out.find("\"demo\":{\"taps\":1,"), std::string::npos) << out;
}

TEST_F(HeadlessHost, NoBorderFitOfASquareFrame) {
    // 600 x 600: scale max(600/870, 600/1430) = 600/870, so the visible area is 870 x 870 with
    // its origin at y (1430 - 870) / 2 = 280.
    int status =
        run("down 435 600\nup 435 600\nframes 1\nsnapshot " + path("square.png") + "\nstate\n",
            {"--size", "600x600"});
    ASSERT_EQ(status, 0) << err;
    EXPECT_NE(out.find("\"visible\":{\"w\":870,\"h\":870}"), std::string::npos) << out;
    EXPECT_NE(out.find("\"origin\":{\"x\":0,\"y\":280}"), std::string::npos) << out;
    lw::Image img = load("square.png");
    ASSERT_EQ(img.width, 600);
    ASSERT_EQ(img.height, 600);
    // Design y 600 is (600 - 280) * 600/870 = 220.7 pixels up from the bottom.
    expectColour(img, 300, 600 - 221, lwhost::kDemoButtonTapped, "tapped button");
    // The button's left edge (design x 235) is at pixel 162: left of it is background.
    expectColour(img, 150, 600 - 221, lwhost::kDemoBackground, "background");
}

TEST_F(HeadlessHost, TimeAdvancesWithTheFramesOnly) {
    int status = run("wait 1\nstate\nbackground\nwait 2\nstate\nforeground\nframes 3\nstate\n",
                     {"--clock", "1000"});
    ASSERT_EQ(status, 0) << err;
    std::vector<std::string> lines;
    std::stringstream ss(out);
    for (std::string l; std::getline(ss, l);)
        if (!l.empty() && l[0] == '{') lines.push_back(l);
    ASSERT_EQ(lines.size(), 3u) << out;
    EXPECT_NE(lines[0].find("\"frame\":60,"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"time\":1001,"), std::string::npos) << lines[0];
    // In the background the engine runs no frames but the time of day goes on.
    EXPECT_NE(lines[1].find("\"frame\":60,"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("\"time\":1003,"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("\"background\":true"), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("\"animationStopped\":true"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("\"frame\":63,"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("\"background\":false"), std::string::npos) << lines[2];
}

TEST_F(HeadlessHost, TimeOfDayStaysExactOverManyFrames) {
    // The default start, 2026-01-01 00:00 UTC, plus 181 frames of 1/60 s.
    ASSERT_EQ(run("frames 181\nstate\nwait 600\nstate\n"), 0) << err;
    EXPECT_NE(out.find("\"time\":1767225603.016667,"), std::string::npos) << out;
    EXPECT_NE(out.find("\"time\":1767226203.016667,"), std::string::npos) << out;
}

TEST_F(HeadlessHost, BackKeyReachesTheScene) {
    int status = run("back\nback\nstate\nquit\nback\nstate\n");
    ASSERT_EQ(status, 0) << err;
    EXPECT_NE(out.find("\"backs\":2}"), std::string::npos) << out;
    // Nothing after quit runs: only one state line.
    EXPECT_EQ(out.find("\"backs\":3}"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

TEST_F(HeadlessHost, BadLineExitsTwoBeforeRunningAnything) {
    int status = run("snapshot " + path("never.png") + "\nframes 1\njump 3\nstate\n");
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("script line 3: unknown step 'jump'"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(path("never.png")));
    EXPECT_EQ(out, "");
}

TEST_F(HeadlessHost, UnwritableSnapshotFails) {
    int status = run("snapshot " + path("no/such/folder/x.png") + "\n");
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("script line 1"), std::string::npos) << err;
}

TEST_F(HeadlessHost, StandardInputRunsEachStepAsItArrives) {
    lwtest::Child child(LW_HOST_EXE, args({"--script", "-"}));
    ASSERT_TRUE(child.started());
    child.write("frames 5\nstate\n");
    std::string line;
    // The state line comes back while the input is still open.
    ASSERT_TRUE(child.readLine(line)) << child.err();
    EXPECT_NE(line.find("\"frame\":5,"), std::string::npos) << line;
    child.write("down 435 600\nup 435 600\nstate\n");
    ASSERT_TRUE(child.readLine(line)) << child.err();
    EXPECT_NE(line.find("\"taps\":1"), std::string::npos) << line;
    child.write("# a comment\n\nswipe 1 2 3 4 5\nstate\n");
    EXPECT_EQ(child.finish(), 2);
    EXPECT_NE(child.err().find("script line 8: 'swipe' needs an even number"), std::string::npos)
        << child.err();
}

TEST_F(HeadlessHost, ConnectNamesTheServerAndStartsNone) {
    lwtest::Child child(LW_HOST_EXE, {"--headless", "--demo", "--connect", "127.0.0.1:5", "--data",
                                      (dir.path() / "data").string(), "--script", "-"});
    child.write("state\n");
    ASSERT_EQ(child.finish(), 0) << child.err();
    EXPECT_NE(child.out().find("\"server\":\"127.0.0.1:5\""), std::string::npos) << child.out();
    EXPECT_FALSE(fs::exists(dir.path() / "data" / "server.db"));
}

// The window path on SDL's dummy video and audio drivers: the default window is half the
// design size, and the script runs through the same frames.
TEST_F(HeadlessHost, WindowOnTheDummyDriver) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto s = script("frames 2\ndown 435 600\nup 435 600\nframes 2\nsnapshot " + path("window.png") +
                    "\nstate\n");
    lwtest::Child child(LW_HOST_EXE, {"--no-server", "--demo", "--data",
                                      (dir.path() / "data").string(), "--script", s.string()});
    ASSERT_EQ(child.finish(), 0) << child.err();
    lw::Image img = load("window.png");
    ASSERT_EQ(img.width, 435);
    ASSERT_EQ(img.height, 715);
    expectColour(img, 217, 715 - 300, lwhost::kDemoButtonTapped, "tapped button");
    EXPECT_NE(child.out().find("\"taps\":1"), std::string::npos) << child.out();
}

TEST_F(HeadlessHost, BadOptionExitsTwo) {
    lwtest::Child child(LW_HOST_EXE, {"--headless", "--size", "big"});
    EXPECT_EQ(child.finish(), 2);
    EXPECT_NE(child.err().find("--size"), std::string::npos) << child.err();
}

}  // namespace

namespace {

// The bundled server on a free port: started, named in the state line, stopped at the end.
TEST(HeadlessHostServer, StartsAndStopsTheBundledServer) {
    lwtest::TempDir dir;
    auto data = dir.path() / "data";
    lwtest::Child child(LW_HOST_EXE, {"--headless", "--demo", "--server-port", "0", "--data",
                                      data.string(), "--script", "-"});
    ASSERT_TRUE(child.started());
    child.write("frames 1\nstate\n");
    std::string line;
    ASSERT_TRUE(child.readLine(line)) << child.err();
    const std::string key = "\"server\":\"127.0.0.1:";
    size_t at = line.find(key);
    ASSERT_NE(at, std::string::npos) << line;
    int port = std::atoi(line.c_str() + at + key.size());
    ASSERT_GT(port, 0) << line;
    // The server answers while the host runs ...
    EXPECT_TRUE(lwhost::acceptsConnections("127.0.0.1", port));
    EXPECT_EQ(child.finish(), 0) << child.err();
    EXPECT_NE(child.err().find("account server listening on 127.0.0.1:"), std::string::npos)
        << child.err();
    EXPECT_TRUE(fs::exists(data / "server.db"));
    // ... and is gone once the host has exited.
    EXPECT_FALSE(lwhost::acceptsConnections("127.0.0.1", port));
}

// Headless without a script runs until SIGTERM, then exits cleanly and stops its server.
TEST(HeadlessHostServer, RunsUntilSigtermAndStopsTheServer) {
    lwtest::TempDir dir;
    lwtest::Child child(LW_HOST_EXE, {"--headless", "--demo", "--server-port", "0", "--data",
                                      (dir.path() / "data").string()});
    ASSERT_TRUE(child.waitForError("running headless")) << child.err();
    const std::string key = "account server listening on 127.0.0.1:";
    size_t at = child.err().find(key);
    ASSERT_NE(at, std::string::npos) << child.err();
    int port = std::atoi(child.err().c_str() + at + key.size());
    EXPECT_TRUE(lwhost::acceptsConnections("127.0.0.1", port));
    child.signal(SIGTERM);
    EXPECT_EQ(child.finish(), 0) << child.err();
    EXPECT_FALSE(lwhost::acceptsConnections("127.0.0.1", port));
}

// A second host finds the first one's server on the port and uses it.
TEST(HeadlessHostServer, UsesAServerAlreadyListening) {
    lwtest::TempDir dir;
    lwtest::Child first(LW_HOST_EXE, {"--headless", "--demo", "--server-port", "0", "--data",
                                      (dir.path() / "a").string(), "--script", "-"});
    first.write("state\n");
    std::string line;
    ASSERT_TRUE(first.readLine(line)) << first.err();
    const std::string key = "\"server\":\"127.0.0.1:";
    size_t at = line.find(key);
    ASSERT_NE(at, std::string::npos) << line;
    std::string port = std::to_string(std::atoi(line.c_str() + at + key.size()));

    lwtest::Child second(LW_HOST_EXE, {"--headless", "--demo", "--server-port", port, "--data",
                                       (dir.path() / "b").string(), "--script", "-"});
    second.write("state\n");
    ASSERT_TRUE(second.readLine(line)) << second.err();
    EXPECT_NE(line.find(key + port + "\""), std::string::npos) << line;
    EXPECT_EQ(second.finish(), 0);
    EXPECT_NE(second.err().find("already listens on 127.0.0.1:" + port), std::string::npos)
        << second.err();
    EXPECT_FALSE(fs::exists(dir.path() / "b" / "server.db"));
    // The first server still runs after the second host has gone.
    EXPECT_TRUE(lwhost::acceptsConnections("127.0.0.1", std::stoi(port)));
    EXPECT_EQ(first.finish(), 0);
}

}  // namespace

namespace {

// The game itself starts on its loading scene and draws it.
TEST(HeadlessHostGame, StartsOnTheLoadingScene) {
    lwtest::TempDir dir;
    auto pic = dir.path() / "loading.png";
    auto script = dir.path() / "game.script";
    std::ofstream(script) << "frames 1\nstate\nwait 0.5\nsnapshot " << pic.string() << "\n";
    lwtest::Child child(LW_HOST_EXE, {"--headless", "--no-server", "--data",
                                      (dir.path() / "data").string(), "--script", script.string()});
    ASSERT_EQ(child.finish(), 0) << child.err();
    EXPECT_NE(child.out().find("{\"kind\":\"Loading\",\"tag\":4}"), std::string::npos)
        << child.out();
    // The scene manager's own view: the loading scene (4), no dialog, no spinner yet.
    EXPECT_NE(child.out().find(",\"scene\":4,\"tip\":0,\"spinner\":false,"), std::string::npos)
        << child.out();
    EXPECT_NE(child.out().find("\"loggedIn\":false"), std::string::npos) << child.out();
    lw::Image img;
    ASSERT_TRUE(lw::loadImageFile(pic.string(), img));
    ASSERT_EQ(img.width, 870);
    // Not one flat colour: the loading screen is drawn. Count distinct colours along the
    // middle column.
    std::set<uint32_t> colours;
    for (int y = 0; y < img.height; y += 10) {
        const uint8_t* p = img.pixel(img.width / 2, y);
        colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
    }
    EXPECT_GT(colours.size(), 10u);
}

// An assets folder without the game's tables is refused before anything starts.
TEST(HeadlessHostGame, RefusesAResFolderWithoutTables) {
    lwtest::TempDir dir;
    lwtest::Child child(LW_HOST_EXE,
                        {"--headless", "--no-server", "--data", (dir.path() / "data").string(),
                         "--res", dir.path().string(), "--script", "-"});
    EXPECT_EQ(child.finishWithin(30000), 2);
    EXPECT_NE(child.err().find("no game assets in " + dir.path().string()), std::string::npos)
        << child.err();
    EXPECT_FALSE(fs::exists(dir.path() / "data" / "fern84.db"));
}

}  // namespace
