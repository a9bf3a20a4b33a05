// The account protocol through raw frames against a real server on loopback.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/server/Harness.h"
#include "tests/support/CaseName.h"

namespace {

using lwtest::InProcessServer;
using lwtest::RawClient;
using lwtest::road;
using lwtest::TempDir;

// One request and its reply: false when the request could not be sent or the reply did not
// come.
bool logIn(RawClient& c, tutorial::GC_LOGIN_RET& reply, const std::string& account = "0") {
    // The reply is awaited only after a successful send, since && stops at the first failure. True
    // means a reply came, even one that refuses the login, so callers check result() themselves.
    // The default account "0" asks for a new account, whose id comes back in userid().
    return c.send(lwsrv::kLogin, lwtest::loginOf(account)) && c.expect(lwsrv::kLoginRet, reply);
}
// True says just that the reply arrived. A refusal, such as the one before login, also returns
// true and shows in result().
bool createRole(RawClient& c, tutorial::GC_CREATEROLE_RET& reply) {
    tutorial::CG_CREATEROLE create;
    create.set_type(0);
    return c.send(lwsrv::kCreateRole, create) && c.expect(lwsrv::kCreateRoleRet, reply);
}
bool selectRole(RawClient& c, std::uint64_t role, tutorial::GC_SELECTROLE_RET& reply) {
    tutorial::CG_SELECTROLE select;
    select.set_roleguid(role);
    return c.send(lwsrv::kSelectRole, select) && c.expect(lwsrv::kSelectRoleRet, reply);
}
// All three numbers are signed steps added to the account's totals, while the reply carries the
// new totals: 15 coins and a step of 40 give a reply of 55.
bool changeCoins(RawClient& c, int money, int level, int score, tutorial::GC_CHANGE_RET& reply) {
    return c.send(lwsrv::kChangeAttr, lwtest::changeOf(money, level, score)) &&
           c.expect(lwsrv::kChangeRet, reply);
}

// A file that cannot be opened gives an empty string, so a test that searches the text then fails
// on its own expectation.
std::string fileText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Gives each test a fresh directory and a running server on an empty database. The request helpers
// below report a lost reply as a test failure and hand the reply back for checking.
class Protocol : public ::testing::Test {
protected:
    // The database path is the same on each call, so a second start finds the accounts of the
    // first. Call server.reset() before it: the assignment builds the new server before it
    // destroys the old one, and both would have the file open.
    void start(lwsrv::Config config = {}) {
        server = std::make_unique<InProcessServer>(dir.file("accounts.db"), config);
    }
    void SetUp() override { start(); }

    // EXPECT is used because the fatal ASSERT macros cannot stand in a function that returns a
    // value. If no reply comes, the returned message is a default one whose result() of 0 reads
    // like success, but the test has already been marked as failed.
    tutorial::GC_CHANGE_RET change(RawClient& c, int money, int level, int score) {
        tutorial::GC_CHANGE_RET r;
        EXPECT_TRUE(changeCoins(c, money, level, score, r));
        return r;
    }
    tutorial::GC_REGISTER_RET signIn(RawClient& c) {
        tutorial::GC_REGISTER_RET r;
        EXPECT_TRUE(c.send(lwsrv::kRegister, lwtest::signInRequest()));
        EXPECT_TRUE(c.expect(lwsrv::kRegisterRet, r));
        return r;
    }
    // Reads the stored totals back without changing them, which makes it the check for whether an
    // earlier request took effect.
    tutorial::GC_RET_REGISTER data(RawClient& c) {
        tutorial::GC_RET_REGISTER r;
        EXPECT_TRUE(c.send(lwsrv::kGetRegister, lwtest::getRegister()));
        EXPECT_TRUE(c.expect(lwsrv::kRetRegister, r));
        return r;
    }

