// The found-word lists, the local word store and the text utilities.

#include <sqlite3.h>

#include <fstream>

#include "tests/game_core/core_env.h"
#include "tests/support/CaseName.h"

namespace core_test {
namespace {

// Checks two text helpers, split and stringReplace, then the found-word lists kept in the settings
// store, and last the word rows kept per level in an SQLite file. The helpers run over tables of
// inputs and expected results. The storage tests write and read through ui(), and look at the
// settings or the database file directly where the stored form matters. Where survival is tested,
// the manager and director are destroyed between writing and reading, so the next ui() call has to
// load from disk. The last two tests spoil the database path first and expect the words to be held
// in memory instead.
struct SplitCase {
    const char* name;
    std::string text;
    std::string sep;
    std::vector<std::string> pieces;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, KeepsEmptyPiecesAndGivesNothingForAnEmptyText) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(UiManager::split(c.text, c.sep), c.pieces);
}

// Text with n separators gives n + 1 pieces: "ab|cd||ef" holds three and gives four, the third one
// empty. Empty text is the exception, giving no pieces instead of one empty piece. A two-character
// separator counts only as a whole, so "a%b" stays in one piece.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTest,
    ::testing::Values(
        SplitCase{"EmptyText", "", "|", {}}, SplitCase{"NoSeparator", "word", "|", {"word"}},
        SplitCase{"EmptyPieceBetweenTwoSeparators", "ab|cd||ef", "|", {"ab", "cd", "", "ef"}},
        SplitCase{"TrailingSeparator", "ab|", "|", {"ab", ""}},
        SplitCase{"LeadingSeparator", "|ab", "|", {"", "ab"}},
        SplitCase{"SeparatorAlone", "|", "|", {"", ""}},
        SplitCase{"OtherSeparator", "cat/dog/emu", "/", {"cat", "dog", "emu"}},
        SplitCase{"TwoCharacterSeparator", "a%%b", "%%", {"a", "b"}},
        SplitCase{"HalfOfATwoCharacterSeparator", "a%b", "%%", {"a%b"}}),
    lwtest::caseName);

struct ReplaceCase {
    const char* name;
    std::string text;
    std::string expected;
};

class StringReplaceTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(StringReplaceTest, TurnsEveryHashIntoAComma) {
    EXPECT_EQ(UiManager::stringReplace(GetParam().text, "#"), GetParam().expected);
}

// Neighbouring hashes are not merged: "#a##b#" holds four and comes back with four commas.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringReplaceTest,
    ::testing::Values(ReplaceCase{"EmptyText", "", ""}, ReplaceCase{"NoHash", "plain", "plain"},
                      ReplaceCase{"OneHash", "well# done", "well, done"},
                      ReplaceCase{"HashesAtTheEndsAndSideBySide", "#a##b#", ",a,,b,"}),
    lwtest::caseName);

TEST_F(CoreTest, FoundWordListsAreStoredJoinedAndSurviveANewManager) {
    std::vector<std::string> words{"cat", "act", "tac"};
    // The push functions take an iterator to the word, not the word itself.
    for (auto it = words.begin(); it != words.end(); ++it) ui()->PushSaveGamePlayRightWord(it);
    std::vector<std::string> event{"sun"};
    ui()->PushActiveSaveGamePlayRightWord(event.begin());
    EXPECT_EQ(lw::UserDefault::getInstance()->getStringForKey("rightword"), "cat/act/tac");
    EXPECT_EQ(lw::UserDefault::getInstance()->getStringForKey("activerightword"), "sun");

    // A new manager (and settings store) over the same data folder.
    frame();
    // The settings store has to go as well, or the next read could be answered from values still
    // in memory and would prove nothing about the file.
    ui()->Destroy();
    lw::Director::destroyInstance();
    lw::UserDefault::destroyInstance();
    EXPECT_EQ(ui()->SaveGamePlayRightWord(), words);
    EXPECT_EQ(ui()->SaveActiveGamePlayRightWord(), event);

    ui()->ClearGamePlayRightWord();
    EXPECT_EQ(lw::UserDefault::getInstance()->getStringForKey("rightword"), "");
    // Clearing stores an empty text and keeps the key, so hasKey does not tell whether there are
    // words.
    EXPECT_TRUE(lw::UserDefault::getInstance()->hasKey("rightword"));
    frame();
    ui()->Destroy();
    lw::Director::destroyInstance();
    lw::UserDefault::destroyInstance();
    // The empty stored text must read back as no words, not as a list with one empty word.
    EXPECT_TRUE(ui()->SaveGamePlayRightWord().empty());
    EXPECT_EQ(ui()->SaveActiveGamePlayRightWord(), event) << "the event list is kept apart";
}

TEST_F(CoreTest, WordStoreLivesInTheWritableFolder) {
    ui();
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dataDir_) / "fern84.db"));
}

