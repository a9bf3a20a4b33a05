// The server under hostile peers: each attacker runs for a couple of seconds from its own
// loopback address against the built lorwick-server, as it ships (every reply after its flush),
// while an honest game walks its whole road (login, role, account data, one coin change) again
// and again; every road must finish within a second, the server's memory and its log stay
// bounded. The database lies in memory-backed /dev/shm where there is one, so that what the road
// shows is what the attackers do to it and not the stalls of a disk shared with other programs
// (server_attack_bench measures the same roads with the database on the disk). Then the limits
// one by one, in process with short time-outs.
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/Attackers.h"
#include "tests/support/CaseName.h"

namespace {

using lwtest::InProcessServer;
using lwtest::RawClient;
using lwtest::road;
using lwtest::TempDir;
using SteadyClock = std::chrono::steady_clock;

using lwtest::Attack;
using lwtest::pushFor;
using lwtest::repeated;

class UnderAttack : public ::testing::TestWithParam<Attack> {};

// The server's resident memory may grow by this much under an attacker: far below what
// unbounded queues reach in these seconds. Under AddressSanitizer freed memory is held back for
// a while, so the bound is wider there.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kMemoryBoundKiB = 512 * 1024;
#else
constexpr long kMemoryBoundKiB = 256 * 1024;
#endif

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Where the attacked server keeps its database: memory-backed when the machine has it.
std::filesystem::path databaseBase() {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

TEST_P(UnderAttack, TheHonestRoadTakesUnderASecondEveryTime) {
    TempDir dir("lwtest-attack", databaseBase());
    const std::string err = dir.file("server.err");
    lwtest::ServerProcess server({"--port", "0", "--db", dir.file("accounts.db")}, err);
    ASSERT_NE(server.port(), 0) << server.firstLine();
    const std::uint16_t port = static_cast<std::uint16_t>(server.port());
    const std::string pid = std::to_string(server.pid());
    const Attack& attack = GetParam();
    long memoryBefore = lwtest::residentKiB(pid);
    std::atomic<bool> stop{false};
    lwtest::AttackWork work;
    std::vector<std::thread> attackers;
    for (int i = 0; i < attack.threads; ++i) {
        attackers.emplace_back([&] { attack.body(port, stop, work); });
    }
    usleep(300 * 1000);  // the attack under way

    std::vector<double> seconds;
    std::vector<std::string> steps;
    long memoryPeak = 0;
    auto end = SteadyClock::now() + std::chrono::milliseconds(1500);
    while (SteadyClock::now() < end || seconds.size() < 3) {
        steps.emplace_back();
        seconds.push_back(lwtest::honestRoad(port, &steps.back()));
        memoryPeak = std::max(memoryPeak, lwtest::residentKiB(pid));
        usleep(50 * 1000);
    }
    stop = true;
    for (auto& t : attackers) t.join();

    EXPECT_GT(work.connections.load(), 0) << "the attacker never got in";
    std::string logText = fileText(err);
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        EXPECT_GE(seconds[i], 0.0)
            << "road " << i << " failed (ms: " << steps[i] << "); the server's log ends:\n"
            << logText.substr(logText.size() > 3000 ? logText.size() - 3000 : 0);
        EXPECT_LT(seconds[i], 1.0) << "road " << i << " (ms: " << steps[i] << ")";
    }
    EXPECT_LT(memoryPeak - memoryBefore, kMemoryBoundKiB) << "KiB";
    // At most a few lines a second beside the counts.
    EXPECT_LT(logText.size(), 64u * 1024u);
}

INSTANTIATE_TEST_SUITE_P(Attackers, UnderAttack, ::testing::ValuesIn(lwtest::attackers()),
                         [](const ::testing::TestParamInfo<Attack>& info) {
                             return std::string(info.param.name);
                         });

// ---- the limits one by one ----

lwsrv::Limits shortLimits() {
    lwsrv::Limits l;
    l.loginTimeout = std::chrono::milliseconds(300);
    l.frameTimeout = std::chrono::milliseconds(300);
    return l;
}

TEST(Limits, AHalfSentFrameIsDroppedAfterItsTimeOut) {
    TempDir dir;
    InProcessServer server(dir.file("a.db"), {}, shortLimits());
    RawClient good(server.port());
    ASSERT_TRUE(road(good).ok);
    RawClient half(server.port());
    ASSERT_TRUE(half.sendRaw(
        lwsrv::makeFrame(lwsrv::kLogin, lwtest::loginOf("0").SerializeAsString()).substr(0, 5)));
    auto start = SteadyClock::now();
    EXPECT_TRUE(half.closedByServer());
    EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(2));
    // The game that logged in and sends whole frames stays.
    tutorial::GC_RET_REGISTER d;
    ASSERT_TRUE(good.send(lwsrv::kGetRegister, lwtest::getRegister()));
    EXPECT_TRUE(good.expect(lwsrv::kRetRegister, d));
}

