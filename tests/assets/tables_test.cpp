// Checks on every shipped table: the file format, the ids, and the rules each reader in the
// game relies on (spellable words, layouts that fit, counts that agree).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "tests/assets/asset_reader.h"

using namespace lwassets;

namespace {

struct TableSpec {
    const char* name;
    std::size_t minRows;
    std::vector<std::string> columns;
};

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. An entry with no columns still has its load, faults and row count checked.
const std::vector<TableSpec>& tableSpecs() {
    static const std::vector<TableSpec> specs = {
        {"Audio/AudioConfig", 7, {"path", "type"}},
        {"Loading/LoadingImage", 1, {"path"}},
        {"Loading/LoadingListImage", 1, {"path", "plistname"}},
        {"Loading/LoadingEffect", 1, {}},
        {"Stage/StageLevel",
         150,
         {"Word", "SpecialWord", "HideWord", "TotalBonus", "TotalGold", "HideBonus", "FormSize",
          "PosWord", "PosLetter", "ParticleWord", "Letter"}},
        {"Stage/ActiveMap",
         10,
         {"Word", "SpecialWord", "TotalBonus", "TotalGold", "HideBonus", "FormSize", "PosWord",
          "PosLetter", "ParticleWord", "Letter", "Description"}},
        {"box/PicMap", 3, {"ImageName"}},
        {"box/HiddenWord", 19, {"word_count", "word_counts", "reward_coin"}},
        {"tip/tipConfig", 24, {"title", "english", "chinese"}},
        {"Stage/NetConfig", 1, {"ipPhone", "ipPc", "port"}},
    };
    return specs;
}

TEST(ShippedTables, LoadWholeThroughTheGamesReader) {
    for (const auto& spec : tableSpecs()) {
        SCOPED_TRACE(spec.name);
        const auto& t = loadTable(spec.name);
        ASSERT_TRUE(t.loaded());
        EXPECT_EQ(tableFaults(t), std::vector<std::string>{});
        EXPECT_GE(static_cast<std::size_t>(t.size()), spec.minRows);
        // Column 0 is the id and -1 means not found, so a real field has an index of 1 or more.
        for (const auto& c : spec.columns) EXPECT_GE(t.column(c), 1) << "column " << c;
    }
}

// ---------------------------------------------------------------------------------------------
// Levels

std::set<std::string> wordFile(const std::string& path) {
    // Lines go in as they stand, without trimming, apart from empty ones and those starting with
    // '#'. A file that cannot be opened gives an empty set, so callers test for that before they
    // rely on a lookup.
    std::set<std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] != '#') out.insert(line);
    }
    return out;
}

bool lowerWord(const std::string& w) {
    return !w.empty() &&
           std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Turns "1|2|3|4" into (1,2) and (3,4). With "1|2|3" the last number is dropped and even becomes
// false. Callers must look at that flag, since the pair count alone hides the leftover.
std::vector<std::pair<double, double>> pairs(const std::string& cell, bool* even) {
    const auto parts = split(cell, '|');
    *even = parts.size() % 2 == 0;
    std::vector<std::pair<double, double>> out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        out.emplace_back(strtodLike(parts[i]), strtodLike(parts[i + 1]));
    }
    return out;
}

// Special-letter flags: "-1", or items of a board-word digit followed by one flag per letter.
void checkSpecialWord(const std::string& cell, const std::vector<std::string>& words) {
    if (cell == "-1") return;
    for (const auto& item : split(cell, '|')) {
        // The ASSERTs here return from this helper, not from the test that called it, so the
        // caller goes on with its next check. Two characters are the least an item needs: a word
        // digit and one flag.
        ASSERT_GE(item.size(), 2u) << cell;
        // In the item "1010" the word is 1 and its flags are 010, which mark the second letter.
        // One digit is taken for the index, so words past the tenth cannot be named.
        const int idx = item[0] - '0';
        ASSERT_TRUE(idx >= 0 && idx < static_cast<int>(words.size())) << cell;
        const std::string flags = item.substr(1);
        EXPECT_LE(flags.size(), words[static_cast<std::size_t>(idx)].size()) << cell;
        EXPECT_TRUE(std::all_of(flags.begin(), flags.end(), [](char c) {
            return c == '0' || c == '1';
        })) << cell;
        EXPECT_NE(flags.find('1'), std::string::npos)
            << "an item without a special letter: " << cell;
    }
}

