// The level select's rules on their own: page and slot of a level, button states, stars,
// button places and the countdown text.

#include <gtest/gtest.h>

#include <string>

#include "PickScnene.h"

namespace {

using State = PickScnene::ButtonState;

struct PageCase {
    int level;
    int page;
    int slot;
};

// Multiples of 15 are the edge: 30 / 15 is 2 with remainder 0, yet level 30 is expected at page 1,
// slot 15. Level 0 shares the place of level 1.
TEST(PageAndSlot, SlotZeroBecomesTheLastSlotOfThePageBefore) {
    const PageCase cases[] = {
        {0, 0, 1},   {1, 0, 1},  {7, 0, 7},   {14, 0, 14}, {15, 0, 15},  {16, 1, 1},   {29, 1, 14},
        {30, 1, 15}, {31, 2, 1}, {45, 2, 15}, {46, 3, 1},  {150, 9, 15}, {151, 10, 1},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.level);
        // No case expects -1, so an output that is left unset fails the checks.
        int page = -1, slot = -1;
        PickScnene::PageAndSlot(c.level, page, slot);
        EXPECT_EQ(page, c.page);
        EXPECT_EQ(slot, c.slot);
    }
}

struct StateCase {
    int page, slot, playerPage, playerSlot;
    State expected;
};

// The page decides before the slot does. Slot 9 on page 0 is done for a player at page 1, slot 9,
// and slot 1 on page 2 is locked although 1 is less than 9.
TEST(StateOf, DoneBelowTheCurrentLevelLockedAbove) {
    const StateCase cases[] = {
        {0, 1, 0, 1, State::Current}, {0, 2, 0, 1, State::Locked},  {0, 15, 0, 15, State::Current},
        {0, 14, 0, 15, State::Done},  {1, 1, 0, 15, State::Locked}, {0, 15, 1, 1, State::Done},
        {1, 1, 1, 1, State::Current}, {1, 2, 1, 1, State::Locked},  {2, 1, 1, 9, State::Locked},
        {0, 9, 1, 9, State::Done},    {1, 8, 1, 9, State::Done},    {1, 10, 1, 9, State::Locked},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "page " << c.page << " slot " << c.slot);
        EXPECT_EQ(PickScnene::StateOf(c.page, c.slot, c.playerPage, c.playerSlot), c.expected);
    }
}

struct StarCase {
    const char* bonus;
    const char* found;
    int stars;
};

// The expected values follow the number of pieces between the bars: 3 stars for no bonus words or
// equal counts, 1 for nothing found, 2 for the rest. "at|" has two pieces against one in "at",
// hence 2.
TEST(StarCount, FromTheBonusWordsAndTheOnesFound) {
    const StarCase cases[] = {
        {"", "", 3},                  // a level without bonus words
        {"", "at", 3},                //
        {"at|sat", "", 1},            // bonus words, none found
        {"at|sat", "at", 2},          //
        {"at|sat", "sat|at", 3},      // all found, in any order
        {"at|sat", "at|sat|tas", 2},  // a count that differs either way
        {"at||sat", "a|b|c", 3},      // empty pieces count
        {"at", "at|", 2},             // so does a trailing one
        {"at", "x", 3},               // only the counts are compared
    };
    for (const StarCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "'" << c.bonus << "' / '" << c.found << "'");
        EXPECT_EQ(PickScnene::StarCount(c.bonus, c.found), c.stars);
    }
}

struct PlaceCase {
    const char* text;
    float x, y;
};

// A part that starts with a space or a minus sign has no leading digits and reads as 0, as does a
// missing part. A third part is ignored.
TEST(ParseButtonPos, ReadsTheLeadingDigitsOfEachPart) {
    const PlaceCase cases[] = {
        {"200|130", 200, 130}, {"12px|7y", 12, 7}, {"abc|5", 0, 5},
        {"40", 40, 0},         {"", 0, 0},         {"|", 0, 0},
        {"1|2|3", 1, 2},       {" 5|6", 0, 6},     {"-20|30", 0, 30},
        {"007|0", 7, 0},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.text);
        const lw::Vec2 p = PickScnene::ParseButtonPos(c.text);
        EXPECT_FLOAT_EQ(p.x, c.x);
        EXPECT_FLOAT_EQ(p.y, c.y);
    }
}

struct CountdownCase {
    float remaining;
    const char* text;
};

// Fractions are cut, not rounded: 3725.9 becomes 3725 = 1 * 3600 + 2 * 60 + 5. Hours do not wrap
// into days. The capped text amounts to 9000000202358128640 seconds, the float nearest to 9e18,
// which still fits a signed 64-bit integer.
TEST(CountdownText, HoursMinutesSecondsWithoutLeadingZeros) {
    const CountdownCase cases[] = {
        {3725.9f, "1: 2: 5"},
        {18189.f, "5: 3: 9"},
        {59.99f, "0: 0: 59"},
        {60.f, "0: 1: 0"},
        {0.5f, "0: 0: 0"},
        {3600.f, "1: 0: 0"},
        {86399.f, "23: 59: 59"},
        {360000.f, "100: 0: 0"},
        {1.0e30f, "2500000056210591: 17: 20"},  // a window beyond any clock is capped
    };
    for (const CountdownCase& c : cases) {
        SCOPED_TRACE(c.remaining);
        EXPECT_EQ(PickScnene::CountdownText(c.remaining), c.text);
    }
}

}  // namespace
