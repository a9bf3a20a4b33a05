// The player's own files in the data folder: a damaged settings file, paths that are folders,
// saves that fail. Whole runs of the built `lorwick` against the bundled account server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "Classes/UiManager.h"
#include "tests/e2e/GameSteps.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using lwe2e::GameDriver;
using lwe2e::Json;

namespace {

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeWhole(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// The entries of a settings file ("LWKV 1 <count>", then "<klen> <vlen>\n<key><value>\n"
// each); empty when the text is not one.
std::map<std::string, std::string> settingsEntries(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string magic, version;
    size_t count = 0;
    if (!(in >> magic >> version >> count) || magic != "LWKV") return {};
    in.get();
    for (size_t i = 0; i < count; ++i) {
        size_t k = 0, v = 0;
        if (!(in >> k >> v)) return {};
        in.get();
        std::string key(k, '\0'), value(v, '\0');
        in.read(key.data(), static_cast<std::streamsize>(k));
        in.read(value.data(), static_cast<std::streamsize>(v));
        in.get();
        if (!in) return {};
        out[key] = value;
    }
    return out;
}

// Runs to the home scene (logged in), then quits; the account id the settings file holds.
std::string logInOnce(const std::string& data) {
    GameDriver game(data, {"--server-port", "0"});
    if (!game.started()) return "";
    Json s = untilLoggedIn(game);
    EXPECT_TRUE(s["dataLoaded"].boolean()) << game.lastLine() << "\n" << game.err();
    EXPECT_EQ(game.finish(), 0) << game.err();
    return settingsEntries(readWhole(fs::path(data) / "settings.lwkv"))["UserId"];
}

bool showsSaveFailure(const Json& s) {
    return s["tip"].integer() == TIP_MESSAGE && s["dialog"]["title"].str() == "Saving" &&
           !s["dialog"]["lines"].strings().empty() &&
           s["dialog"]["lines"].strings()[0] == "Your progress cannot be saved";
}

// Runs with `data` prepared by the test to the home scene; the save-failure notice shows
// there once, OK closes it, and it does not come back while the game runs on.
void expectToldOnceAndRunsOn(const std::string& data, const std::string& logLine) {
    GameDriver game(data, {"--server-port", "0"});
    ASSERT_TRUE(game.started());
    Json s = game.until("wait 0.25", 80, showsSaveFailure);
    ASSERT_TRUE(showsSaveFailure(s)) << game.lastLine() << "\n" << game.err();
    EXPECT_TRUE(onScene(s, SCENE_MAIN));
    double x = 0, y = 0;
    ASSERT_TRUE(GameDriver::dialogButton(s, "OK", x, y)) << game.lastLine();
    s = game.step(GameDriver::tap(x, y) + "wait 0.5");
    EXPECT_EQ(s["tip"].integer(), TIP_NONE) << game.lastLine();
    // Saves go on failing (the home scene writes its switches, the login its ids): no
    // second notice.
    s = untilLoggedIn(game);
    EXPECT_TRUE(s["dataLoaded"].boolean()) << game.lastLine();
    s = game.step("wait 5");
    EXPECT_EQ(s["tip"].integer(), TIP_NONE) << game.lastLine();
    EXPECT_EQ(game.finish(), 0) << game.err();
    EXPECT_NE(game.err().find(logLine), std::string::npos) << game.err();
}

}  // namespace

TEST(LocalFiles, DamagedSettingsFileKeepsTheAccountAndTheDamagedBytes) {
    lwtest::TempDir dir;
    const std::string data = (dir.path() / "data").string();
    const std::string account = logInOnce(data);
    ASSERT_FALSE(account.empty());
    ASSERT_NE(account, "0");

    // One byte of the account id goes bad.
    const fs::path file = fs::path(data) / "settings.lwkv";
    std::string damaged = readWhole(file);
    const size_t at = damaged.find(account);
    ASSERT_NE(at, std::string::npos);
    damaged[at] = damaged[at] == 'x' ? 'y' : 'x';
    writeWhole(file, damaged);

    // The next start logs into the same account, from the last good copy.
    EXPECT_EQ(logInOnce(data), account);
    EXPECT_EQ(readWhole(fs::path(data) / "settings.lwkv.unreadable-1"), damaged);
}

TEST(LocalFiles, SettingsPathThatIsAFolderRunsOnWithTheLastGoodCopy) {
    lwtest::TempDir dir;
    const std::string data = (dir.path() / "data").string();
    const std::string account = logInOnce(data);
    ASSERT_FALSE(account.empty());
    const fs::path file = fs::path(data) / "settings.lwkv";
    fs::remove(file);
    fs::create_directory(file);

    GameDriver game(data, {"--server-port", "0"});
    ASSERT_TRUE(game.started());
    Json s = untilLoggedIn(game);
    ASSERT_TRUE(s["dataLoaded"].boolean()) << game.lastLine() << "\n" << game.err();
    EXPECT_EQ(s["tip"].integer(), TIP_NONE) << game.lastLine();
    EXPECT_EQ(game.finish(), 0) << game.err();
    EXPECT_NE(game.err().find("settings.lwkv cannot be read (it is a folder, not a file)"),
              std::string::npos)
        << game.err();
    EXPECT_TRUE(fs::is_directory(fs::path(data) / "settings.lwkv.unreadable-1"));
    EXPECT_EQ(settingsEntries(readWhole(file))["UserId"], account);
}

struct BlockedPath {
    const char* name;
    const char* folder;   // made a folder before the start
    const char* logLine;  // what the host's log says
};

void PrintTo(const BlockedPath& p, std::ostream* os) {
    *os << p.name;
}

class UnsavedFilesTest : public ::testing::TestWithParam<BlockedPath> {};

TEST_P(UnsavedFilesTest, ThePlayerIsToldOnceAndTheGameRunsOn) {
    lwtest::TempDir dir;
    const fs::path data = dir.path() / "data";
    fs::create_directories(data / GetParam().folder);
    expectToldOnceAndRunsOn(data.string(), GetParam().logLine);
}

const BlockedPath kBlockedPaths[] = {
    // Where every settings save writes first: no save gets through, as on a full or
    // read-only folder.
    {"SettingsCannotBeWritten", "settings.lwkv.tmp", "could not save the settings"},
    {"WordStoreIsAFolder", "fern84.db", "word store: cannot open"},
};

INSTANTIATE_TEST_SUITE_P(Paths, UnsavedFilesTest, ::testing::ValuesIn(kBlockedPaths),
                         [](const ::testing::TestParamInfo<BlockedPath>& i) {
                             return i.param.name;
                         });

TEST(LocalFiles, ScreenshotThatCannotBeWrittenSaysWhyAndTheGameRunsOn) {
    lwtest::TempDir dir;
    const fs::path data = dir.path() / "data";
    fs::create_directories(data / "screenShot.jpg");
    GameDriver game(data.string(), {"--server-port", "0"});
    ASSERT_TRUE(game.started());
    Json s = untilLoggedIn(game);
    ASSERT_TRUE(s["dataLoaded"].boolean()) << game.lastLine() << "\n" << game.err();
    // Play, shut the first-play pages, open the pause dialog.
    s = game.step(tapOnPlay(s) + "wait 1\nback\nwait 0.5\nback\nwait 1");
    ASSERT_TRUE(onScene(s, SCENE_GAME)) << game.lastLine();
    bool paused = false;
    for (const Json& child : s["nodes"]["children"].items())
        paused = paused || child["tag"].integer() == TAG_PAUSED;
    ASSERT_TRUE(paused) << game.lastLine();
    // Its share button ("ask friends", the middle of the panel's column of buttons) saves the
    // picture first: that save fails, the spinner goes, the game goes on.
    s = game.step(GameDriver::tap(435, 643) + "wait 2");
    EXPECT_FALSE(s["spinner"].boolean()) << game.lastLine();
    EXPECT_TRUE(onScene(s, SCENE_GAME)) << game.lastLine();
    s = game.step("back\nwait 0.5");
    EXPECT_TRUE(onScene(s, SCENE_GAME)) << game.lastLine();
    EXPECT_EQ(game.finish(), 0) << game.err();
    EXPECT_NE(
        game.err().find("cannot write " + (data / "screenShot.jpg").string() + ": Is a directory"),
        std::string::npos)
        << game.err();
    EXPECT_TRUE(fs::is_directory(data / "screenShot.jpg"));
}
