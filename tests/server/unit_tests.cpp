// The pieces of the account server on their own: digest, configuration, frame intake, the
// sign-in calendar and the store.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "server/AccountService.h"
#include "server/Config.h"
#include "server/FrameIntake.h"
#include "server/Sha256.h"
#include "server/Store.h"
#include "tests/server/Harness.h"

namespace {

using lwsrv::FrameIntake;

TEST(Sha256, KnownDigests) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 56 bytes: the length no longer fits the first padding block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        auto d = lwsrv::sha256(c.input);
        EXPECT_EQ(lwsrv::toHex(d.data(), d.size()), c.digest) << "input size " << c.input.size();
    }
}

TEST(RandomAccountId, HexOf128BitsAndDistinct) {
    std::string a = lwsrv::randomAccountId();
    std::string b = lwsrv::randomAccountId();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, b);
}

TEST(Config, DefaultsAndOverrides) {
    lwsrv::Config c;
    std::string error;
    ASSERT_TRUE(lwsrv::parseConfig("", c, error)) << error;
    EXPECT_EQ(c.hintPrice, 25);
    EXPECT_EQ(c.appVersion, "1|1|60|0");

    ASSERT_TRUE(
        lwsrv::parseConfig("# comment\n\n hint_price = 30 \r\n"
                           "app_version = 120|118|60|2\n"
                           "event_text = Spring = here|2%Go%Later%Come and play|1\n"
                           "event_start=-5\n"
                           "db_sync = normal\n",
                           c, error))
        << error;
    EXPECT_EQ(c.hintPrice, 30);
    EXPECT_EQ(c.appVersion, "120|118|60|2");
    EXPECT_EQ(c.eventText, "Spring = here|2%Go%Later%Come and play|1");
    EXPECT_EQ(c.eventStart, -5);
    EXPECT_FALSE(c.syncFull);
}

TEST(Config, RejectsBadLines) {
    const char* bad[] = {
        "no_such_key = 1\n",     "hint_price\n",
        "hint_price = 12x\n",    "hint_price = -1\n",
        "app_version = 1|2|3\n", "app_version = 1|2|x|4\n",
        "db_sync = sometimes\n", "event_end = 99999999999\n",
    };
    for (const char* text : bad) {
        lwsrv::Config c;
        std::string error;
        EXPECT_FALSE(lwsrv::parseConfig(text, c, error)) << text;
        EXPECT_NE(error.find("line 1"), std::string::npos) << text << ": " << error;
    }
}

// The event dialog needs "title|colour", two captions and one to four "text|colour" lines.
struct EventTextCase {
    const char* name;
    const char* text;
    bool accepted;
};

void PrintTo(const EventTextCase& c, std::ostream* os) {
    *os << c.name;
}

class EventText : public ::testing::TestWithParam<EventTextCase> {};

