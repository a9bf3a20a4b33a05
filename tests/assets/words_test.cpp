// Checks on the words of the shipped levels: no offensive word or inflection of one anywhere,
// everyday words on the first boards, a reachable number of bonus words, and level rewards
// that match what the level-complete popup shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "asset_reader.h"

using namespace lwassets;

namespace {

const std::string kTools = LW_TOOLS_DIR;

// The lines of a word file, without the '#' comments; entries of one or more plain letters
// are kept, in lower case (the published list holds phrases and symbols too).
std::set<std::string> singleWords(const std::string& path) {
    std::set<std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (!std::all_of(line.begin(), line.end(),
                         [](unsigned char c) { return std::isalpha(c) != 0; })) {
            continue;
        }
        std::transform(line.begin(), line.end(), line.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        out.insert(line);
    }
    return out;
}

const std::set<std::string>& blockedWords() {
    static const std::set<std::string> words = [] {
        auto ours = singleWords(kTools + "/blocklist.txt");
        const auto published = singleWords(kTools + "/naughty-words-en.txt");
        ours.insert(published.begin(), published.end());
        return ours;
    }();
    return words;
}

// Word -> rank in the vendored frequency list (1 = most frequent).
const std::map<std::string, int>& frequencyRanks() {
    static const std::map<std::string, int> ranks = [] {
        std::map<std::string, int> out;
        std::ifstream in(kTools + "/subtlex-us.txt");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            std::string word;
            fields >> word;
            std::transform(word.begin(), word.end(), word.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            out.emplace(word, static_cast<int>(out.size()) + 1);
        }
        return out;
    }();
    return ranks;
}

int rankOf(const std::string& w) {
    const auto it = frequencyRanks().find(w);
    return it == frequencyRanks().end() ? 1 << 30 : it->second;
}

bool endsWith(const std::string& w, const std::string& suffix) {
    return w.size() >= suffix.size() &&
           w.compare(w.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The word and every stem it could be an inflection of (plural, past, -ing, -er, -est, -y
// forms, with the doubled consonant and the dropped or changed final e / y of spelling).
std::set<std::string> stemsOf(const std::string& w) {
    std::set<std::string> out{w};
    for (const char* s :
         {"s", "es", "ed", "d", "ing", "er", "ers", "r", "rs", "est", "st", "y", "ly", "ish"}) {
        const std::string suffix = s;
        if (w.size() <= suffix.size() + 1 || !endsWith(w, suffix)) continue;
        const std::string stem = w.substr(0, w.size() - suffix.size());
        out.insert(stem);
        out.insert(stem + "e");
        if (stem.size() >= 2 && stem[stem.size() - 1] == stem[stem.size() - 2]) {
            out.insert(stem.substr(0, stem.size() - 1));
        }
    }
    for (const char* s : {"ies", "ied", "ier", "iest", "ily"}) {
        const std::string suffix = s;
        if (w.size() > suffix.size() + 1 && endsWith(w, suffix)) {
            out.insert(w.substr(0, w.size() - suffix.size()) + "y");
        }
    }
    return out;
}

// The blocked word that w is, or is an inflection of; empty when none.
std::string blockedStem(const std::string& w) {
    for (const auto& s : stemsOf(w)) {
        if (blockedWords().count(s)) return s;
    }
    return {};
}

struct TableWords {
    const char* table;
    const char* column;
};

class EveryTableWord : public ::testing::TestWithParam<TableWords> {};

TEST_P(EveryTableWord, IsNoBlockedWordNorAnInflectionOfOne) {
    ASSERT_GT(blockedWords().size(), 500u) << "our list and the published list";
    // The lists' own entries and inflections are caught, words that merely start alike are not.
    ASSERT_EQ(blockedStem("redskins"), "redskin");
    ASSERT_EQ(blockedStem("dikes"), "dike");
    ASSERT_EQ(blockedStem("cat"), "");
    const auto& t = loadTable(GetParam().table);
    ASSERT_GT(t.size(), 0);
    ASSERT_GE(t.column(GetParam().column), 1);
    int words = 0;
    for (const int id : t.ids()) {
        for (const auto& w : split(t.cell(id, GetParam().column), '|')) {
            ++words;
            const auto stem = blockedStem(w);
            EXPECT_TRUE(stem.empty()) << GetParam().table << " row " << id << ": \"" << w
                                      << "\" is blocked (" << stem << ")";
        }
    }
    EXPECT_GT(words, 0);
}

INSTANTIATE_TEST_SUITE_P(ShippedLevels, EveryTableWord,
                         ::testing::Values(TableWords{"Stage/StageLevel", "Word"},
                                           TableWords{"Stage/StageLevel", "HideWord"},
                                           TableWords{"Stage/ActiveMap", "Word"}),
                         [](const auto& info) {
                             std::string name =
                                 std::string(info.param.table) + "_" + info.param.column;
                             std::replace(name.begin(), name.end(), '/', '_');
                             return name;
                         });

// The wheel is the base word's letters: a base word of a level is a board word that uses
// every letter of the wheel; it is checked above with the board words. Here: it exists.
TEST(LevelWords, EveryWheelSpellsABoardWord) {
    const auto& t = loadTable("Stage/StageLevel");
    for (const int id : t.ids()) {
        const auto letters = split(t.cell(id, "Letter"), '|');
        bool base = false;
        for (const auto& w : split(t.cell(id, "Word"), '|')) {
            base = base || (w.size() == letters.size() && spellable(w, letters));
        }
        EXPECT_TRUE(base) << "level " << id + 1 << ": no board word uses the whole wheel";
    }
}

TEST(LevelWords, FirstThirtyLevelsUseOnlyEverydayWords) {
    ASSERT_GT(frequencyRanks().size(), 70000u);
    ASSERT_EQ(rankOf("you"), 1);
    const auto& t = loadTable("Stage/StageLevel");
    ASSERT_GE(t.size(), 30);
    for (int id = 0; id < t.size(); ++id) {
        const int limit = id < 30 ? 3000 : 20000;
        for (const auto& w : split(t.cell(id, "Word"), '|')) {
            EXPECT_LE(rankOf(w), limit) << "level " << id + 1 << ": board word \"" << w
                                        << "\" has frequency rank " << rankOf(w);
        }
    }
}

TEST(LevelWords, AtMostADozenBonusWordsAndTheMostCommonOnes) {
    const auto& t = loadTable("Stage/StageLevel");
    int withBonus = 0;
    for (const int id : t.ids()) {
        const auto bonus = split(t.cell(id, "HideWord"), '|');
        EXPECT_LE(bonus.size(), 12u) << "level " << id + 1 << " has " << bonus.size()
                                     << " bonus words: three stars need them all";
        withBonus += !bonus.empty();
        for (const auto& w : bonus) {
            EXPECT_LE(rankOf(w), 30000) << "level " << id + 1 << ": bonus word \"" << w << "\"";
        }
    }
    EXPECT_GT(withBonus, t.size() / 2);
}

// The level-complete popup flies a fixed amount into the money box: "30" on a normal level,
// "100" on an event level. The level pays the same.
TEST(LevelWords, TotalGoldPaysWhatTheLevelCompletePopupShows) {
    for (const auto& [table, shown] : std::vector<std::pair<std::string, int>>{
             {"Stage/StageLevel", 30}, {"Stage/ActiveMap", 100}}) {
        const auto& t = loadTable(table);
        ASSERT_GT(t.size(), 0);
        for (const int id : t.ids()) {
            EXPECT_EQ(atoiLike(t.cell(id, "TotalGold")), shown) << table << " row " << id;
        }
    }
}

}  // namespace
