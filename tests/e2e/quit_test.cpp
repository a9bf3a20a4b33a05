// Quitting the game through its own dialogs ends the host cleanly. Built with the sanitizers,
// the host checks for leaks at exit, so that what the last frames made is freed too.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "Classes/UiManager.h"
#include "tests/e2e/GameSteps.h"
#include "tests/support/TempDir.h"

using lwe2e::GameDriver;
using lwe2e::Json;

namespace {

// Leak detection on for the hosts started here (it is the default where it exists; a run
// that set other options keeps them).
struct LeakChecks {
    LeakChecks() {
        const char* old = std::getenv("ASAN_OPTIONS");
        std::string options = old ? old : "";
        if (!options.empty()) options += ":";
        setenv("ASAN_OPTIONS", (options + "detect_leaks=1").c_str(), 1);
    }
};
const LeakChecks kLeakChecks;

// Presses the dialog button captioned `caption`; the game quits with it, so no state line
// comes back. False when the dialog shows no such button.
bool pressToQuit(GameDriver& game, const Json& s, const std::string& caption) {
    double x = 0, y = 0;
    if (!GameDriver::dialogButton(s, caption, x, y)) return false;
    game.send(GameDriver::tap(x, y) + "frames 3\n");
    return true;
}

void expectCleanEnd(GameDriver& game) {
    EXPECT_EQ(game.finish(), 0) << game.err();
    EXPECT_EQ(game.err().find("LeakSanitizer"), std::string::npos) << game.err();
    EXPECT_EQ(game.err().find("AddressSanitizer"), std::string::npos) << game.err();
    EXPECT_EQ(game.err().find("runtime error"), std::string::npos) << game.err();
}

}  // namespace

TEST(Quit, YesOfTheQuitDialogOnTheHomeSceneEndsCleanly) {
    lwtest::TempDir dir;
    GameDriver game((dir.path() / "data").string(), {"--server-port", "0", "--seed", "7"});
    ASSERT_TRUE(game.started());
    Json s = untilLoggedIn(game);
    ASSERT_TRUE(s["dataLoaded"].boolean()) << game.lastLine() << "\n" << game.err();
    s = game.step("back\nframes 2");
    ASSERT_EQ(s["tip"].integer(), TIP_QUIT_CONFIRM) << game.lastLine();
    ASSERT_TRUE(pressToQuit(game, s, "Yes")) << game.lastLine();
    expectCleanEnd(game);
}

TEST(Quit, QuitOfTheConnectionDialogOverThePauseDialogEndsCleanly) {
    lwtest::TempDir dir;
    GameDriver game((dir.path() / "data").string(), {"--server-port", "0", "--seed", "7"});
    ASSERT_TRUE(game.started());
    Json s = untilLoggedIn(game);
    ASSERT_TRUE(s["dataLoaded"].boolean()) << game.lastLine() << "\n" << game.err();
    // Play: level 1 with its first-play pages, which the back key closes.
    s = tapPlay(game, s);
    ASSERT_TRUE(onScene(s, SCENE_GAME)) << game.lastLine();
    s = game.step("back\nwait 0.5");
    // One board word found: its boxes are revealed with their letters.
    const std::vector<std::string> words = s["words_left"].strings();
    ASSERT_GT(words.size(), 1u) << game.lastLine();
    const std::string swipe = GameDriver::swipeFor(words[0], s["wheel"]);
    ASSERT_FALSE(swipe.empty()) << game.lastLine();
    s = game.step(swipe + "frames 2");
    ASSERT_EQ(s["words_left"].strings().size(), words.size() - 1) << game.lastLine();
    // The pause dialog, then no touch for longer than the idle limit: the connection dialog.
    s = game.step("back\nframes 2");
    bool paused = false;
    for (const Json& child : s["nodes"]["children"].items())
        paused = paused || child["tag"].integer() == TAG_PAUSED;
    ASSERT_TRUE(paused) << game.lastLine();
    s = game.step("wait 1001");
    ASSERT_EQ(s["tip"].integer(), TIP_NET_ERROR) << game.lastLine();
    ASSERT_TRUE(pressToQuit(game, s, "Quit")) << game.lastLine();
    expectCleanEnd(game);
}
