// Many games at once, and a server killed in the middle of their coin changes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/Harness.h"

namespace {

using lwtest::RawClient;
using lwtest::road;
using lwtest::TempDir;

constexpr int kClients = 200;
constexpr int kChanges = 50;

// Each of `clients` games walks the road on its own connection and then makes `changes` coin
// changes, one request in flight: the k-th of game i is `change(i, k)`, and each reply must
// succeed and satisfy `replyOk(i, k, reply)`. A game that failed fails the test, named; returns
// the games' accounts.
std::vector<std::string> playAtOnce(
    std::uint16_t port, int clients, int changes,
    const std::function<tutorial::CG_CHANGE_ATTR(int, int)>& change,
    const std::function<bool(int, int, const tutorial::GC_CHANGE_RET&)>& replyOk) {
    std::vector<std::string> accounts(clients);
    std::vector<int> failures(clients, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            RawClient c(port, 20000);
            auto r = road(c);
            if (!r.ok) {
                failures[i] = 1;
                return;
            }
            accounts[i] = r.account;
            for (int k = 0; k < changes; ++k) {
                tutorial::GC_CHANGE_RET ret;
                if (!c.send(lwsrv::kChangeAttr, change(i, k)) ||
                    !c.expect(lwsrv::kChangeRet, ret) || ret.result() != 0 || !replyOk(i, k, ret)) {
                    failures[i] = 2;
                    return;
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < clients; ++i) EXPECT_EQ(failures[i], 0) << "client " << i;
    return accounts;
}

TEST(Load, TwoHundredClientsKeepExactTotals) {
    TempDir dir;
    lwtest::InProcessServer server(dir.file("accounts.db"));
    // Client i earns i+1 coins and 3 points per change and spends 1 coin every fifth change,
    // and clears a level every tenth.
    const std::vector<std::string> accounts = playAtOnce(
        server.port(), kClients, kChanges,
        [](int i, int k) {
            return lwtest::changeOf(k % 5 == 4 ? -1 : i + 1, k % 10 == 9 ? 1 : 0, 3);
        },
        [](int, int, const tutorial::GC_CHANGE_RET&) { return true; });
    ASSERT_FALSE(::testing::Test::HasFailure());

    for (int i = 0; i < kClients; ++i) {
        RawClient c(server.port());
        auto r = road(c, accounts[i]);
        ASSERT_TRUE(r.ok) << i;
        EXPECT_EQ(r.data.money(), 40 * (i + 1) - 10) << i;
        EXPECT_EQ(r.data.score(), 3 * kChanges) << i;
        EXPECT_EQ(r.data.level(), 5) << i;
    }
}

// Counts the server's flushes and, while shut, holds each one before it starts.
class FlushGate {
public:
    std::function<void()> hook() {
        return [this] {
            std::unique_lock<std::mutex> lock(mutex_);
            ++started_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_ || passes_ > 0; });
            if (!open_) --passes_;
        };
    }
    void shut() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
    }
    // While shut, lets the one flush that is held (or the next to start) run.
    void passOne() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++passes_;
        }
        changed_.notify_all();
    }
    void open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    int started() {
        std::lock_guard<std::mutex> lock(mutex_);
        return started_;
    }
    // Whether more than `count` flushes have started within a generous bound.
    bool startedMoreThan(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return started_ > count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    int passes_ = 0;
    int started_ = 0;
};

// Opens the gate as it goes: declared after the server, so that a test that ends early does not
// leave the server's flush held while the server stops (it waits for that flush).
struct OpenedAtEnd {
    FlushGate& gate;
    ~OpenedAtEnd() { gate.open(); }
};

// Whole frames in a write-ahead log: those after its header that carry its salt, up to the
// first that does not (the zeros written ahead, or frames of an earlier round of the log).
int logFrames(const std::string& db) {
    std::ifstream in(db + "-wal", std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (log.size() < 32) return 0;
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(log[i]); };
    const std::size_t page = (at(8) << 24) | (at(9) << 16) | (at(10) << 8) | at(11);
    int frames = 0;
    for (std::size_t f = 32; page > 0 && f + 24 + page <= log.size(); f += 24 + page) {
        if (log.compare(f + 8, 8, log, 16, 8) != 0) break;
        ++frames;
    }
    return frames;
}