// A level's scored words sit under the negated level number, so 7 and -7 are separate rows.
// AddPlayerData writes only where no row exists and update only where one does, so a caller has to
// add a row before rewriting it. An absent row reads as an empty text.
TEST_F(CoreTest, WordStoreKeepsRowsPerLevelAndScoredRowsApart) {
    EXPECT_EQ(ui()->queryDd(7), "");
    std::string found = "tea|eat";
    std::string scored = "tea";
    ui()->AddPlayerData(7, found);
    ui()->AddPlayerData(-7, scored);
    EXPECT_EQ(ui()->queryDd(7), "tea|eat");
    EXPECT_EQ(ui()->queryDd(-7), "tea");
    EXPECT_EQ(ui()->queryDd(8), "");

    std::string again = "other";
    ui()->AddPlayerData(7, again);
    EXPECT_EQ(ui()->queryDd(7), "tea|eat") << "an existing row is kept";

    ui()->update(7, "tea|eat|ate");
    EXPECT_EQ(ui()->queryDd(7), "tea|eat|ate");
    ui()->update(9, "nothing");
    EXPECT_EQ(ui()->queryDd(9), "") << "a rewrite inserts nothing";
}

TEST_F(CoreTest, WordStoreKeepsQuotesBarsAndStatementTextUnchanged) {
    // Pasted unescaped into a quoted SQL value, the third text would close the value and drop the
    // table. It has to come back as plain text.
    const std::vector<std::string> texts{"it's|o'clock", "say \"hi\"|x",
                                         "a'); drop table user_tble;--", "||", "semi;colon|%"};
    int uid = 100;
    for (const std::string& t : texts) {
        // The copy keeps the comparison with t valid even if the call changes its argument.
        std::string copy = t;
        ui()->AddPlayerData(uid, copy);
        EXPECT_EQ(ui()->queryDd(uid), t);
        ui()->update(uid, t + "|'");
        EXPECT_EQ(ui()->queryDd(uid), t + "|'");
        ++uid;
    }
    // Every row is still there: no text ran as a statement.
    for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
        EXPECT_EQ(ui()->queryDd(100 + i), texts[i] + "|'");
    }
    // A separate connection counts what reached the file, not what the manager remembers. Five
    // texts must give five rows, which also shows that update added none.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dataDir_ + "/fern84.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // SQLite looks up table names while preparing, so this step would already fail if the table
    // were gone.
    ASSERT_EQ(sqlite3_prepare_v2(db, "select count(*) from user_tble", -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), static_cast<int>(texts.size()));
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // one open.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST_F(CoreTest, WordStoreSurvivesANewManager) {
    std::string words = "sip|pis";
    ui()->AddPlayerData(12, words);
    frame();
    ui()->Destroy();
    lw::Director::destroyInstance();
    EXPECT_EQ(ui()->queryDd(12), "sip|pis");
}

TEST_F(CoreTest, UnopenableWordStoreKeepsItsWordsForTheSession) {
    // The database path is taken by a folder: nothing can be opened there.
    const std::filesystem::path path = std::filesystem::path(dataDir_) / "fern84.db";
    // This has to come before the test's first ui() call, since that call creates the database
    // file.
    std::filesystem::create_directories(path);
    std::string words = "lost";
    ui()->AddPlayerData(1, words);
    EXPECT_EQ(ui()->queryDd(1), "lost") << "found words stay known for the session";
    std::string again = "other";
    ui()->AddPlayerData(1, again);
    EXPECT_EQ(ui()->queryDd(1), "lost") << "an existing row is kept";
    ui()->update(1, "lost|too");
    EXPECT_EQ(ui()->queryDd(1), "lost|too");
    EXPECT_EQ(ui()->queryDd(2), "");
    EXPECT_TRUE(std::filesystem::is_directory(path)) << "the folder is left as it is";
}

TEST_F(CoreTest, WordStoreThatCannotBeWrittenKeepsItsWordsForTheSession) {
    // A file that is not a database: it opens, but no statement runs on it.
    const std::filesystem::path path = std::filesystem::path(dataDir_) / "fern84.db";
    // SQLite does not read the file header until a statement needs it, which is why opening
    // succeeds and the first statement fails.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
    std::string words = "tea";
    ui()->AddPlayerData(3, words);
    EXPECT_EQ(ui()->queryDd(3), "tea");
    ui()->update(3, "tea|eat");
    EXPECT_EQ(ui()->queryDd(3), "tea|eat");
    // With a working database, update on an absent row stores nothing. Here the words are kept in
    // memory without a prior AddPlayerData.
    ui()->update(4, "never inserted");
    EXPECT_EQ(ui()->queryDd(4), "never inserted") << "kept for the session all the same";
}

}  // namespace
}  // namespace core_test