TEST_P(EventText, IsCheckedForTheDialogsSections) {
    const EventTextCase& c = GetParam();
    lwsrv::Config config;
    std::string error;
    bool ok = lwsrv::parseConfig(std::string("event_text = ") + c.text + "\n", config, error);
    EXPECT_EQ(ok, c.accepted) << error;
    if (!c.accepted) {
        EXPECT_NE(error.find("event_text"), std::string::npos) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Config, EventText,
    ::testing::Values(EventTextCase{"OneLine", "Winter event|2%Go%Later%Play the winter levels!|1",
                                    true},
                      EventTextCase{"FourLines", "T|2%Go%Later%a|1%b|1%c|-1%d|3", true},
                      EventTextCase{"NoLineAfterTheCaptions", "Winter event|2%Go%Later", false},
                      EventTextCase{"OnlyATitle", "Winter event|2", false},
                      EventTextCase{"FiveLines", "T|2%Go%Later%a|1%b|1%c|1%d|1%e|1", false},
                      EventTextCase{"TitleWithoutColour", "Winter event%Go%Later%Play|1", false},
                      EventTextCase{"CaptionWithABar", "T|2%Go|1%Later%Play|1", false},
                      EventTextCase{"LineWithoutColour", "T|2%Go%Later%Play now", false},
                      EventTextCase{"LineWithTwoBars", "T|2%Go%Later%Play|1|2", false}),
    [](const ::testing::TestParamInfo<EventTextCase>& info) { return info.param.name; });

TEST(Config, EmptyEventTextMeansNoEvent) {
    lwsrv::Config config;
    std::string error;
    EXPECT_TRUE(lwsrv::parseConfig("event_text =\n", config, error)) << error;
    EXPECT_TRUE(config.eventText.empty());
}

TEST(FrameIntake, CutsFramesFromAnyPieces) {
    std::string stream = lwsrv::makeFrame(257, "hello") + lwsrv::makeFrame(1, "") +
                         lwsrv::makeFrame(6, std::string(300, 'x'));
    FrameIntake in;
    std::vector<lwsrv::Frame> got;
    for (char ch : stream) {  // one byte at a time
        ASSERT_TRUE(in.push(&ch, 1));
        while (auto f = in.pop()) got.push_back(*f);
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].id, 257);
    EXPECT_EQ(got[0].body, "hello");
    EXPECT_EQ(got[1].id, 1);
    EXPECT_EQ(got[1].body, "");
    EXPECT_EQ(got[2].body.size(), 300u);
    EXPECT_EQ(in.pending(), 0u);

    FrameIntake whole;
    ASSERT_TRUE(whole.push(stream.data(), stream.size()));
    int count = 0;
    while (whole.pop()) ++count;
    EXPECT_EQ(count, 3);
}

TEST(FrameIntake, LengthFieldLimits) {
    struct Case {
        std::uint32_t length;
        bool accepted;
    };
    const Case cases[] = {{0, false},
                          {1, false},
                          {2, true},
                          {lwsrv::kMaxFrameLength, true},
                          {lwsrv::kMaxFrameLength + 1, false},
                          {0x80000000u, false}};
    for (const Case& c : cases) {
        std::string header = {
            char(c.length >> 24), char(c.length >> 16), char(c.length >> 8), char(c.length), 0, 1};
        FrameIntake in;
        EXPECT_EQ(in.push(header.data(), header.size()), c.accepted) << c.length;
        EXPECT_EQ(in.broken(), !c.accepted) << c.length;
        if (c.accepted) {
            // The body arrives later; the frame is handed out only when it is complete.
            std::string body(c.length - 2, 'b');
            if (!body.empty()) {
                EXPECT_FALSE(in.pop().has_value());
                ASSERT_TRUE(in.push(body.data(), body.size()));
            }
            auto f = in.pop();
            ASSERT_TRUE(f.has_value()) << c.length;
            EXPECT_EQ(f->body.size(), c.length - 2);
        } else {
            EXPECT_FALSE(in.pop().has_value());
            char more = 0;
            EXPECT_FALSE(in.push(&more, 1));
        }
    }
}

TEST(FrameIntake, GoodFrameBeforeBadLengthIsStillHandedOut) {
    std::string stream = lwsrv::makeFrame(3, "ok") + std::string("\0\0\0\1\0\0", 6);
    FrameIntake in;
    in.push(stream.data(), stream.size());
    auto f = in.pop();
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->body, "ok");
    EXPECT_FALSE(in.pop().has_value());
    EXPECT_TRUE(in.broken());
}

