// A play scene over a small fixture table and pictures of known sizes, shared by the unit
// tests of the play layer. Every test starts from cleared progress and settings.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GamePlay.h"
#include "engine/core/Event.h"
#include "engine/core/Geometry.h"
#include "tests/support/GameHarness.h"

namespace gp {

// Sizes of the fixture pictures.
inline constexpr int kBoxSize = 70;      // "GamePlay/di_kuang.png", "specialWord.png", letters
inline constexpr int kPlateSize = 480;   // "GamePlay/pan_zi_2.png" and its shadow
inline constexpr int kBoardWidth = 850;  // "Common/zi_mu_kuang.png"
inline constexpr int kBoardHeight = 650;
inline constexpr int kBubbleHeight = 70;   // "GamePlay/ti_shi_kuang_*.png"
inline constexpr int kTopBarHeight = 100;  // "GamePlay/biao_qian_1.png"
inline constexpr int kCoinSize = 40;       // "StageClearLayer/buttonGold.png"

// Fixture levels (normal table "Stage/StageLevel"; the number is the level, 1-based).
enum Level : int {
    kCat = 1,            // cat|act on c,a,t,s; bonus at|sat; praise word cat; fixed grid
    kSpecial = 2,        // cat|dog|bird with SpecialWord 2010|-1
    kSpecialStop = 3,    // cat|dog|bird with SpecialWord -1|0110
    kOddPairs = 4,       // one word, PosWord 1|2|3
    kTooFewAnchors = 5,  // two words, PosWord 1|2|3
    kFraction = 6,       // FormSize 0.8
    kGridEdges = 7,      // cat at column 7, dog at row 6
    kAutoFit = 8,        // at|cats auto-fit
    kAutoFitOne = 9,     // cat auto-fit
    kScaled = 10,        // cat at (2, 1), FormSize 2
    kRepeated = 11,      // cat|cat
    kApple = 12,         // wheel a,p,p,l,e
    kOddLetters = 13,    // wheel A,1,b
    kPraise = 14,        // ParticleWord 0|5|-3|1
    kNoWheel = 15,       // 3 letters, 2 slots
    kSeven = 16,         // a seven-letter word on seven letters
    kEmptyRow = 17,      // every cell empty
    kEmptyWord = 18,     // Word cat||act: an empty board word between two
    kCoins = 19,         // cat|act|sat, special c,a of cat and a,t of act; bonus at|as
    kHints = 20,         // cat|cast|casts on c,a,t,s,s (lengths 3, 4 and 5)
    kFour = 21,          // cat|act|sat|tas on c,a,t,s
    kBonusNoBoard = 22,  // cat|act with bonus at|sat but one anchor: no board, no wheel
    kFarSlot = 23,       // cat with a wheel slot at 1e30 of the plate
    kNanSlot = 24,       // cat with a wheel slot that is not a number
    kNegativeSlot = 25,  // cat with a wheel slot at -0.5 of the plate
};
inline constexpr int kLevelCount = 25;

// The fixture jar series "box/HiddenWord": jar 1 needs kFirstJarNeeds bonus words, jar 2
// kSecondJarNeeds more; there is no jar 3.
inline constexpr int kFirstJarNeeds = 3;
inline constexpr int kSecondJarNeeds = 4;

// Fixture event levels ("Stage/ActiveMap").
enum EventLevel : int {
    kSun = 1,        // sun|run, pixel placement, two question lines
    kFiveLines = 2,  // five question lines, FormSize 1.5
};

// The play layer of the shared scene.
GamePlay* play();

// Opens the play scene on a level through the manager (as the game does) and, unless
// `waitIntro` is false, runs frames until the wheel intro is over and the letters rest.
void open(int level, bool event = false, bool waitIntro = true);

// Runs frames of 1/60 s for about `seconds`.
void runFor(float seconds);

// World centre of the n-th wheel label showing `letter` (counted in wheel order).
lw::Vec2 letterCentre(const std::string& letter, int nth = 0);

// One touch phase through the engine's dispatcher.
void touch(lw::EventTouch::EventCode code, const lw::Vec2& at, int id = 1);

// Touches the centres of the word's wheel letters in turn (each wheel letter used once),
// gliding between them, and lifts the finger.
void swipe(const std::string& word);

// The row-14 text of "tip/tipConfig" etc.: the toast's text on the current scene, or "" when
// no toast shows.
std::string toastText();

// The fixture texture rectangle of a sprite frame name ("GamePlay/di_kuang.png").
lw::Rect frameRect(const std::string& name);

// What the boxes of a board word of the running level show: its letter where that letter's
// picture is on the box, '.' elsewhere.
std::string shown(const std::string& word);

// A coin change the game queued for the server (request 6).
struct Change {
    int money = 0;
    int score = 0;
    int level = 0;
    int version = 0;
};

// The coin changes queued since the last call, oldest first, taken off the queue; a failure
// for a request of another kind.
std::vector<Change> sentChanges();

// Empties the local word store (found and scored bonus words of every level).
void clearWordStore();

// Base of every unit test: a fresh game (the game harness) over the fixture files, with the
// manager and its play scene built anew, so no test sees what an earlier one left; sets the
// player's level. The game counts as played before ("first_login" 1) and the rating prompt as
// asked for, so level starts only slide the wheel.
class PlayTest : public ::testing::Test, protected lwtest::GameHarness {
protected:
    void SetUp() override;
    void TearDown() override;
    void setPlayerLevel(int level);
};

}  // namespace gp