TEST(Load, FullSyncReplyOfAChangeWaitsForItsFlush) {
    TempDir dir;
    FlushGate gate;
    lwtest::InProcessServer server(dir.file("accounts.db"), {}, {}, true, gate.hook());
    OpenedAtEnd opened{gate};
    RawClient c(server.port(), 10000);
    ASSERT_TRUE(road(c).ok);
    gate.shut();
    int before = gate.started();
    ASSERT_TRUE(c.send(lwsrv::kChangeAttr, lwtest::changeOf(5, 0, 1)));
    ASSERT_TRUE(gate.startedMoreThan(before)) << "the change started no flush";
    // The flush is held: its reply must not come, however long it is held.
    EXPECT_TRUE(c.quietFor(300)) << "the reply came before its flush";
    gate.open();
    tutorial::GC_CHANGE_RET ret;
    ASSERT_TRUE(c.expect(lwsrv::kChangeRet, ret));
    EXPECT_EQ(ret.result(), 0);
    EXPECT_EQ(ret.money(), 5);
}

// A change that comes while a flush runs is committed with the next flush, and answered only once
// that one is done: not with the flush that was running when it came. The changes of the turns
// before that flush are committed together, as one write of their page to the log.
TEST(Load, FullSyncChangeThatComesDuringAFlushWaitsForTheNext) {
    TempDir dir;
    FlushGate gate;
    const std::string db = dir.file("accounts.db");
    lwtest::InProcessServer server(db, {}, {}, true, gate.hook());
    OpenedAtEnd opened{gate};
    RawClient first(server.port(), 10000), second(server.port(), 10000);
    ASSERT_TRUE(road(first).ok);
    ASSERT_TRUE(road(second).ok);
    gate.shut();
    int before = gate.started();
    const int frames = logFrames(db);
    ASSERT_TRUE(first.send(lwsrv::kChangeAttr, lwtest::changeOf(5, 0, 1)));
    ASSERT_TRUE(gate.startedMoreThan(before)) << "the first change started no flush";
    EXPECT_EQ(logFrames(db), frames + 1);
    // Two more changes in turns of their own while that flush is held (the pauses give the server
    // time to read each one before the next comes, and both before the flush ends).
    ASSERT_TRUE(second.send(lwsrv::kChangeAttr, lwtest::changeOf(7, 0, 1)));
    ASSERT_TRUE(second.quietFor(300));
    ASSERT_TRUE(second.send(lwsrv::kChangeAttr, lwtest::changeOf(11, 0, 1)));
    ASSERT_TRUE(second.quietFor(300));
    gate.passOne();
    tutorial::GC_CHANGE_RET ret;
    ASSERT_TRUE(first.expect(lwsrv::kChangeRet, ret));
    EXPECT_EQ(ret.money(), 5);
    ASSERT_TRUE(gate.startedMoreThan(before + 1)) << "the later changes started no flush";
    EXPECT_EQ(logFrames(db), frames + 2) << "the two later changes were not committed as one";
    EXPECT_TRUE(second.quietFor(300)) << "a reply came before its flush";
    gate.open();
    ASSERT_TRUE(second.expect(lwsrv::kChangeRet, ret));
    EXPECT_EQ(ret.result(), 0);
    EXPECT_EQ(ret.money(), 7);
    ASSERT_TRUE(second.expect(lwsrv::kChangeRet, ret));
    EXPECT_EQ(ret.result(), 0);
    EXPECT_EQ(ret.money(), 18);
    EXPECT_EQ(gate.started(), before + 2) << "the two later changes took one flush";
}