    // Declared before the server so that it is destroyed after it: members go in reverse order,
    // and the database's directory has to outlast the server that uses it.
    TempDir dir;
    std::unique_ptr<InProcessServer> server;
};

TEST_F(Protocol, WholeRoad) {
    RawClient c(server->port());
    tutorial::GC_LOGIN_RET login;
    ASSERT_TRUE(logIn(c, login));
    // Login counts 1 as success, unlike the other replies here, where success is 0.
    EXPECT_EQ(login.result(), 1);
    EXPECT_EQ(login.userid().size(), 32u);
    EXPECT_EQ(login.rapidvalidatecode(), 0);
    EXPECT_EQ(login.validateresult(), 25);
    EXPECT_EQ(login.appversion(), "1|1|60|0");
    EXPECT_FALSE(login.admobidthree().empty());
    EXPECT_FALSE(login.facebooklidthree().empty());

    tutorial::GC_CREATEROLE_RET role;
    ASSERT_TRUE(createRole(c, role));
    EXPECT_EQ(role.result(), 0);
    EXPECT_GT(role.playerguid(), 0u);
    EXPECT_EQ(role.activetext(), "");

    auto d = data(c);
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(d.popup(), 1);
    EXPECT_EQ(d.registernum(), 0);
    EXPECT_EQ(d.money(), 0);
    EXPECT_EQ(d.level(), 0);
    EXPECT_EQ(d.score(), 0);
    // The version is carried from reply to reply: each accepted change must raise it, and a plain
    // read must leave it where it was.
    int version = d.serverversion();

    auto s = signIn(c);
    EXPECT_EQ(s.result(), 0);
    EXPECT_EQ(s.money(), 15);
    EXPECT_EQ(s.registernum(), 1);
    EXPECT_GT(s.serverversion(), version);
    version = s.serverversion();

    // The steps land on the sign-in reward: 15 + 40 = 55 coins, with level and score starting from
    // zero.
    auto ch = change(c, 40, 2, 120);
    EXPECT_EQ(ch.result(), 0);
    EXPECT_EQ(ch.money(), 55);
    EXPECT_EQ(ch.level(), 2);
    EXPECT_EQ(ch.score(), 120);
    EXPECT_GT(ch.serverversion(), version);

    ch = change(c, -25, 1, 0);  // a hint spent, a level cleared
    EXPECT_EQ(ch.result(), 0);
    // 55 - 25 = 30 coins, and level 2 + 1 = 3. The score step of 0 leaves 120 in place, as the
    // read below confirms.
    EXPECT_EQ(ch.money(), 30);
    EXPECT_EQ(ch.level(), 3);

    d = data(c);
    EXPECT_EQ(d.popup(), 0);  // signed today
    EXPECT_EQ(d.registernum(), 1);
    EXPECT_EQ(d.money(), 30);
    EXPECT_EQ(d.level(), 3);
    EXPECT_EQ(d.score(), 120);
    // Equal, not greater: reading the data does not count as a change.
    EXPECT_EQ(d.serverversion(), ch.serverversion());

    // The same account logs in again later and selects the role it has.
    RawClient again(server->port());
    auto r = road(again, login.userid());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.role, role.playerguid());
    EXPECT_EQ(r.data.money(), 30);
}

TEST_F(Protocol, UnknownAccountIsRefused) {
    RawClient c(server->port());
    tutorial::GC_LOGIN_RET login;
    // The id has the 32 characters of a real one, so it is turned down for being unknown and not
    // for its length.
    ASSERT_TRUE(logIn(c, login, "0123456789abcdef0123456789abcdef"));
    // Login failures have distinct codes in these tests: 2 for an unknown account, 3 when the
    // database takes no more changes, 4 for a second login on one connection.
    EXPECT_EQ(login.result(), 2);
    EXPECT_EQ(login.userid(), "");
    // Still not logged in: the role road is refused.
    tutorial::GC_CREATEROLE_RET role;
    ASSERT_TRUE(createRole(c, role));
    EXPECT_EQ(role.result(), 1);
}

// Both connections go the whole way into the same account, the second by passing the id that the
// first was given.
TEST_F(Protocol, SecondDeviceKicksTheFirst) {
    RawClient first(server->port());
    auto r = road(first);
    ASSERT_TRUE(r.ok);
    RawClient second(server->port());
    auto r2 = road(second, r.account);
    ASSERT_TRUE(r2.ok);
    // The kick frame is read before the close is checked, which pins the order: the first device
    // is told why before its connection ends.
    auto kick = first.receive();
    ASSERT_TRUE(kick.has_value());
    EXPECT_EQ(kick->id, lwsrv::kPlayerKickoff);
    EXPECT_TRUE(first.closedByServer());
    // The newer connection goes on.
    EXPECT_EQ(change(second, 5, 0, 0).money(), 5);
}

TEST_F(Protocol, SelectOfAnotherAccountsRoleIsRefused) {
    RawClient owner(server->port());
    auto a = road(owner);
    ASSERT_TRUE(a.ok);
    // The owner gets coins first, so that a leak or a theft would show as a number other than
    // zero.
    ASSERT_EQ(change(owner, 50, 0, 0).money(), 50);

    RawClient thief(server->port());
    tutorial::GC_LOGIN_RET login;
    ASSERT_TRUE(logIn(thief, login));
    tutorial::GC_SELECTROLE_RET ret;
    // The role id is a real one that belongs to the other account, so the refusal must come from
    // comparing owners and not from a failed lookup.
    ASSERT_TRUE(selectRole(thief, a.role, ret));
    EXPECT_EQ(ret.result(), 1);
    // Without a role nothing of the other account can be read or spent.
    auto d = data(thief);
    EXPECT_NE(d.result(), 0);
    EXPECT_EQ(d.money(), 0);
    EXPECT_NE(change(thief, -50, 0, 0).result(), 0);
    // The owner's total is read last, because a refusal code alone would not prove that the 50
    // coins stayed.
    EXPECT_EQ(data(owner).money(), 50);
}