TEST(Limits, AConnectionThatNeverLogsInIsDropped) {
    TempDir dir;
    InProcessServer server(dir.file("a.db"), {}, shortLimits());
    RawClient idle(server.port());
    RawClient game(server.port());
    ASSERT_TRUE(road(game).ok);
    EXPECT_TRUE(idle.closedByServer());
    EXPECT_TRUE(game.quietFor(500)) << "a logged-in game may stay idle";
    tutorial::GC_RET_REGISTER d;
    ASSERT_TRUE(game.send(lwsrv::kGetRegister, lwtest::getRegister()));
    EXPECT_TRUE(game.expect(lwsrv::kRetRegister, d));
}

TEST(Limits, AFullServerRefusesTheNewestAndKeepsServing) {
    TempDir dir;
    lwsrv::Limits limits;
    limits.maxConnections = 4;
    limits.maxConnectionsPerAddress = 2;
    InProcessServer server(dir.file("a.db"), {}, limits);
    RawClient a(server.port(), 5000, "127.0.0.2");
    RawClient b(server.port(), 5000, "127.0.0.2");
    ASSERT_TRUE(road(a).ok);
    ASSERT_TRUE(road(b).ok);
    RawClient third(server.port(), 5000, "127.0.0.2");
    EXPECT_TRUE(third.closedByServer()) << "a third from one address";
    RawClient c(server.port(), 5000, "127.0.0.3");
    auto d = std::make_unique<RawClient>(server.port(), 5000, "127.0.0.4");
    ASSERT_TRUE(road(c).ok);
    ASSERT_TRUE(road(*d).ok);
    RawClient fifth(server.port(), 5000, "127.0.0.5");
    EXPECT_TRUE(fifth.closedByServer()) << "a fifth in all";
    // The older ones are served on, and a place that frees up is taken again.
    tutorial::GC_CHANGE_RET ret;
    ASSERT_TRUE(a.send(lwsrv::kChangeAttr, lwtest::changeOf(1, 0, 0)));
    EXPECT_TRUE(a.expect(lwsrv::kChangeRet, ret));
    d.reset();
    bool served = false;
    for (int i = 0; i < 50 && !served; ++i) {
        RawClient again(server.port(), 2000, "127.0.0.5");
        served = road(again).ok;
        if (!served) usleep(20000);
    }
    EXPECT_TRUE(served);
}

TEST(Limits, APeerThatNeverReadsIsDroppedOnceItsRepliesPileUp) {
    TempDir dir;
    lwsrv::Limits limits;
    limits.maxQueuedReplies = 16 * 1024;
    InProcessServer server(dir.file("a.db"), {}, limits);
    RawClient hog(server.port());
    ASSERT_TRUE(road(hog).ok);
    const std::string block = repeated(
        lwsrv::makeFrame(lwsrv::kGetRegister, lwtest::getRegister().SerializeAsString()), 65536);
    bool dropped = false;
    auto until = SteadyClock::now() + std::chrono::seconds(5);
    while (!dropped && SteadyClock::now() < until) dropped = !pushFor(hog.fd(), block, 50);
    EXPECT_TRUE(dropped);
    bool sawLine = false;
    for (const auto& line : server.log()) {
        sawLine = sawLine || line.find("peer does not read its replies") != std::string::npos;
    }
    EXPECT_TRUE(sawLine);
}