// A server stopped while a flush runs waits for it before it answers what the flush covers.
TEST(Load, FullSyncServerStoppedDuringAFlushAnswersOnlyAfterIt) {
    TempDir dir;
    FlushGate gate;
    const std::string db = dir.file("accounts.db");
    auto server = std::make_unique<lwtest::InProcessServer>(db, lwsrv::Config{}, lwsrv::Limits{},
                                                            true, gate.hook());
    OpenedAtEnd opened{gate};
    RawClient c(server->port(), 10000);
    auto r = road(c);
    ASSERT_TRUE(r.ok);
    gate.shut();
    int before = gate.started();
    ASSERT_TRUE(c.send(lwsrv::kChangeAttr, lwtest::changeOf(5, 0, 1)));
    ASSERT_TRUE(gate.startedMoreThan(before)) << "the change started no flush";
    std::thread stopper([&] { server.reset(); });
    // Longer than the server's wait for the flush between two looks at it.
    EXPECT_TRUE(c.quietFor(1500)) << "the reply went out before its flush";
    gate.open();
    stopper.join();
    tutorial::GC_CHANGE_RET ret;
    ASSERT_TRUE(c.expect(lwsrv::kChangeRet, ret));
    EXPECT_EQ(ret.result(), 0);
    EXPECT_EQ(ret.money(), 5);
    lwtest::InProcessServer again(db);
    RawClient back(again.port());
    auto kept = road(back, r.account);
    ASSERT_TRUE(kept.ok);
    EXPECT_EQ(kept.data.money(), 5);
}

TEST(Load, FullSyncTurnsOfRefusedLoginsAndReadsStartNoFlush) {
    TempDir dir;
    FlushGate gate;
    lwtest::InProcessServer server(dir.file("accounts.db"), {}, {}, true, gate.hook());
    RawClient c(server.port(), 10000);
    ASSERT_TRUE(road(c).ok);
    int before = gate.started();
    for (int i = 0; i < 5; ++i) {
        // A flush starts before its reply goes out: by the reply, any flush of it is counted.
        tutorial::GC_RET_REGISTER data;
        ASSERT_TRUE(c.send(lwsrv::kGetRegister, lwtest::getRegister()));
        ASSERT_TRUE(c.expect(lwsrv::kRetRegister, data)) << i;
        RawClient stranger(server.port(), 10000);
        tutorial::GC_LOGIN_RET login;
        ASSERT_TRUE(stranger.send(lwsrv::kLogin, lwtest::loginOf(std::string(32, 'f'))));
        ASSERT_TRUE(stranger.expect(lwsrv::kLoginRet, login)) << i;
        EXPECT_NE(login.result(), 1) << i;
    }
    EXPECT_EQ(gate.started(), before);
}

TEST(Load, FullSyncAnswersEveryChangeAfterItsFlushAndKeepsExactTotals) {
    TempDir dir;
    std::vector<std::string> accounts;
    {
        lwtest::InProcessServer server(dir.file("accounts.db"), {}, {}, true);
        accounts = playAtOnce(
            server.port(), 16, 20, [](int i, int) { return lwtest::changeOf(i + 1, 0, 1); },
            [](int i, int k, const tutorial::GC_CHANGE_RET& ret) {
                return ret.money() == (k + 1) * (i + 1);
            });
        ASSERT_FALSE(::testing::Test::HasFailure());
    }
    lwtest::InProcessServer again(dir.file("accounts.db"));
    for (int i = 0; i < 16; ++i) {
        RawClient c(again.port());
        auto r = road(c, accounts[i]);
        ASSERT_TRUE(r.ok) << i;
        EXPECT_EQ(r.data.money(), 20 * (i + 1)) << i;
        EXPECT_EQ(r.data.score(), 20) << i;
    }
}