TEST_F(Protocol, RefusedCoinChangesChangeNothing) {
    RawClient c(server->port());
    ASSERT_TRUE(road(c).ok);
    // Starting totals of 30 coins, level 1 and score 10. The refused cases are measured against
    // them, and the reply's version is kept to show that none of them wrote anything.
    auto base = change(c, 30, 1, 10);
    ASSERT_EQ(base.result(), 0);
    struct Case {
        int money, level, score;
    };
    // Several cases sit just past a limit: 30 - 31 = -1 coins and 10 - 11 = -1 score. The level
    // step of 3 is refused where WholeRoad has a step of 2 accepted. INT32_MAX is a valid step by
    // itself, but adding it to 30 goes past the largest 32-bit total.
    const Case refusedCases[] = {
        {-31, 0, 0},        // more coins than the account has
        {0, 0, -11},        // score below zero
        {0, 3, 0},          // level step too large
        {0, -1, 0},         // level step backwards
        {INT32_MAX, 0, 0},  // total beyond what a reply can carry
    };
    for (const Case& k : refusedCases) {
        auto r = change(c, k.money, k.level, k.score);
        EXPECT_EQ(r.result(), 1) << k.money << "/" << k.level << "/" << k.score;
    }
    auto d = data(c);
    EXPECT_EQ(d.money(), 30);
    EXPECT_EQ(d.level(), 1);
    EXPECT_EQ(d.score(), 10);
    // The version is unchanged too, so a refused request leaves no trace on the account, not even
    // a counted change.
    EXPECT_EQ(d.serverversion(), base.serverversion());
    // Spending exactly what is there is fine.
    EXPECT_EQ(change(c, -30, 0, 0).money(), 0);
}

// The server's clock is the test's to move and starts at noon. That makes the day boundary exact
// to the second and independent of when the test runs.
TEST_F(Protocol, SignInRollsOverWithTheDay) {
    RawClient c(server->port());
    ASSERT_TRUE(road(c).ok);
    auto s = signIn(c);
    ASSERT_EQ(s.result(), 0);
    EXPECT_EQ(s.money(), 15);

    auto again = signIn(c);  // same day
    EXPECT_EQ(again.result(), 1);
    EXPECT_EQ(data(c).money(), 15);

    // Half a day less one second after noon is the last second of the same day, so the sign-in is
    // still a repeat.
    server->now += lwsrv::kDaySeconds / 2 - 1;  // 23:59:59 still the same day
    EXPECT_EQ(signIn(c).result(), 1);

    server->now += 1;  // midnight
    auto d = data(c);
    EXPECT_EQ(d.popup(), 1);
    // The count stays at 1 after midnight: the streak goes on, and only the day's sign-in is open
    // again.
    EXPECT_EQ(d.registernum(), 1);
    s = signIn(c);
    EXPECT_EQ(s.result(), 0);
    EXPECT_EQ(s.registernum(), 2);
    // The second day pays 25 on top of the first day's 15. The refused attempts in between added
    // nothing.
    EXPECT_EQ(s.money(), 15 + 25);
}

TEST_F(Protocol, MissedDayStartsTheStreakAgain) {
    RawClient c(server->port());
    ASSERT_TRUE(road(c).ok);
    ASSERT_EQ(signIn(c).money(), 15);
    server->advanceDays(1);
    ASSERT_EQ(signIn(c).money(), 40);
    server->advanceDays(2);  // one day missed
    auto d = data(c);
    // The broken streak already reads as 0 before the next sign-in, so the count shown depends on
    // the clock and not just on what the last sign-in stored.
    EXPECT_EQ(d.registernum(), 0);
    EXPECT_EQ(d.popup(), 1);
    auto s = signIn(c);
    EXPECT_EQ(s.registernum(), 1);
    // The reward falls back to that of day one, while the 40 coins earned earlier stay.
    EXPECT_EQ(s.money(), 40 + 15);
}

TEST_F(Protocol, CompletedWeekStartsAgainAtDayOne) {
    RawClient c(server->port());
    ASSERT_TRUE(road(c).ok);
    int total = 0;
    // Each round reads the count before signing, signs, and then moves to the next day. After the
    // seventh round the clock therefore stands on the eighth day, with no day missed.
    for (int day = 0; day < 7; ++day) {
        EXPECT_EQ(data(c).registernum(), day);
        auto s = signIn(c);
        total += lwsrv::kSignRewards[day];
        EXPECT_EQ(s.result(), 0) << day;
        EXPECT_EQ(s.registernum(), day + 1);
        EXPECT_EQ(s.money(), total) << day;
        server->advanceDays(1);
    }
    // The sum is written out as 335 coins, because the loop takes its expected values from the
    // server's own table and would follow any edit to it.
    EXPECT_EQ(total, 15 + 25 + 35 + 40 + 50 + 70 + 100);
    auto d = data(c);
    // A full week reads as 0 although no day was missed, so the count never shows 7 on a new day.
    // The next sign-in pays 15 again, for 350 in all.
    EXPECT_EQ(d.registernum(), 0);
    EXPECT_EQ(d.popup(), 1);
    auto s = signIn(c);
    EXPECT_EQ(s.registernum(), 1);
    EXPECT_EQ(s.money(), total + 15);
}

