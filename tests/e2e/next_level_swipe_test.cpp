// The level after Next: a player who clears level 1, presses Next on the level-complete popup
// and, once the wheel has slid into place, swipes a word of level 2 as the very first touch
// gets that word. Driven through the built host against the bundled account server; the words
// and the letters' places are read from the state line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Classes/UiManager.h"
#include "tests/e2e/GameSteps.h"
#include "tests/support/TempDir.h"

using lwe2e::GameDriver;
using lwe2e::Json;

namespace {

// The wheel letters and their centres, as one text to compare two looks.
std::string wheelText(const Json& s) {
    std::string text;
    for (const Json& l : s["wheel"].items())
        text += l["letter"].str() + "@" + std::to_string(l["x"].num()) + "," +
                std::to_string(l["y"].num()) + ";";
    return text;
}

// True when every wheel letter's centre lies on the visible area.
bool wheelOnScreen(const Json& s) {
    const double ox = s["origin"]["x"].num(), oy = s["origin"]["y"].num();
    const double w = s["visible"]["w"].num(), h = s["visible"]["h"].num();
    if (s["wheel"].items().empty()) return false;
    for (const Json& l : s["wheel"].items()) {
        const double x = l["x"].num(), y = l["y"].num();
        if (x < ox || x > ox + w || y < oy || y > oy + h) return false;
    }
    return true;
}

// What a player waits for on a level start: the wheel has slid in and stands still, seen as
// the same letters at the same places a quarter second apart, on the screen. No touch.
Json untilWheelAtRest(GameDriver& game, int level) {
    std::string before;
    return game.until("wait 0.25", 24, [&](const Json& s) {
        const std::string now = wheelText(s);
        const bool still = now == before;
        before = now;
        return s["playing"].integer() == level && still && wheelOnScreen(s);
    });
}

}  // namespace

TEST(NextLevelSwipe, FirstSwipeAfterNextFindsTheWord) {
    lwtest::TempDir dir;
    GameDriver game((dir.path() / "data").string(), {"--server-port", "0"});
    ASSERT_TRUE(game.started());

    Json s = game.until("wait 0.25", 120, [](const Json& st) {
        return onScene(st, SCENE_MAIN) && st["dataLoaded"].boolean();
    });
    ASSERT_TRUE(s["dataLoaded"].boolean()) << game.lastLine() << "\n" << game.err();

    // Play (the middle of the visible width, 45 % up) opens level 1; the first play's
    // how-to-play pages close with the back key.
    s = tapPlay(game, s);
    ASSERT_TRUE(onScene(s, SCENE_GAME)) << game.lastLine();
    s = game.step("back\nwait 0.25");
    s = untilWheelAtRest(game, 1);
    ASSERT_TRUE(wheelOnScreen(s)) << game.lastLine();

    // Level 1, word by word from the state line.
    const std::vector<std::string> words = s["words_left"].strings();
    ASSERT_FALSE(words.empty()) << game.lastLine();
    for (const std::string& word : words) {
        const std::string swipe = GameDriver::swipeFor(word, s["wheel"]);
        ASSERT_FALSE(swipe.empty()) << word << " on " << game.lastLine();
        s = game.step(swipe + "wait 0.5");
        const std::vector<std::string> left = s["words_left"].strings();
        ASSERT_EQ(std::count(left.begin(), left.end(), word), 0) << word << ": " << game.lastLine();
    }
    ASSERT_TRUE(s["words_left"].strings().empty()) << game.lastLine();

    // The level-complete popup: once the server has raised the level to 2 and the panel with
    // Next has come to rest, Next opens level 2.
    double nextX = -1, nextY = -1;
    s = game.until("wait 0.25", 60, [&](const Json& st) {
        const Json& next = st["stage_clear"]["next"];
        if (!next.has("x") || st["level"].integer() < 2) return false;
        const bool settled = next["x"].num() == nextX && next["y"].num() == nextY;
        nextX = next["x"].num();
        nextY = next["y"].num();
        return settled;
    });
    ASSERT_TRUE(s["stage_clear"]["next"].has("x")) << game.lastLine();
    ASSERT_EQ(s["level"].integer(), 2) << game.lastLine();
    s = game.step(GameDriver::tap(nextX, nextY));
    s = untilWheelAtRest(game, 2);
    ASSERT_EQ(s["playing"].integer(), 2) << game.lastLine();
    ASSERT_TRUE(s["stage_clear"].isNull()) << game.lastLine();
    ASSERT_TRUE(wheelOnScreen(s)) << game.lastLine();
    EXPECT_FALSE(s["spinner"].boolean()) << game.lastLine();
    EXPECT_TRUE(s["dialog"].isNull()) << game.lastLine();

    // The very first touch on level 2 is the swipe of one of its words: it is found.
    const std::vector<std::string> words2 = s["words_left"].strings();
    ASSERT_FALSE(words2.empty()) << game.lastLine();
    const std::string word = words2.front();
    const std::string swipe = GameDriver::swipeFor(word, s["wheel"]);
    ASSERT_FALSE(swipe.empty()) << word << " on " << game.lastLine();
    s = game.step(swipe + "wait 0.5");
    std::vector<std::string> expected = words2;
    expected.erase(expected.begin());
    EXPECT_EQ(s["words_left"].strings(), expected)
        << "the first swipe of '" << word << "' on level 2: " << game.lastLine();
    EXPECT_EQ(game.finish(), 0) << game.err();
}