// Items are indexes of board words: with three words "0|2" passes and "3" fails. Digits are
// checked before the conversion, so a sign or trailing text is not quietly cut off.
void checkParticleWord(const std::string& cell, std::size_t wordCount) {
    if (cell == "-1") return;
    for (const auto& item : split(cell, '|')) {
        ASSERT_FALSE(item.empty()) << cell;
        ASSERT_TRUE(std::all_of(item.begin(), item.end(), [](char c) {
            return c >= '0' && c <= '9';
        })) << cell;
        EXPECT_LT(static_cast<std::size_t>(atoiLike(item)), wordCount) << cell;
    }
}

// Wheel slots: inside the plate and far enough apart for the 118 x 116 letter glyphs.
void checkWheelSlots(const std::vector<std::pair<double, double>>& slots, double plateW,
                     double plateH) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // Slots are fractions of the plate, cut to whole pixels: 0.333 of a plate 500 wide is
        // 166.5, taken as 166.
        const double x = std::trunc(plateW * slots[i].first);
        const double y = std::trunc(plateH * slots[i].second);
        // 59 and 58 are half the glyph's width and height, since a slot marks the glyph's centre.
        EXPECT_GE(x - 59, 0) << "slot " << i;
        EXPECT_LE(x + 59, plateW) << "slot " << i;
        EXPECT_GE(y - 58, 0) << "slot " << i;
        EXPECT_LE(y + 58, plateH) << "slot " << i;
        // Comparing with the earlier slots covers each pair once. Offsets of 100 and 60 give a
        // distance of about 116.6 and pass, while 100 and 50 give about 111.8 and fail.
        for (std::size_t j = 0; j < i; ++j) {
            const double dx = x - std::trunc(plateW * slots[j].first);
            const double dy = y - std::trunc(plateH * slots[j].second);
            EXPECT_GE(std::hypot(dx, dy), 116.0) << "slots " << j << " and " << i << " overlap";
        }
    }
}

// One level row split into its parts. The two Even flags keep what pairs() would lose, a leftover
// number at the end of a position cell.
struct LevelView {
    std::vector<std::string> words, bonus, letters;
    std::vector<std::pair<double, double>> anchors, slots;
    bool anchorsEven = true, slotsEven = true;
};

LevelView readLevel(const Table& t, int id, bool withBonus) {
    LevelView v;
    v.words = split(t.cell(id, "Word"), '|');
    // The event table is not required to have a HideWord column. Its test passes false and bonus
    // stays empty, so the bonus rules in checkWords have nothing to run on.
    if (withBonus) v.bonus = split(t.cell(id, "HideWord"), '|');
    v.letters = split(t.cell(id, "Letter"), '|');
    v.anchors = pairs(t.cell(id, "PosWord"), &v.anchorsEven);
    v.slots = pairs(t.cell(id, "PosLetter"), &v.slotsEven);
    return v;
}