TEST_F(Protocol, EveryRequestGetsOneReplyInOrderAndUnknownIdsAreIgnored) {
    RawClient c(server->port());
    ASSERT_TRUE(road(c).ok);
    // Pipelined in one write, with ids the server does not answer in between.
    std::string burst;
    // Each round adds one coin and i points. The different score steps make a reply out of order
    // visible: the totals run 0, 1, 3, 6 and end at 190.
    for (int i = 0; i < 20; ++i) {
        burst +=
            lwsrv::makeFrame(lwsrv::kChangeAttr, lwtest::changeOf(1, 0, i).SerializeAsString());
        burst += lwsrv::makeFrame(999, "zz");
        burst += lwsrv::makeFrame(9, "");  // account binding: not offered
    }
    // The closing read shows that the ids ignored before it did not upset the framing, and its
    // total of 20 shows that each change was applied once.
    burst += lwsrv::makeFrame(lwsrv::kGetRegister, lwtest::getRegister().SerializeAsString());
    ASSERT_TRUE(c.sendRaw(burst));
    int score = 0;
    for (int i = 0; i < 20; ++i) {
        tutorial::GC_CHANGE_RET r;
        ASSERT_TRUE(c.expect(lwsrv::kChangeRet, r)) << i;
        score += i;
        EXPECT_EQ(r.money(), i + 1);
        EXPECT_EQ(r.score(), score);
    }
    tutorial::GC_RET_REGISTER d;
    ASSERT_TRUE(c.expect(lwsrv::kRetRegister, d));
    EXPECT_EQ(d.money(), 20);
    // 61 frames went in and 21 replies have been read. Silence now proves that the 40 ignored
    // frames produced no late answer.
    EXPECT_TRUE(c.quietFor(100));
}

TEST_F(Protocol, RequestsBeforeLoginOrRoleAreRefused) {
    RawClient c(server->port());
    // Nothing has been sent on this connection before, so there is neither a login nor a role for
    // the request to act on.
    EXPECT_NE(change(c, 100, 0, 0).result(), 0);
    EXPECT_NE(signIn(c).result(), 0);
    EXPECT_NE(data(c).result(), 0);
    tutorial::GC_LOGIN_RET login;
    ASSERT_TRUE(logIn(c, login));
    // Logged in but without a role.
    EXPECT_NE(change(c, 100, 0, 0).result(), 0);
    EXPECT_NE(signIn(c).result(), 0);
    // A second login on the same connection is refused.
    tutorial::GC_LOGIN_RET second;
    ASSERT_TRUE(logIn(c, second));
    EXPECT_EQ(second.result(), 4);

    // A fresh connection reads the account to make sure that the refused 100 coins were not
    // credited. The account has no role yet, which road has to cope with for r.ok to hold.
    RawClient check(server->port());
    auto r = road(check, login.userid());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.data.money(), 0);
}

// What the server does with the bad bytes: closes the connection, waits in silence for more, or
// answers with an ordinary refusal.
enum class Expect { kDropped, kQuiet, kRefused };

struct BadInput {
    const char* name;
    std::string bytes;
    Expect expect;
};

// Writes the length with its highest byte first, followed by just two bytes. For 2^31 the bytes
// are 80 00 00 00 00 01, so the server has to drop the connection on the length alone, as the body
// it announces never comes.
std::string lengthOnly(std::uint32_t length) {
    return {char(length >> 24), char(length >> 16), char(length >> 8), char(length), 0, 1};
}

// The fixed seed gives the same bytes on each run, so a failure can be repeated.
std::string randomBytes() {
    std::mt19937 rng(12345);
    std::string s(4096, '\0');
    for (char& ch : s) ch = static_cast<char>(rng());
    // Without this, a small length by chance could leave the server waiting for the rest of a
    // frame. With it, the length is at least 0xA7000000, about 2.8 thousand million.
    s[0] = char(0xA7);  // a length far beyond the limit
    return s;
}

// The first half of a valid login. It is not wrong yet, just incomplete, so the server has no
// reason to answer or to close.
std::string cutFrame() {
    std::string f = lwsrv::makeFrame(lwsrv::kLogin, lwtest::loginOf("0").SerializeAsString());
    return f.substr(0, f.size() / 2);
}