TEST(SignView, StreakFollowsTheDays) {
    struct Case {
        bool hasSigned;
        std::int64_t lastDay;
        std::int64_t streak;
        std::int64_t today;
        int registernum;
        bool signedToday;
    };
    const Case cases[] = {
        {false, 0, 0, 100, 0, false},  // never signed
        {true, 99, 3, 100, 3, false},  // signed yesterday: the streak goes on
        {true, 100, 4, 100, 4, true},  // signed today
        {true, 98, 3, 100, 0, false},  // a missed day starts again
        {true, 99, 7, 100, 0, false},  // a full week is behind: day 1 again
        {true, 101, 2, 100, 2, true},  // clock went back: no second reward
    };
    for (const Case& c : cases) {
        lwsrv::Account a;
        a.hasSigned = c.hasSigned;
        a.lastSignDay = c.lastDay;
        a.streak = c.streak;
        lwsrv::SignView v = lwsrv::signView(a, c.today);
        EXPECT_EQ(v.registernum, c.registernum) << c.lastDay << "/" << c.streak;
        EXPECT_EQ(v.signedToday, c.signedToday) << c.lastDay << "/" << c.streak;
    }
}

TEST(DayOf, FloorsNegativeTimes) {
    EXPECT_EQ(lwsrv::dayOf(0), 0);
    EXPECT_EQ(lwsrv::dayOf(86399), 0);
    EXPECT_EQ(lwsrv::dayOf(86400), 1);
    EXPECT_EQ(lwsrv::dayOf(-1), -1);
}

TEST(Store, KeepsOnlyTheDigestOfAccountIds) {
    lwtest::TempDir dir;
    std::string db = dir.file("accounts.db");
    std::string id = lwsrv::randomAccountId();
    {
        lwsrv::Store store(db, false);
        std::int64_t a = store.createAccount(lwsrv::sha256(id), 7, 1);
        auto found = store.findAccount(lwsrv::sha256(id));
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, a);
        EXPECT_FALSE(store.findAccount(lwsrv::sha256(id + "0")).has_value());
        auto acc = store.load(a);
        ASSERT_TRUE(acc.has_value());
        EXPECT_EQ(acc->money, 7);
        EXPECT_EQ(acc->roleId, 0);
        EXPECT_FALSE(acc->hasSigned);
    }
    // The file holds neither the id text nor its raw bytes.
    std::string bytes;
    for (const char* suffix : {"", "-wal"}) {
        std::FILE* f = std::fopen((db + suffix).c_str(), "rb");
        if (!f) continue;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
    }
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find(id), std::string::npos);
}

// A store that flushes its log after each commit writes the log ahead with zeros, so that a
// flush does not also have to grow the file; what it commits must still be read back from a
// copy of the files taken while it runs, as a crash leaves them (no log index beside them).
// The size a full-sync store writes its log ahead to: the header and 2000 frames of 4096-byte
// pages, twice the 1000 pages between two checkpoints.
constexpr std::uintmax_t kPresizedLog = 32 + 2000u * (4096 + 24);

std::uintmax_t logSize(const std::string& db) {
    std::error_code ec;
    auto size = std::filesystem::file_size(db + "-wal", ec);
    EXPECT_FALSE(ec) << db << "-wal: " << ec.message();
    return ec ? 0 : size;
}

// The database and its log as a crash would leave them, in a folder of their own.
void copyAsCrashed(const std::string& db, const lwtest::TempDir& to) {
    for (const char* suffix : {"", "-wal"}) {
        std::filesystem::copy_file(db + suffix, to.file(std::string("a.db") + suffix));
    }
}

std::int64_t changeMoney(lwsrv::Store& store, std::int64_t account, std::int64_t money) {
    store.begin();
    store.stepBegin();
    auto acc = *store.load(account);
    acc.money = money;
    acc.version = money;
    store.save(acc);
    store.stepEnd();
    store.commit();
    return money;
}