// Word rules shared by both level tables.
void checkWords(const LevelView& v) {
    ASSERT_FALSE(v.words.empty());
    for (const auto& l : v.letters) {
        EXPECT_TRUE(l.size() == 1 && l[0] >= 'a' && l[0] <= 'z') << "wheel letter '" << l << "'";
    }
    EXPECT_EQ(v.anchors.size(), v.words.size()) << "one PosWord pair per board word";
    EXPECT_TRUE(v.anchorsEven);
    EXPECT_EQ(v.slots.size(), v.letters.size()) << "one PosLetter pair per wheel letter";
    EXPECT_TRUE(v.slotsEven);
    // The board set must be complete before the bonus loop, which uses it to keep the two lists
    // apart.
    std::set<std::string> board;
    for (const auto& w : v.words) {
        EXPECT_TRUE(lowerWord(w)) << w;
        EXPECT_GE(w.size(), 3u) << w;
        EXPECT_TRUE(spellable(w, v.letters)) << w << " cannot be spelled from the wheel";
        EXPECT_TRUE(board.insert(w).second) << "repeated board word " << w;
    }
    std::set<std::string> bonus;
    for (const auto& w : v.bonus) {
        EXPECT_TRUE(lowerWord(w)) << "bonus '" << w << "'";
        EXPECT_GE(w.size(), 3u) << w;
        EXPECT_TRUE(spellable(w, v.letters))
            << "bonus " << w << " cannot be spelled from the wheel";
        EXPECT_EQ(board.count(w), 0u) << w << " is a board word and a bonus word";
        EXPECT_TRUE(bonus.insert(w).second) << "repeated bonus word " << w;
    }
}

class StageLevels : public ::testing::Test {
protected:
    static const Table& table() { return loadTable("Stage/StageLevel"); }
};

TEST_F(StageLevels, WordsFitTheWheelAndBonusWordsAreApart) {
    // With too few rows, or none, the loop would pass having checked little, so the count comes
    // first.
    ASSERT_GE(static_cast<std::size_t>(table().size()), 150u);
    for (const int id : table().ids()) {
        SCOPED_TRACE("level " + std::to_string(id + 1));
        checkWords(readLevel(table(), id, true));
    }
}

TEST_F(StageLevels, WordsAreRealAndClean) {
    const auto dict = wordFile("/usr/share/dict/american-english");
    if (dict.empty()) GTEST_SKIP() << "the system word list is not installed";
    const auto blocked = wordFile(std::string(LW_TOOLS_DIR) + "/blocklist.txt");
    // An empty or missing blocklist would let any word pass, so here it is a failure and not a
    // skip.
    ASSERT_FALSE(blocked.empty());
    for (const int id : table().ids()) {
        SCOPED_TRACE("level " + std::to_string(id + 1));
        const auto v = readLevel(table(), id, true);
        std::vector<std::string> all = v.words;
        all.insert(all.end(), v.bonus.begin(), v.bonus.end());
        for (const auto& w : all) {
            EXPECT_EQ(dict.count(w), 1u) << w << " is not in the word list";
            EXPECT_EQ(blocked.count(w), 0u) << w << " is on the blocklist";
        }
    }
}

TEST_F(StageLevels, WheelsGrowFromThreeToSevenLetters) {
    std::size_t last = 0;
    std::set<std::size_t> sizes;
    for (const int id : table().ids()) {
        const auto v = readLevel(table(), id, true);
        // The wheel may keep its size or grow from row to row, but not shrink. Sizes 3, 3, 4, 5,
        // 6, 7 pass, while 3, 5, 4, 6, 7 fail here. A size left out is caught by the set compared
        // below.
        EXPECT_GE(v.letters.size(), last) << "level " << id + 1;
        last = v.letters.size();
        sizes.insert(last);
    }
    EXPECT_EQ(sizes, (std::set<std::size_t>{3, 4, 5, 6, 7}));
    const auto first = readLevel(table(), 0, true);
    EXPECT_EQ(first.letters.size(), 3u);
    EXPECT_TRUE(first.words.size() == 2 || first.words.size() == 3);
}