TEST_F(Protocol, BadInputTouchesOnlyItsOwnConnection) {
    const BadInput cases[] = {
        {"random bytes", randomBytes(), Expect::kDropped},
        {"length 0", lengthOnly(0), Expect::kDropped},
        {"length 1", lengthOnly(1), Expect::kDropped},
        {"length 2^31", lengthOnly(0x80000000u), Expect::kDropped},
        {"frame cut and left hanging", cutFrame(), Expect::kQuiet},
        {"body that is not protobuf", lwsrv::makeFrame(lwsrv::kLogin, "\xff\xff\xff\xff"),
         Expect::kDropped},
        {"coin change before login",
         lwsrv::makeFrame(lwsrv::kChangeAttr, lwtest::changeOf(500, 1, 0).SerializeAsString()),
         Expect::kRefused},
    };
    // Each case uses two new connections and a new account, so the expected totals are the same in
    // each round.
    for (const BadInput& bad : cases) {
        SCOPED_TRACE(bad.name);
        RawClient good(server->port());
        RawClient evil(server->port());
        tutorial::GC_LOGIN_RET login;
        // The good client is logged in before the bad bytes go out and finishes its steps after
        // them, so the damage, if there were any, would meet a session in progress.
        ASSERT_TRUE(logIn(good, login));
        ASSERT_TRUE(evil.sendRaw(bad.bytes));
        if (bad.expect == Expect::kDropped) {
            EXPECT_TRUE(evil.closedByServer());
        } else if (bad.expect == Expect::kQuiet) {
            EXPECT_TRUE(evil.quietFor(100));
        } else {
            tutorial::GC_CHANGE_RET r;
            ASSERT_TRUE(evil.expect(lwsrv::kChangeRet, r));
            EXPECT_EQ(r.result(), 1);
            EXPECT_EQ(r.money(), 0);
        }
        tutorial::GC_CREATEROLE_RET role;
        ASSERT_TRUE(createRole(good, role));
        EXPECT_EQ(role.result(), 0);
        EXPECT_EQ(change(good, 9, 1, 3).money(), 9);
        // 9 coins from the change and 15 from the first sign-in make 24.
        EXPECT_EQ(signIn(good).money(), 24);
    }
}

TEST_F(Protocol, PeerThatNeverReadsDoesNotHoldUpOthers) {
    RawClient hog(server->port());
    ASSERT_TRUE(road(hog).ok);
    // Pipeline account-data requests without reading a single reply, until the sockets take
    // no more for a while (at most 3 s of sending). A server that blocked on writing to this
    // peer would now serve nobody.
    std::string frame =
        lwsrv::makeFrame(lwsrv::kGetRegister, lwtest::getRegister().SerializeAsString());
    std::string block;
    for (int i = 0; i < 4096; ++i) block += frame;
    // The raw descriptor is used so that the send below can be non-blocking; the test must notice
    // full sockets and not get stuck in them itself.
    int fd = hog.fd();
    auto start = std::chrono::steady_clock::now();
    auto lastProgress = start;
    std::size_t sent = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
        // MSG_DONTWAIT returns at once when the buffers are full, and MSG_NOSIGNAL turns a closed
        // connection into an error return where SIGPIPE would end the test program.
        ssize_t n = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        auto now = std::chrono::steady_clock::now();
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            lastProgress = now;
        } else if (now - lastProgress > std::chrono::milliseconds(300)) {
            break;
        } else {
            usleep(5000);
        }
    }
    ASSERT_GT(sent, 1u << 20);  // far more replies than the peer's socket buffers hold

    // The server is now under pressure from the first peer, and a new client must still get
    // through login, role and a change.
    RawClient c(server->port());
    auto r = road(c);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(change(c, 3, 0, 0).money(), 3);
}

TEST_F(Protocol, LogNeverHoldsAWholeAccountId) {
    RawClient c(server->port());
    auto r = road(c);
    ASSERT_TRUE(r.ok);
    // A new account has no coins, so spending 1000 is sure to be refused.
    change(c, -1000, 0, 0);  // refused, logged
    RawClient other(server->port());
    tutorial::GC_LOGIN_RET bad;
    std::string wrong = r.account;
    // Flipping just the last digit gives an unknown id with the same beginning as the real one.
    // The choice between '0' and '1' guarantees that it differs.
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    ASSERT_TRUE(logIn(other, bad, wrong));
    ASSERT_EQ(bad.result(), 2);
    RawClient second(server->port());
    ASSERT_TRUE(road(second, r.account).ok);  // kicks c, logged
    // Waiting for the close ensures that the kick has happened before the log is read.
    ASSERT_TRUE(c.closedByServer());

    auto lines = server->log();
    bool sawRefusal = false;
    for (const auto& line : lines) {
        // The search is for the first 12 characters, so a log line may show a shorter beginning of
        // an id but not this much of it.
        EXPECT_EQ(line.find(r.account.substr(0, 12)), std::string::npos) << line;
        EXPECT_EQ(line.find(wrong.substr(0, 12)), std::string::npos) << line;
        if (line.find("refused") != std::string::npos) sawRefusal = true;
    }
    // Guards the loop above, which would pass on an empty log without having checked anything.
    EXPECT_TRUE(sawRefusal);
}