// A disk that fills while many games change their coins at once: every change is answered,
// those the server could not keep with its failure code, and after a restart on a disk with
// room each account holds exactly the coins of the changes answered as kept.
TEST(Load, FullDiskUnderManyGamesKeepsExactlyTheAnsweredChanges) {
    constexpr int kGames = 16;
    TempDir dir;
    std::string db = dir.file("accounts.db");
    std::vector<std::string> accounts(kGames);
    std::vector<int> kept(kGames, 0), refused(kGames, 0), broken(kGames, 0);
    {
        // A disk that fills up at 512 KiB.
        lwtest::ServerProcess server({"--port", "0", "--db", db}, dir.file("server.err"),
                                     lwtest::diskFullAt(512 * 1024));
        ASSERT_NE(server.port(), 0) << server.firstLine();
        std::vector<std::thread> threads;
        std::atomic<int> onTheirRoad{0};
        for (int i = 0; i < kGames; ++i) {
            threads.emplace_back([&, i] {
                RawClient c(server.port(), 10000);
                auto r = road(c);
                ++onTheirRoad;
                if (!r.ok) {
                    broken[i] = 1;
                    return;
                }
                accounts[i] = r.account;
                // Every game logged in before the disk starts to fill.
                while (onTheirRoad < kGames) std::this_thread::yield();
                for (int k = 0; k < 3000 && refused[i] < 3; ++k) {
                    tutorial::GC_CHANGE_RET ret;
                    if (!c.send(lwsrv::kChangeAttr, lwtest::changeOf(1, 0, 0)) ||
                        !c.expect(lwsrv::kChangeRet, ret)) {
                        broken[i] = 2;  // closed, not answered
                        return;
                    }
                    if (ret.result() == 0) {
                        if (ret.money() != ++kept[i]) broken[i] = 3;
                    } else if (ret.result() == 1) {
                        ++refused[i];
                    } else {
                        broken[i] = 4;
                    }
                }
            });
        }
        for (auto& t : threads) t.join();
    }
    int refusals = 0;
    for (int i = 0; i < kGames; ++i) {
        EXPECT_EQ(broken[i], 0) << "game " << i;
        refusals += refused[i];
    }
    ASSERT_GT(refusals, 0) << "the disk never filled";
    ASSERT_FALSE(::testing::Test::HasFailure());
    lwtest::ServerProcess again({"--port", "0", "--db", db});
    ASSERT_NE(again.port(), 0) << again.firstLine();
    for (int i = 0; i < kGames; ++i) {
        RawClient c(again.port());
        auto r = road(c, accounts[i]);
        ASSERT_TRUE(r.ok) << i;
        EXPECT_EQ(r.data.money(), kept[i]) << "game " << i << ", " << refused[i] << " refused";
    }
}

TEST(Load, KillAndRestartLosesNoAnsweredChange) {
    TempDir dir;
    std::string db = dir.file("accounts.db");
    auto server = std::make_unique<lwtest::ServerProcess>(
        std::vector<std::string>{"--port", "0", "--db", db});
    ASSERT_NE(server->port(), 0) << server->firstLine();
    std::uint16_t port = server->port();

    std::vector<std::string> accounts(kClients);
    std::vector<int> answered(kClients, 0);
    std::vector<int> sent(kClients, 0);
    std::atomic<int> ready{0};
    std::atomic<int> totalAnswered{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            RawClient c(port, 10000);
            auto r = road(c);
            if (!r.ok) return;
            accounts[i] = r.account;
            ready++;
            // Each change adds 1 coin and 2 points, one at a time, until the server is gone.
            for (int k = 0; k < 100000; ++k) {
                if (!c.send(lwsrv::kChangeAttr, lwtest::changeOf(1, 0, 2))) return;
                sent[i]++;
                tutorial::GC_CHANGE_RET ret;
                if (!c.expect(lwsrv::kChangeRet, ret) || ret.result() != 0) return;
                answered[i]++;
                totalAnswered++;
            }
        });
    }
    // Kill once every client is on its road and a good share of changes has been answered.
    for (int i = 0; i < 1000 && (ready < kClients || totalAnswered < kClients * 10); ++i) {
        usleep(10000);
    }
    int status = server->signalAndWait(SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(status));
    for (auto& t : threads) t.join();
    ASSERT_EQ(ready.load(), kClients);
    ASSERT_GE(totalAnswered.load(), kClients * 10);

    server = std::make_unique<lwtest::ServerProcess>(
        std::vector<std::string>{"--port", "0", "--db", db});
    ASSERT_NE(server->port(), 0) << server->firstLine();
    for (int i = 0; i < kClients; ++i) {
        RawClient c(server->port());
        auto r = road(c, accounts[i]);
        ASSERT_TRUE(r.ok) << i;
        int money = r.data.money();
        // Every answered change is there; at most the one in flight was committed unanswered.
        EXPECT_GE(money, answered[i]) << i;
        EXPECT_LE(money, sent[i]) << i;
        // Each change was committed whole.
        EXPECT_EQ(r.data.score(), 2 * money) << i;
        // The version counts the role creation and every committed change.
        EXPECT_EQ(r.data.serverversion(), money + 1) << i;
    }
}

}  // namespace