TEST_F(StageLevels, GridLayoutsFitAndDoNotOverlap) {
    int grids = 0, autofits = 0;
    for (const int id : table().ids()) {
        SCOPED_TRACE("level " + std::to_string(id + 1));
        const auto form = table().cell(id, "FormSize");
        // FormSize picks the layout: 1 places the words on the grid and -1 leaves them to the
        // auto-fit. "1.5" would also read as 1, which is why the text itself is searched for a
        // point below.
        const int mode = atoiLike(form);
        ASSERT_TRUE(mode == 1 || mode == -1) << "FormSize " << form;
        ASSERT_EQ(form.find('.'), std::string::npos) << "a fraction is cut to its integer part";
        const auto v = readLevel(table(), id, true);
        if (mode == -1) {
            ++autofits;
            continue;
        }
        ++grids;
        std::set<std::pair<int, int>> taken;
        for (std::size_t i = 0; i < v.words.size() && i < v.anchors.size(); ++i) {
            const int col = static_cast<int>(v.anchors[i].first);
            const int row = static_cast<int>(v.anchors[i].second);
            EXPECT_GE(col, 0);
            // The column after the last letter may be at most 9. A five-letter word at column 4
            // ends in column 8 and passes; at column 5 it fails.
            EXPECT_LE(col + static_cast<int>(v.words[i].size()), 9)
                << v.words[i] << " runs past column 8";
            EXPECT_TRUE(row >= 0 && row <= 5) << v.words[i] << " row " << row;
            // Words run to the right, one cell per letter. A three-letter word at column 2 of row
            // 1 takes (2,1), (3,1) and (4,1). Two words may not share a cell, not even for the
            // same letter.
            for (std::size_t j = 0; j < v.words[i].size(); ++j) {
                EXPECT_TRUE(taken.insert({col + static_cast<int>(j), row}).second)
                    << v.words[i] << " overlaps another word at column "
                    << col + static_cast<int>(j);
            }
        }
    }
    EXPECT_GT(grids, 0);
    EXPECT_GT(autofits, 0) << "larger boards use the auto-fit";
}

TEST_F(StageLevels, SpecialLettersPraiseWordsAndRewards) {
    int specials = 0, praises = 0;
    int lastScore = 0;
    for (const int id : table().ids()) {
        SCOPED_TRACE("level " + std::to_string(id + 1));
        const auto v = readLevel(table(), id, true);
        const auto special = table().cell(id, "SpecialWord");
        const auto particle = table().cell(id, "ParticleWord");
        checkSpecialWord(special, v.words);
        checkParticleWord(particle, v.words.size());
        // Adds 1 for a level that has special letters. The helpers return at once on "-1", so a
        // table holding nothing else would pass if these counts were not checked at the end.
        specials += special != "-1";
        praises += particle != "-1";
        const int score = atoiLike(table().cell(id, "TotalBonus"));
        EXPECT_GT(score, 0);
        EXPECT_GE(score, lastScore);
        EXPECT_GT(atoiLike(table().cell(id, "HideBonus")), 0);
        lastScore = score;
    }
    EXPECT_GT(specials, 0);
    EXPECT_GT(praises, 0);
}

TEST_F(StageLevels, WheelSlotsSitOnThePlate) {
    const auto plate = frameSize("GamePlay/pan_zi_2.png");
    ASSERT_TRUE(plate.has_value());
    for (const int id : table().ids()) {
        SCOPED_TRACE("level " + std::to_string(id + 1));
        const auto v = readLevel(table(), id, true);
        checkWheelSlots(v.slots, plate->width, plate->height);
    }
}