TEST_F(Protocol, EventNoticeOnlyWhileTheEventRuns) {
    lwsrv::Config config;
    config.eventText = "Harvest week|2%Go%Later%Play the harvest levels|1";
    config.eventScene = 3;
    // The window reaches 60 seconds to each side of the noon at which the server's clock starts,
    // so the event is half over at login.
    config.eventStart = static_cast<std::int32_t>(lwtest::kNoon - 60);
    config.eventEnd = static_cast<std::int32_t>(lwtest::kNoon + 60);
    // SetUp has already started a server with default settings. It must be gone before another one
    // opens the same database.
    server.reset();
    start(config);

    RawClient c(server->port());
    tutorial::GC_LOGIN_RET login;
    ASSERT_TRUE(logIn(c, login));
    // The game counts down activeend - activestart from the login: the start it gets is the
    // server's clock, so that the countdown shows the time left, not the whole window.
    EXPECT_EQ(login.activestart(), lwtest::kNoon);
    EXPECT_EQ(login.activeend(), config.eventEnd);
    EXPECT_EQ(login.activeend() - login.activestart(), 60);
    tutorial::GC_CREATEROLE_RET role;
    ASSERT_TRUE(createRole(c, role));
    EXPECT_EQ(role.activetext(), config.eventText);
    EXPECT_EQ(role.gotoscene(), 3);

    // The clock now stands at noon plus 120 seconds, 60 past the end of the event.
    server->now += 120;  // the event is over
    RawClient later(server->port());
    auto r = road(later, login.userid());
    ASSERT_TRUE(r.ok);
    tutorial::GC_SELECTROLE_RET ret;
    // road has already taken this connection through its role. Selecting the role again gives the
    // test the reply itself, so that its text can be checked.
    ASSERT_TRUE(selectRole(later, r.role, ret));
    EXPECT_EQ(ret.result(), 0);
    EXPECT_EQ(ret.activetext(), "");
}

TEST_F(Protocol, TotalsSurviveARestart) {
    std::string account;
    {
        RawClient c(server->port());
        auto r = road(c);
        ASSERT_TRUE(r.ok);
        account = r.account;
        ASSERT_EQ(change(c, 77, 2, 300).result(), 0);
        ASSERT_EQ(signIn(c).result(), 0);
    }
    // The old server is destroyed before the new one starts, so whatever is read afterwards came
    // from the file.
    server.reset();
    start();
    RawClient c(server->port());
    auto r = road(c, account);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.data.money(), 77 + 15);
    EXPECT_EQ(r.data.level(), 2);
    EXPECT_EQ(r.data.score(), 300);
    EXPECT_EQ(r.data.popup(), 0);
    // The day of the last sign-in survives as well. Otherwise a restart would let the player
    // collect the reward twice.
    EXPECT_EQ(signIn(c).result(), 1);
}

TEST(ServerBinary, PrintsListeningLineAndStopsOnSigterm) {
    TempDir dir;
    // Port 0 lets the system choose a free port, so that parallel runs do not collide. The child's
    // listening line is how the test learns which one it got.
    lwtest::ServerProcess child({"--port", "0", "--db", dir.file("a.db")});
    ASSERT_NE(child.port(), 0) << child.firstLine();
    // rfind with position 0 matches only at the very start of the line.
    EXPECT_EQ(child.firstLine().rfind("listening on 127.0.0.1:", 0), 0u);
    RawClient c(child.port());
    ASSERT_TRUE(road(c).ok);
    int status = child.signalAndWait(SIGTERM);
    // WIFEXITED holds when the process ended by exiting. A server simply killed by SIGTERM would
    // fail here, before its exit status is looked at.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(c.closedByServer());
}

TEST(ServerBinary, ClockOffsetMovesTheSignInDay) {
    TempDir dir;
    std::string db = dir.file("a.db");
    // Offsets that put the server clock at noon of a fixed day and of the day after.
    std::int64_t today = lwtest::kNoon - static_cast<std::int64_t>(std::time(nullptr));
    // The offset is noon of the fixed day minus the present time, so adding it to the real clock
    // lands on that noon; the second offset lies exactly one day further on.
    std::string day1 = std::to_string(today);
    std::string day2 = std::to_string(today + lwsrv::kDaySeconds);
    std::string account;
    {
        lwtest::ServerProcess child({"--port", "0", "--db", db, "--clock-offset", day1});
        ASSERT_NE(child.port(), 0);
        RawClient c(child.port());
        auto r = road(c);
        ASSERT_TRUE(r.ok);
        account = r.account;
        tutorial::GC_REGISTER_RET s;
        ASSERT_TRUE(c.send(lwsrv::kRegister, lwtest::signInRequest()));
        ASSERT_TRUE(c.expect(lwsrv::kRegisterRet, s));
        ASSERT_EQ(s.result(), 0);
    }
    // The first server's scope has ended, so this one has the database to itself. To it a day has
    // passed: the sign-in is open again and the streak still counts 1.
    lwtest::ServerProcess tomorrow({"--port", "0", "--db", db, "--clock-offset", day2});
    ASSERT_NE(tomorrow.port(), 0);
    RawClient c(tomorrow.port());
    auto r = road(c, account);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.data.popup(), 1);
    EXPECT_EQ(r.data.registernum(), 1);
}

