// The server under hostile peers: each attacker runs for a couple of seconds from its own
// loopback address while an honest game walks its whole road (login, role, account data, one
// coin change) again and again; every road must finish within a second, the server's memory
// and its log stay bounded. Then the limits one by one, with short time-outs.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/Harness.h"

namespace {

using lwtest::InProcessServer;
using lwtest::RawClient;
using lwtest::road;
using lwtest::TempDir;
using SteadyClock = std::chrono::steady_clock;

long residentKiB() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            in >> kib;
            return kib;
        }
        std::string rest;
        std::getline(in, rest);
    }
    return 0;
}

// A socket connected from `from` to the server, or -1.
int connectFrom(const char* from, std::uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends what the socket takes within `ms`; false once the server has dropped it.
bool pushFor(int fd, const std::string& bytes, int ms) {
    auto until = SteadyClock::now() + std::chrono::milliseconds(ms);
    std::size_t done = 0;
    while (done < bytes.size() && SteadyClock::now() < until) {
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 10);
        } else {
            return false;
        }
    }
    return true;
}

void drain(int fd) {
    char buf[16384];
    while (recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
}

std::string repeated(const std::string& frame, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + frame.size());
    while (out.size() < bytes) out += frame;
    return out;
}

// One attacker: threads that run `body` until told to stop.
struct Attack {
    const char* name;
    int threads;
    std::function<void(std::uint16_t port, const std::atomic<bool>& stop)> body;
};

// {connect, send 1.2 MB of 6-byte login requests, close}, over and over.
void loginFlood(std::uint16_t port, const std::atomic<bool>& stop) {
    const std::string block = repeated(lwsrv::makeFrame(lwsrv::kLogin, ""), 1200 * 1000);
    while (!stop) {
        int fd = connectFrom("127.0.0.2", port);
        if (fd < 0) continue;
        pushFor(fd, block, 200);
        close(fd);
    }
}

// A game that logs in, then asks for its account data without ever reading a reply.
void neverReads(std::uint16_t port, const std::atomic<bool>& stop) {
    const std::string block = repeated(
        lwsrv::makeFrame(lwsrv::kGetRegister, lwtest::getRegister().SerializeAsString()), 65536);
    while (!stop) {
        RawClient c(port, 2000, "127.0.0.3");
        if (!road(c).ok) continue;
        while (!stop && pushFor(c.fd(), block, 50)) {
        }
    }
}

// Opens connections until the server refuses them, and holds every one.
void descriptorHog(std::uint16_t port, const std::atomic<bool>& stop) {
    std::vector<int> held;
    while (!stop && held.size() < 3000) {
        int fd = connectFrom("127.0.0.4", port);
        if (fd >= 0) held.push_back(fd);
    }
    while (!stop) usleep(10000);
    for (int fd : held) close(fd);
}

// 10,000 connections that each start a 60,000-byte frame and send only 100 bytes of it.
void halfSentFrames(std::uint16_t port, const std::atomic<bool>& stop) {
    std::string header = lwsrv::makeFrame(lwsrv::kChangeAttr, std::string(60000, 'x'));
    header.resize(106);
    std::vector<int> held;
    for (int i = 0; i < 10000 && !stop; ++i) {
        int fd = connectFrom("127.0.0.5", port);
        if (fd < 0) continue;
        send(fd, header.data(), header.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        held.push_back(fd);
    }
    while (!stop) usleep(10000);
    for (int fd : held) close(fd);
}

// Coin changes before any login, each refused and each once a log line.
void refusalFlood(std::uint16_t port, const std::atomic<bool>& stop) {
    const std::string block = repeated(
        lwsrv::makeFrame(lwsrv::kChangeAttr, lwtest::changeOf(1, 0, 0).SerializeAsString()),
        64 * 1024);
    while (!stop) {
        int fd = connectFrom("127.0.0.6", port);
        if (fd < 0) continue;
        while (!stop && pushFor(fd, block, 20)) drain(fd);
        close(fd);
    }
}

class UnderAttack : public ::testing::TestWithParam<Attack> {};

TEST_P(UnderAttack, TheHonestRoadTakesUnderASecondEveryTime) {
    TempDir dir;
    std::atomic<std::size_t> logBytes{0};
    auto server = std::make_unique<InProcessServer>(dir.file("accounts.db"));
    const Attack& attack = GetParam();
    long memoryBefore = residentKiB();
    std::atomic<bool> stop{false};
    std::vector<std::thread> attackers;
    for (int i = 0; i < attack.threads; ++i) {
        attackers.emplace_back([&] { attack.body(server->port(), stop); });
    }
    usleep(300 * 1000);  // the attack under way

    std::vector<double> seconds;
    int failed = 0;
    auto end = SteadyClock::now() + std::chrono::milliseconds(1500);
    while (SteadyClock::now() < end || seconds.size() < 3) {
        auto start = SteadyClock::now();
        RawClient c(server->port(), 3000);
        auto r = road(c);
        tutorial::GC_CHANGE_RET ret;
        bool ok = r.ok && c.send(lwsrv::kChangeAttr, lwtest::changeOf(5, 0, 1)) &&
                  c.expect(lwsrv::kChangeRet, ret) && ret.result() == 0 && ret.money() == 5;
        seconds.push_back(std::chrono::duration<double>(SteadyClock::now() - start).count());
        if (!ok) ++failed;
        usleep(50 * 1000);
    }
    long memoryDuring = residentKiB();
    stop = true;
    for (auto& t : attackers) t.join();

    EXPECT_EQ(failed, 0);
    for (double s : seconds) EXPECT_LT(s, 1.0);
    // The test's own clients and sockets are in this process too; the bound is generous but
    // far below what unbounded queues reach in these seconds.
    EXPECT_LT(memoryDuring - memoryBefore, 256 * 1024) << "KiB";
    std::size_t bytes = 0;
    for (const auto& line : server->log()) bytes += line.size() + 1;
    // At most a few lines a second beside the counts.
    EXPECT_LT(bytes, 64u * 1024u);
}

INSTANTIATE_TEST_SUITE_P(Attackers, UnderAttack,
                         ::testing::Values(Attack{"LoginFlood", 4, loginFlood},
                                           Attack{"TwentyNeverReadingPeers", 20, neverReads},
                                           Attack{"DescriptorHog", 1, descriptorHog},
                                           Attack{"TenThousandHalfSentFrames", 1, halfSentFrames},
                                           Attack{"RefusalLogFlood", 4, refusalFlood}),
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

}  // namespace