TEST(EventLevels, WordsQuestionsAndPixelPlacement) {
    const auto& t = loadTable("Stage/ActiveMap");
    ASSERT_GE(static_cast<std::size_t>(t.size()), 10u);
    const auto board = imageSize(readFile(resPath("Common/zi_mu_kuang.png")).value_or(""));
    const auto box = frameSize("GamePlay/di_kuang.png");
    const auto plate = frameSize("GamePlay/pan_zi_2.png");
    ASSERT_TRUE(board && box && plate);
    for (const int id : t.ids()) {
        SCOPED_TRACE("event level " + std::to_string(id + 1));
        const auto v = readLevel(t, id, false);
        checkWords(v);
        checkWheelSlots(v.slots, plate->width, plate->height);
        checkSpecialWord(t.cell(id, "SpecialWord"), v.words);
        checkParticleWord(t.cell(id, "ParticleWord"), v.words.size());
        const auto lines = split(t.cell(id, "Description"), '|');
        EXPECT_TRUE(lines.size() >= 1 && lines.size() <= 4) << "questions show for 1 to 4 lines";
        for (const auto& l : lines) EXPECT_FALSE(l.empty());

        // Here FormSize is a scale for the box picture, not the mode switch of the stage table, so
        // it must be above 0.
        const double scale = strtodLike(t.cell(id, "FormSize"));
        ASSERT_GT(scale, 0) << "event boxes use the pixel placement";
        const double bw = box->width * scale, bh = box->height * scale;
        struct Rect {
            double x0, y0, x1, y1;
        };
        std::vector<Rect> boxes;
        for (std::size_t i = 0; i < v.words.size() && i < v.anchors.size(); ++i) {
            // The pair is the centre of the word's first box in pixels, cut to whole numbers.
            const double X = std::trunc(v.anchors[i].first), Y = std::trunc(v.anchors[i].second);
            for (std::size_t j = 0; j < v.words[i].size(); ++j) {
                // Boxes stand 20 pixels apart: with bw at 80 the centres are X, X + 100 and X +
                // 200.
                const double x = X + static_cast<double>(j) * (bw + 20);
                const Rect r{x - bw / 2, Y - bh / 2, x + bw / 2, Y + bh / 2};
                EXPECT_TRUE(r.x0 >= 0 && r.x1 <= board->width && r.y0 >= 0 && r.y1 <= board->height)
                    << v.words[i] << " box " << j << " leaves the board";
                // The band from 250 to 520 is kept free. A box must end before 250 or begin after
                // 520, and one that touches either limit fails.
                EXPECT_TRUE(r.y1 < 250 || r.y0 > 520)
                    << v.words[i] << " box " << j << " covers the questions";
                for (const auto& o : boxes) {
                    // Two boxes overlap when they do so on both axes. The strict signs let boxes
                    // share an edge.
                    EXPECT_FALSE(r.x0 < o.x1 && o.x0 < r.x1 && r.y0 < o.y1 && o.y0 < r.y1)
                        << v.words[i] << " box " << j << " overlaps another box";
                }
                boxes.push_back(r);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Map pages, jars, texts, server address, sounds and the loading lists

TEST(MapPages, ButtonsFollowThePageClearOfTheHud) {
    const auto& t = loadTable("box/PicMap");
    ASSERT_GE(static_cast<std::size_t>(t.size()), 3u);
    // The id, ImageName and buttonPos1 to buttonPos15 make 17.
    EXPECT_EQ(t.names().size(), 17u);
    for (const int id : t.ids()) {
        SCOPED_TRACE("page row " + std::to_string(id));
        const auto image = t.cell(id, "ImageName");
        const auto size = imageSize(readFile(resPath(image)).value_or(""));
        ASSERT_TRUE(size.has_value()) << image;
        // The limits on the button positions below are written for this page size, so a page of
        // another size has to fail.
        EXPECT_EQ(size->width, 870);
        EXPECT_EQ(size->height, 1430);
        std::vector<std::pair<int, int>> pts;
        for (int j = 1; j <= 15; ++j) {
            const auto parts = split(t.cell(id, "buttonPos" + std::to_string(j)), '|');
            ASSERT_EQ(parts.size(), 2u) << "slot " << j;
            for (const auto& p : parts) {
                ASSERT_TRUE(!p.empty() && std::all_of(p.begin(), p.end(), ::isdigit))
                    << "slot " << j;
            }
            const int x = atoiLike(parts[0]), y = atoiLike(parts[1]);
            // Buttons are about 104 across; the score and coin boxes take the top band and the
            // event button and its countdown hang down the upper left.
            EXPECT_TRUE(x >= 60 && x <= 810 && y >= 60) << "slot " << j << " leaves the page";
            // y grows upward, so y + 52 is the button's top edge. The limit is 1280: y = 1228
            // passes and 1229 fails.
            EXPECT_LE(y + 52, 1430 - 150) << "slot " << j << " is under the top HUD";
            // A slot is refused when both conditions hold. At (200, 1000) the left edge is 148 and
            // the top edge 1052, which fails; moved to x = 250 the left edge is 198 and it passes.
            EXPECT_FALSE(x - 52 < 190 && y + 52 > 1050)
                << "slot " << j << " is under the event button";
            // pts holds the earlier slots of this page. A slot is added after the loop, or it
            // would be measured against itself at distance 0.
            for (const auto& [px, py] : pts) {
                EXPECT_GE(std::hypot(x - px, y - py), 120.0)
                    << "slot " << j << " touches another slot";
            }
            pts.emplace_back(x, y);
        }
    }
}

TEST(Jars, CountsAddUpAndRewardsRise) {
    const auto& t = loadTable("box/HiddenWord");
    ASSERT_GE(static_cast<std::size_t>(t.size()), 19u);
    int upto = 0, lastNeed = 0, lastCoin = 0;
    for (const int id : t.ids()) {
        SCOPED_TRACE("jar " + std::to_string(id + 1));
        const int need = atoiLike(t.cell(id, "word_count"));
        const int total = atoiLike(t.cell(id, "word_counts"));
        const auto coinText = t.cell(id, "reward_coin");
        EXPECT_GT(need, 0) << "the popup divides by the need";
        // Needs of 5, 5 and 8 must come with totals of 5, 10 and 18.
        upto += need;
        EXPECT_EQ(total, upto) << "word_counts is the running sum of word_count";
        EXPECT_GE(need, lastNeed);
        // Converting to a number and back must give the same text, which refuses "010" and "10x".
        EXPECT_EQ(std::to_string(atoiLike(coinText)), coinText)
            << "the label shows the cell as written";
        EXPECT_GT(atoiLike(coinText), 0);
        EXPECT_GE(atoiLike(coinText), lastCoin);
        lastNeed = need;
        lastCoin = atoiLike(coinText);
    }
}

// Markup of the one- and two-button dialogs: sections at '%', parts at '|'.
void checkMarkup(const std::string& text, std::size_t captions) {
    const auto sections = split(text, '%');
    // One section comes first, then the captions, then one to four lines. With one caption that is
    // 3 to 6 sections, with two it is 4 to 7.
    ASSERT_GE(sections.size(), captions + 2) << "without a line the placeholders stay: " << text;
    ASSERT_LE(sections.size(), captions + 5) << "at most four lines: " << text;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const auto parts = split(sections[i], '|');
        // Captions are text alone. The other sections are text and colour, as in "a|1%b%c|-1" with
        // one caption.
        const bool caption = i >= 1 && i <= captions;
        ASSERT_EQ(parts.size(), caption ? 1u : 2u) << "section " << i + 1 << " of " << text;
        EXPECT_FALSE(parts[0].empty()) << "section " << i + 1 << " of " << text;
        if (!caption) {
            const int colour = atoiLike(parts[1]);
            EXPECT_TRUE(colour == -1 || (colour >= 1 && colour <= 9))
                << "colour in " << sections[i];
            EXPECT_EQ(std::to_string(colour), parts[1]);
        }
    }
}

TEST(DialogTexts, EveryUsedRowHasItsTextInItsForm) {
    const auto& t = loadTable("tip/tipConfig");
    ASSERT_GE(static_cast<std::size_t>(t.size()), 24u);
    // Rows 17 and 18 are in none of the three sets because checkMarkup covers them, and 19 and 20
    // are skipped. A row whose text changes its form has to change its set here, or it is held to
    // the wrong rules.
    const std::set<int> dialogs = {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 15, 16, 21, 23};
    const std::set<int> plainToasts = {1, 10};
    const std::set<int> toasts = {13, 14, 22};
    for (int id = 1; id <= 23; ++id) {
        if (id == 19 || id == 20) continue;
        SCOPED_TRACE("tip row " + std::to_string(id));
        for (const char* col : {"english", "chinese"}) {
            const auto text = t.cell(id, col);
            // A missing row or column also reads as empty text, so this catches those too.
            ASSERT_FALSE(text.empty()) << col;
            if (dialogs.count(id)) {
                EXPECT_LE(split(text, '|').size(), 4u) << "a dialog shows at most four lines";
            }
            if (plainToasts.count(id)) {
                EXPECT_EQ(text.find('#'), std::string::npos) << "this toast shows '#' as it stands";
                EXPECT_EQ(text.find('|'), std::string::npos);
            }
            if (toasts.count(id)) {
                EXPECT_EQ(text.find('|'), std::string::npos) << "a toast is one line";
            }
            if (id == 17) checkMarkup(text, 1);
            if (id == 18) checkMarkup(text, 2);
        }
        if (dialogs.count(id)) {
            EXPECT_FALSE(t.cell(id, "title").empty());
        }
    }
}

TEST(ServerAddress, PointsAtTheBundledAccountServer) {
    const auto& t = loadTable("Stage/NetConfig");
    ASSERT_TRUE(t.hasRow(0));
    EXPECT_EQ(t.cell(0, "ipPhone"), "127.0.0.1");
    EXPECT_EQ(t.cell(0, "ipPc"), "127.0.0.1");
    EXPECT_EQ(t.cell(0, "port"), "47230");
}

// The MPEG audio frame header at the start of an MP3 file (after any ID3v2 tag): MPEG-1
// Layer III at 44.1 kHz.
bool mp3At44k(const std::string& bytes) {
    std::size_t at = 0;
    if (bytes.size() >= 10 && bytes.compare(0, 3, "ID3") == 0) {
        // The tag length is stored as four bytes of 7 bits each and leaves out the 10-byte tag
        // header. Bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the frame is looked for at 267.
        at = 10 + ((static_cast<std::size_t>(bytes[6] & 0x7f) << 21) |
                   (static_cast<std::size_t>(bytes[7] & 0x7f) << 14) |
                   (static_cast<std::size_t>(bytes[8] & 0x7f) << 7) |
                   static_cast<std::size_t>(bytes[9] & 0x7f));
    }
    // This also covers a tag length that points past the end, before a byte there is read.
    if (bytes.size() < at + 4) return false;
    // A char may be signed, so the bytes are made unsigned before they are shifted or compared
    // with 0xff.
    const auto b1 = static_cast<unsigned char>(bytes[at + 1]);
    const auto b2 = static_cast<unsigned char>(bytes[at + 2]);
    const bool sync = static_cast<unsigned char>(bytes[at]) == 0xff && (b1 & 0xe0) == 0xe0;
    // Header bytes FF FB 90 pass: FB has version bits 3 and layer bits 1, and 90 has rate bits 0
    // and bitrate index 9.
    const bool mpeg1 = ((b1 >> 3) & 3) == 3;
    const bool layer3 = ((b1 >> 1) & 3) == 1;
    const bool rate44k = ((b2 >> 2) & 3) == 0;
    // In the standard, index 0 means a free bitrate and 15 is not allowed. Both are refused here.
    const bool bitrate = (b2 >> 4) != 0 && (b2 >> 4) != 15;
    return sync && mpeg1 && layer3 && rate44k && bitrate;
}

TEST(Sounds, EveryListedSoundIsInTheFormatItsNameSays) {
    const auto& t = loadTable("Audio/AudioConfig");
    const std::set<std::string> expected = {
        "Audio/backgroundMusic.mp3",  "Audio/btnClick.wav",          "Audio/linkLetterSound.mp3",
        "Audio/foundLetterSound.mp3", "Audio/particleWordSound.mp3", "Audio/hideWordSound.mp3",
        "Audio/addCoinSound.mp3"};
    std::set<std::string> listed;
    for (const int id : t.ids()) {
        const auto path = t.cell(id, "path");
        const int type = atoiLike(t.cell(id, "type"));
        SCOPED_TRACE(path);
        listed.insert(path);
        EXPECT_EQ(type, path == "Audio/backgroundMusic.mp3" ? 1 : 2);
        const auto bytes = readFile(resPath(path)).value_or("");
        ASSERT_GT(bytes.size(), 1000u);
        const auto w = waveInfo(bytes);
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".mp3") == 0) {
            EXPECT_FALSE(w.has_value()) << "a WAVE file under an MP3 name";
            EXPECT_TRUE(mp3At44k(bytes)) << "not an MPEG-1 Layer III file at 44.1 kHz";
            continue;
        }
        ASSERT_TRUE(w.has_value()) << "not a RIFF WAVE file";
        EXPECT_EQ(w->format, 1) << "PCM";
        EXPECT_EQ(w->bitsPerSample, 16);
        EXPECT_EQ(w->sampleRate, 44100);
        EXPECT_TRUE(w->channels == 1 || w->channels == 2);
        EXPECT_GT(w->dataBytes, 0u);
        // A sample frame is 2 bytes per channel, so stereo data must be a multiple of 4. A
        // remainder means a cut frame.
        EXPECT_EQ(w->dataBytes % static_cast<std::uint32_t>(2 * w->channels), 0u);
    }
    EXPECT_EQ(listed, expected);
}

TEST(LoadingLists, EveryPathExistsAndEverySheetIsListed) {
    const auto& images = loadTable("Loading/LoadingImage");
    std::set<std::string> loose;
    for (const int id : images.ids()) {
        const auto path = images.cell(id, "path");
        EXPECT_TRUE(imageSize(readFile(resPath(path)).value_or("")).has_value()) << path;
        EXPECT_TRUE(loose.insert(path).second) << "listed twice: " << path;
    }
    // Every loose picture under res/ (the sheet textures aside) is preloaded.
    const std::filesystem::path root(LW_RES_DIR);
    std::size_t onDisk = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const auto ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".png" && ext != ".jpg")) continue;
        // Made relative and with forward slashes, so that it can match a path as the table writes
        // it.
        const auto rel = std::filesystem::relative(e.path(), root).generic_string();
        if (rel.starts_with("sheets/")) continue;
        ++onDisk;
        EXPECT_EQ(loose.count(rel), 1u) << rel << " is not in Loading/LoadingImage";
    }
    // Together with the lookup in the loop, equal counts show that the list names no picture
    // beyond those found on disk.
    EXPECT_EQ(onDisk, loose.size());
    const auto& lists = loadTable("Loading/LoadingListImage");
    std::set<std::string> prefixes;
    for (const int id : lists.ids()) {
        const auto tex = lists.cell(id, "path");
        const auto sheetPath = lists.cell(id, "plistname");
        SCOPED_TRACE(sheetPath);
        EXPECT_TRUE(imageSize(readFile(resPath(tex)).value_or("")).has_value()) << tex;
        const auto sheet = parseSheet(readFile(resPath(sheetPath)).value_or(""));
        ASSERT_TRUE(sheet.ok) << sheet.error;
        EXPECT_EQ(sheet.texture, tex) << "the list pairs the sheet with its own texture";
        for (const auto& f : sheet.frames) prefixes.insert(f.name.substr(0, f.name.find('/')));
    }
    // The match is exact, so a new frame folder has to be added here, and one that no sheet holds
    // any longer fails.
    EXPECT_EQ(prefixes,
              (std::set<std::string>{"Common", "GamePlay", "MainScene", "SettingsScene",
                                     "PickScene", "PausedLayer", "RewardLayer", "ShopScene",
                                     "SignLayer", "StageClearLayer", "TutorialLayer"}));
    EXPECT_GE(loadTable("Loading/LoadingEffect").size(), 1);
}

}  // namespace