TEST(Store, ShorterLogLeftByACrashIsWrittenAheadWithItsCommitsKept) {
    lwtest::TempDir dir;
    std::string db = dir.file("a.db");
    lwsrv::Store first(db, false);
    std::int64_t a = first.createAccount(lwsrv::sha256("a"), 0, 1);
    for (int money = 1; money <= 3; ++money) changeMoney(first, a, money);
    lwtest::TempDir crashed;
    copyAsCrashed(db, crashed);
    std::string copy = crashed.file("a.db");
    ASSERT_LT(logSize(copy), kPresizedLog);
    {
        lwsrv::Store reopened(copy, true, true);
        EXPECT_EQ(logSize(copy), kPresizedLog);
        auto acc = reopened.load(a);
        ASSERT_TRUE(acc.has_value());
        EXPECT_EQ(acc->money, 3);
        EXPECT_EQ(acc->version, 3);
        // And they read back after another crash, from the log as written ahead.
        lwtest::TempDir again;
        copyAsCrashed(copy, again);
        lwsrv::Store third(again.file("a.db"), true, true);
        EXPECT_EQ(third.load(a)->money, 3);
    }
}

TEST(Store, LongerLogIsLeftAsItIs) {
    lwtest::TempDir dir;
    std::string db = dir.file("a.db");
    lwsrv::Store first(db, false);
    std::int64_t a = first.createAccount(lwsrv::sha256("a"), 7, 1);
    lwtest::TempDir crashed;
    copyAsCrashed(db, crashed);
    std::string copy = crashed.file("a.db");
    std::filesystem::resize_file(copy + "-wal", kPresizedLog + 4096);
    lwsrv::Store reopened(copy, true, true);
    EXPECT_EQ(logSize(copy), kPresizedLog + 4096);
    EXPECT_EQ(reopened.load(a)->money, 7);
}