TEST(ServerBinary, HandsOutTheConfiguredSettings) {
    TempDir dir;
    // The values differ from the defaults that WholeRoad sees, such as a price of 40 against 25,
    // so a setting that was not applied would show.
    const std::string cfg = dir.write("server.conf",
                                      "# shop settings\n"
                                      "hint_price = 40\n"
                                      "app_version = 120|118|60|2\n"
                                      "ad_order = 3\n"
                                      "rate_num = 7\n"
                                      "rate_url = https://store.example/lorwick\n"
                                      "start_coins = 100\n");
    lwtest::ServerProcess child({"--port", "0", "--db", dir.file("a.db"), "--config", cfg});
    ASSERT_NE(child.port(), 0) << child.firstLine();
    RawClient c(child.port());
    tutorial::GC_LOGIN_RET login;
    ASSERT_TRUE(logIn(c, login));
    EXPECT_EQ(login.validateresult(), 40);
    EXPECT_EQ(login.appversion(), "120|118|60|2");
    EXPECT_EQ(login.aborder(), 3);
    EXPECT_EQ(login.ratenum(), 7);
    EXPECT_EQ(login.admobidthree(), "https://store.example/lorwick");
    // The login reply is not used for the coins, so a second connection reads them from the
    // account that the first login created.
    RawClient again(child.port());
    auto r = road(again, login.userid());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.data.money(), 100);
}

struct BadConfigCase {
    const char* name;
    const char* text;               // the configuration file
    std::vector<std::string> says;  // on standard error
};

// GoogleTest finds this overload through the parameter's type, so it has to stay in the same
// namespace. Failures then show the case's name and not a dump of the struct's bytes.
void PrintTo(const BadConfigCase& c, std::ostream* os) {
    *os << c.name;
}

class BadConfig : public ::testing::TestWithParam<BadConfigCase> {};

TEST_P(BadConfig, StopsTheServerBeforeItListensAndSaysWhy) {
    TempDir dir;
    const std::string cfg = dir.write("server.conf", GetParam().text);
    const std::string err = dir.file("server.err");
    {
        lwtest::ServerProcess child({"--port", "0", "--db", dir.file("a.db"), "--config", cfg},
                                    err);
        // Port 0 together with an empty first line means that the server never announced that it
        // was listening.
        EXPECT_EQ(child.port(), 0);
        EXPECT_EQ(child.firstLine(), "");
    }
    // Read after the child's scope has ended, so that the process is finished with the file.
    const std::string message = fileText(err);
    for (const std::string& part : GetParam().says) {
        EXPECT_NE(message.find(part), std::string::npos) << message;
    }
}

// The second text splits at % into three sections: the title, Go and Later. The text in
// EventNoticeOnlyWhileTheEventRuns has four. The message must give both the number found and the
// expected layout.
INSTANTIATE_TEST_SUITE_P(
    ServerBinary, BadConfig,
    ::testing::Values(
        BadConfigCase{"MisspeltKey", "hint_prize = 25\n", {"line 1: unknown key \"hint_prize\""}},
        BadConfigCase{"EventTextWithoutTheDialogsSections",
                      "event_text = The winter event is on!|2%Go%Later\n",
                      {"event_text has 3 %-separated sections",
                       "title|colour%right button%left button%line|colour"}}),
    lwtest::caseName);

TEST(ServerBinary, KeepsLoggingInAccountsOfAnExistingDatabase) {
    // A database as an earlier server wrote it: the account id's SHA-256 digest written out
    // by hand, so that the digest the server computes today must match it byte for byte.
    TempDir dir;
    // The store is opened and closed once just to create the tables that the rows below go into.
    std::string db = dir.file("a.db");
    { lwsrv::Store create(db, false); }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    // Account 5 and role 9 have different ids, so a mix-up of the two would show in the role check
    // at the end.
    ASSERT_EQ(sqlite3_exec(raw,
                           "INSERT INTO accounts (id, token_hash, money, score, level, version, "
                           "created_at) VALUES (5, X'23e0bf16a8233d47b230a49057b3cb566175ab8413"
                           "5cd5574e55f092b77775db', 4321, 99, 7, 3, 1);"
                           "INSERT INTO roles (id, account_id, created_at) VALUES (9, 5, 1);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Closed before the server starts, so that this handle holds nothing on the database.
    sqlite3_close(raw);

    lwtest::ServerProcess child({"--port", "0", "--db", db});
    ASSERT_NE(child.port(), 0) << child.firstLine();
    RawClient c(child.port());
    auto r = road(c, "c0ffee00c0ffee00c0ffee00c0ffee00");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.role, 9u);
    EXPECT_EQ(r.data.money(), 4321);
    EXPECT_EQ(r.data.score(), 99);
    EXPECT_EQ(r.data.level(), 7);
}

TEST(ServerBinary, RefusesAReadOnlyDatabaseAtStart) {
    TempDir dir;
    std::string db = dir.file("a.db");
    { lwsrv::Store create(db, false); }
    // Only the file is made read-only and the directory stays writable, so the refusal has to come
    // from looking at the database file itself. The capability is dropped from the bounding set,
    // which takes effect when the child executes the server.
    ASSERT_EQ(chmod(db.c_str(), 0444), 0);
    std::string err = dir.file("server.err");
    {
        // Root may write any file; without that power it meets the file's permissions.
        lwtest::ServerProcess child({"--port", "0", "--db", db}, err,
                                    [] { prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0); });
        EXPECT_EQ(child.port(), 0) << child.firstLine();
    }
    std::string message = fileText(err);
    EXPECT_NE(message.find("the database " + db + " is read-only"), std::string::npos) << message;
}