TEST(Limits, RefusalsBeyondAFewLinesASecondAreCounted) {
    TempDir dir;
    lwsrv::Limits limits;
    limits.logLinesPerSecond = 5;
    InProcessServer server(dir.file("a.db"), {}, limits);
    RawClient c(server.port());
    for (int i = 0; i < 200; ++i) {
        tutorial::GC_CHANGE_RET r;
        ASSERT_TRUE(c.send(lwsrv::kChangeAttr, lwtest::changeOf(1, 0, 0)));
        ASSERT_TRUE(c.expect(lwsrv::kChangeRet, r));
        ASSERT_EQ(r.result(), 1);
    }
    usleep(1200 * 1000);  // the second's count is written
    RawClient other(server.port());
    ASSERT_TRUE(road(other).ok);
    auto lines = server.log();
    int refusalLines = 0;
    bool counted = false;
    for (const auto& line : lines) {
        if (line.find("refused request") != std::string::npos) ++refusalLines;
        if (line.find("requests refused") != std::string::npos) counted = true;
    }
    EXPECT_LE(refusalLines, 10);
    EXPECT_TRUE(counted);
}

// ---- the accept queues ----

// Peers of every queue (the addresses 127.0.0.1 to .16 fall into all sixteen) are all accepted
// and served, together.
// Whether this kernel takes a filter that picks the accept queue of a connection among the
// sockets sharing a port.
bool kernelPicksQueuesByFilter() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    sock_filter code[] = {BPF_STMT(BPF_RET | BPF_K, 0)};
    sock_fprog prog{1, code};
    bool takes = setsockopt(fd, SOL_SOCKET, SO_ATTACH_REUSEPORT_CBPF, &prog, sizeof prog) == 0;
    close(fd);
    return takes;
}

TEST(AcceptQueues, PeersOfManyAddressesAreAllServed) {
    TempDir dir;
    InProcessServer server(dir.file("a.db"));
    EXPECT_EQ(server.acceptQueues(), kernelPicksQueuesByFilter() ? 16 : 1);
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 1; i <= 32; ++i) {
        std::string from = "127.0.0." + std::to_string(i);
        clients.push_back(std::make_unique<RawClient>(server.port(), 2000, from.c_str()));
    }
    for (std::size_t i = 0; i < clients.size(); ++i) {
        EXPECT_TRUE(road(*clients[i]).ok) << "from 127.0.0." << i + 1;
    }
}

// The accept queue the server's filter puts a peer of 127.0.0.`last` into.
int queueOf(int last) {
    std::uint32_t address = 0x7F000000u | static_cast<std::uint32_t>(last);
    return static_cast<int>((address * 0x9E3779B1u) >> 28);
}

// A connection from 127.0.0.`last` under way, not waited for: -1 when none could be started.
int startConnect(int last, std::uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7F000000u | static_cast<std::uint32_t>(last));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
         errno != EINPROGRESS)) {
        close(fd);
        return -1;
    }
    return fd;
}