// Another connection (another server, an SQLite tool) writing the same database may append
// frames past the log's end at any time it holds the write lock: the log is not written ahead
// meanwhile, where those frames would go.
TEST(Store, LogIsNotWrittenAheadWhileAnotherConnectionHoldsTheWriteLock) {
    lwtest::TempDir dir;
    std::string db = dir.file("a.db");
    lwsrv::Store store(db, false);
    store.createAccount(lwsrv::sha256("a"), 0, 1);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto before = logSize(db);
    ASSERT_LT(before, kPresizedLog);
    std::string why;
    EXPECT_TRUE(store.prepareSync(why)) << why;
    EXPECT_EQ(logSize(db), before);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

TEST(Store, FullSyncLogIsWrittenAheadAndItsCommitsReadBackAfterACrash) {
    lwtest::TempDir dir;
    std::string db = dir.file("a.db");
    lwsrv::Store store(db, true, true);
    std::error_code ec;
    auto size = std::filesystem::file_size(db + "-wal", ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(size, kPresizedLog);
    std::int64_t a = store.createAccount(lwsrv::sha256("a"), 0, 1);
    std::string why;
    for (int money = 1; money <= 3; ++money) {
        changeMoney(store, a, money);
        ASSERT_TRUE(store.prepareSync(why)) << why;
        ASSERT_TRUE(store.syncLog(why)) << why;
    }
    lwtest::TempDir copy;
    for (const char* suffix : {"", "-wal"}) {
        std::filesystem::copy_file(db + suffix, copy.file(std::string("a.db") + suffix));
    }
    lwsrv::Store reopened(copy.file("a.db"), true, true);
    auto acc = reopened.load(a);
    ASSERT_TRUE(acc.has_value());
    EXPECT_EQ(acc->money, 3);
    EXPECT_EQ(acc->version, 3);
}

// Under commits that never pause, each flushed as the server flushes them, the log keeps
// starting again from its beginning: it stays within what was written ahead, so that no flush
// has to grow the file, and what was committed last is what reads back.
TEST(Store, LogUnderSteadyCommitsStartsAgainWithinWhatWasWrittenAhead) {
    lwtest::TempDir dir;
    std::string db = dir.file("a.db");
    lwsrv::Store store(db, true, true);
    store.checkpointAside();
    std::int64_t a = store.createAccount(lwsrv::sha256("a"), 0, 1);
    std::string why;
    ASSERT_TRUE(store.prepareSync(why)) << why;
    // Five times the pages between two checkpoints, each commit one page.
    constexpr int kCommits = 5000;
    for (int i = 0; i < kCommits; ++i) {
        store.begin();
        ASSERT_TRUE(store.addTotals(a, 1, 0, 0));
        store.commit();
        ASSERT_TRUE(store.syncLog(why)) << why;
    }
    EXPECT_EQ(logSize(db), kPresizedLog);
    EXPECT_EQ(store.load(a)->money, kCommits);
}

TEST(Store, FailedStepUndoesOnlyItself) {
    lwtest::TempDir dir;
    lwsrv::Store store(dir.file("a.db"), false);
    std::int64_t a = store.createAccount(lwsrv::sha256("a"), 10, 1);
    store.begin();
    store.stepBegin();
    auto acc = *store.load(a);
    acc.money = 20;
    store.save(acc);
    store.stepEnd();
    store.stepBegin();
    acc.money = -5;  // breaks the money >= 0 rule
    EXPECT_THROW(store.save(acc), lwsrv::StoreError);
    store.stepUndo();
    store.commit();
    EXPECT_EQ(store.load(a)->money, 20);
}

// A coin change runs without a savepoint of its own: the statement either writes the whole
// change or, with any total out of range or no such account, nothing at all.
TEST(Store, AddTotalsWritesTheWholeChangeOrNothing) {
    lwtest::TempDir dir;
    lwsrv::Store store(dir.file("a.db"), false);
    std::int64_t a = store.createAccount(lwsrv::sha256("a"), 10, 1);
    const std::int64_t max = 2147483647;
    store.begin();
    auto added = store.addTotals(a, 5, 7, 2);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->id, a);
    EXPECT_EQ(added->money, 15);
    EXPECT_EQ(added->score, 7);
    EXPECT_EQ(added->level, 2);
    EXPECT_EQ(added->version, 1);
    EXPECT_FALSE(store.addTotals(a, -16, 1, 1));          // coins below zero
    EXPECT_FALSE(store.addTotals(a, 1, -8, 1));           // score below zero
    EXPECT_FALSE(store.addTotals(a, max - 14, 1, 1));     // coins above 2^31-1
    EXPECT_FALSE(store.addTotals(a, 1, max - 6, 1));      // score above 2^31-1
    EXPECT_FALSE(store.addTotals(a, 1, 1, max - 1));      // level above 2^31-1
    EXPECT_FALSE(store.addTotals(a + 1, 1, 1, 1));        // no such account
    auto top = store.addTotals(a, max - 15, max - 7, 0);  // up to the largest totals
    ASSERT_TRUE(top);
    EXPECT_EQ(top->money, max);
    EXPECT_EQ(top->score, max);
    store.commit();
    auto kept = *store.load(a);
    EXPECT_EQ(kept.money, max);
    EXPECT_EQ(kept.score, max);
    EXPECT_EQ(kept.level, 2);
    EXPECT_EQ(kept.version, 2);
}

// What the server's flush relies on: a commit that only read leaves nothing new for the disk, and
// the count says so; every commit that changed something moves it.
TEST(Store, CountsTheCommitsThatWroteToTheLog) {
    lwtest::TempDir dir;
    lwsrv::Store store(dir.file("a.db"), true, true);
    store.checkpointAside();
    auto writes = store.logWrites();
    store.begin();
    store.stepBegin();
    std::int64_t a = store.createAccount(lwsrv::sha256("a"), 0, 1);
    store.stepEnd();
    store.commit();
    EXPECT_EQ(store.logWrites(), writes + 1);
    for (int i = 0; i < 3; ++i) {
        store.begin();
        store.stepBegin();
        EXPECT_TRUE(store.findAccount(lwsrv::sha256("a")).has_value());
        EXPECT_FALSE(store.findAccount(lwsrv::sha256("b")).has_value());
        EXPECT_TRUE(store.load(a).has_value());
        store.stepEnd();
        store.commit();
    }
    EXPECT_EQ(store.logWrites(), writes + 1) << "commits that only read";
    changeMoney(store, a, 5);
    EXPECT_EQ(store.logWrites(), writes + 2);
}

}  // namespace