TEST(ServerBinary, AFailedCommitIsAnsweredWithItsFailureCode) {
    TempDir dir;
    std::string db = dir.file("a.db");
    std::string err = dir.file("server.err");
    std::string account;
    // Counts the changes the server confirmed, one coin each. It is therefore also the total that
    // the account must have, both now and after the restart.
    int acknowledged = 0;
    {
        // A disk that fills up at 256 KiB.
        lwtest::ServerProcess child({"--port", "0", "--db", db}, err,
                                    lwtest::diskFullAt(256 * 1024));
        ASSERT_NE(child.port(), 0) << child.firstLine();
        RawClient c(child.port());
        auto r = road(c);
        ASSERT_TRUE(r.ok);
        account = r.account;
        int refused = 0;
        // Stops after three refusals, which shows that the server keeps answering once the disk is
        // full. The limit of 2000 keeps the test from running on if that never happens.
        for (int i = 0; i < 2000 && refused < 3; ++i) {
            tutorial::GC_CHANGE_RET ret;
            ASSERT_TRUE(changeCoins(c, 1, 0, 0, ret)) << "answered, not closed, change " << i;
            if (ret.result() == 0) {
                ++acknowledged;
                // A refused coin must not appear in a later total, so the reply has to match the
                // confirmed count exactly.
                EXPECT_EQ(ret.money(), acknowledged);
            } else {
                EXPECT_EQ(ret.result(), 1);
                ++refused;
            }
        }
        EXPECT_EQ(refused, 3) << "the disk never filled";
    }
    EXPECT_NE(fileText(err).find("batch not committed"), std::string::npos) << fileText(err);
    // Started without the size limit on the same file, to compare what was really stored with what
    // was promised.
    lwtest::ServerProcess again({"--port", "0", "--db", db});
    ASSERT_NE(again.port(), 0);
    RawClient c(again.port());
    auto r = road(c, account);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.data.money(), acknowledged) << "every acknowledged coin is kept";
}

struct LostFileCase {
    const char* name;
    const char* says;
    // Run while the server has the file open, with the path of its database.
    std::function<void(const std::string& db)> lose;
};

void PrintTo(const LostFileCase& c, std::ostream* os) {
    *os << c.name;
}

class LostDatabase : public ::testing::TestWithParam<LostFileCase> {};

TEST_P(LostDatabase, IsNoticedAndNoMoreChangesAreTaken) {
    TempDir dir;
    std::string db = dir.file("accounts.db");
    InProcessServer server(db);
    RawClient c(server.port());
    ASSERT_TRUE(road(c).ok);
    tutorial::GC_CHANGE_RET ret;
    // The first change must succeed, which shows that the later refusal comes from the lost file
    // and not from the setup.
    ASSERT_TRUE(changeCoins(c, 5, 0, 0, ret));
    ASSERT_EQ(ret.result(), 0);

    GetParam().lose(db);
    // On Linux an open file can still be written after its name is gone, so the write itself would
    // not fail. The server has to notice that the path no longer leads to its file.
    ASSERT_TRUE(changeCoins(c, 5, 0, 0, ret));
    EXPECT_EQ(ret.result(), 1) << "a change into a file that is no longer the database";
    RawClient other(server.port());
    tutorial::GC_LOGIN_RET login;
    ASSERT_TRUE(logIn(other, login));
    EXPECT_EQ(login.result(), 3) << "no new account either";
    bool said = false;
    for (const auto& line : server.log()) {
        // Both phrases must be in the same line: the cause, which differs by case, and the
        // consequence, which is common to both.
        said = said || (line.find(GetParam().says) != std::string::npos &&
                        line.find("takes no more changes") != std::string::npos);
    }
    EXPECT_TRUE(said);
}

INSTANTIATE_TEST_SUITE_P(Store, LostDatabase,
                         ::testing::Values(LostFileCase{"Deleted", "is gone",
                                                        [](const std::string& db) {
                                                            std::remove(db.c_str());
                                                        }},
                                           LostFileCase{"Replaced", "was replaced",
                                                        [](const std::string& db) {
                                                            std::string other = db + ".new";
                                                            // The temporary stream closes at the end of the
                                                            // statement, so the text is on file before the
                                                            // rename puts it in the database's place.
                                                            std::ofstream(other)
                                                                << "not a database";
                                                            std::rename(other.c_str(), db.c_str());
                                                        }}),
                         lwtest::caseName);

}  // namespace