// A peer that fills its accept queue past the backlog (the server busy meanwhile, so that none
// of them is taken) holds up only its own queue: a game from an address of another queue
// connects at once and is served as soon as the server goes on, not after the kernel's second
// before it sends a refused connection's first packet again.
TEST(AcceptQueues, AFullQueueDoesNotHoldUpAnotherOne) {
    if (!kernelPicksQueuesByFilter()) GTEST_SKIP() << "one accept queue for every address";
    // The flood and the server's side of it: some 9000 descriptors at once.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < 10000 && files.rlim_max >= 10000) {
        files.rlim_cur = 10000;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur < 10000) GTEST_SKIP() << "fewer than 10000 file descriptors";
    constexpr int kFlooder = 50;
    int honest = 51;
    while (queueOf(honest) == queueOf(kFlooder)) ++honest;
    TempDir dir;
    InProcessServer server(dir.file("a.db"));
    RawClient player(server.port());
    ASSERT_TRUE(road(player).ok);

    // The server's loop waits in its next batch while another connection holds the database's
    // write lock (at most its busy time-out, 2 s; released well before).
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("a.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_TRUE(player.send(lwsrv::kChangeAttr, lwtest::changeOf(1, 0, 0)));
    std::vector<int> flood;
    int waiting = 0;  // connections the full queue has no room for
    for (int i = 0; i < 4096 + 200 && waiting < 100; ++i) {
        int fd = startConnect(kFlooder, server.port());
        if (fd < 0) break;
        flood.push_back(fd);
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 0) == 0) ++waiting;
    }
    EXPECT_GE(waiting, 100) << "the flood did not fill its queue";

    std::mutex m;
    std::condition_variable cv;
    bool connected = false;
    bool served = false;
    auto start = SteadyClock::now();
    SteadyClock::duration took{};
    std::thread game([&] {
        RawClient c(server.port(), 5000, ("127.0.0." + std::to_string(honest)).c_str());
        {
            std::lock_guard<std::mutex> lock(m);
            connected = true;
        }
        cv.notify_all();
        bool ok = road(c).ok;
        std::lock_guard<std::mutex> lock(m);
        served = ok;
        took = SteadyClock::now() - start;
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::milliseconds(150), [&] { return connected; });
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    game.join();
    EXPECT_TRUE(served);
    // Under the kernel's second for a connection it had no room for, with room for a slow
    // (sanitized, loaded) server to finish the road.
    EXPECT_LT(took, std::chrono::milliseconds(900))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    tutorial::GC_CHANGE_RET ret;
    EXPECT_TRUE(player.expect(lwsrv::kChangeRet, ret));
    for (int fd : flood) close(fd);
}

// What holds the port before the server starts: a plain listener, one that offers to share it,
// and another server.
enum class Holder { kListener, kSharingListener, kServer };

struct HolderCase {
    const char* name;
    Holder holder;
};

void PrintTo(const HolderCase& c, std::ostream* os) {
    *os << c.name;
}

class APortThatIsHeld : public ::testing::TestWithParam<HolderCase> {};

int listeningSocket(std::uint16_t port, bool share) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (share) setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 8) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::uint16_t boundPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

TEST_P(APortThatIsHeld, IsRefusedAndTakenOnceFree) {
    TempDir dir;
    std::uint16_t port = 0;
    int holderFd = -1;
    std::unique_ptr<InProcessServer> holderServer;
    if (GetParam().holder == Holder::kServer) {
        holderServer = std::make_unique<InProcessServer>(dir.file("first.db"));
        port = holderServer->port();
    } else {
        holderFd = listeningSocket(0, GetParam().holder == Holder::kSharingListener);
        ASSERT_GE(holderFd, 0);
        port = boundPort(holderFd);
    }
    lwsrv::ServerOptions o;
    o.port = port;
    o.dbPath = dir.file("second.db");
    o.log = [](const std::string&) {};
    try {
        lwsrv::Server second(o);
        ADD_FAILURE() << "a second server started on the held port " << port;
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("bind"), std::string::npos) << e.what();
    }
    // Let go, the port is the server's, and the held one was not disturbed meanwhile.
    if (holderServer) {
        RawClient c(port);
        EXPECT_TRUE(road(c).ok);
        holderServer.reset();
    } else {
        close(holderFd);
    }
    lwsrv::Server now(o);
    EXPECT_EQ(now.port(), port);
}

INSTANTIATE_TEST_SUITE_P(Holders, APortThatIsHeld,
                         ::testing::Values(HolderCase{"PlainListener", Holder::kListener},
                                           HolderCase{"ListenerThatSharesIt",
                                                      Holder::kSharingListener},
                                           HolderCase{"AnotherServer", Holder::kServer}),
                         lwtest::caseName);

}  // namespace
