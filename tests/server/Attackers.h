#pragma once
// Hostile peers for the attack tests and the attack benchmark: each runs from its own loopback
// address until told to stop, and counts what it did.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/server/Harness.h"

namespace lwtest {

using SteadyClock = std::chrono::steady_clock;

// What the attackers did: bytes sent and connections opened.
struct AttackWork {
    std::atomic<long long> bytes{0};
    std::atomic<long long> connections{0};
};

// Resident memory of a process ("self" or a pid), KiB.
inline long residentKiB(const std::string& pid = "self") {
    std::ifstream in("/proc/" + pid + "/status");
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

// Sends what the socket takes within `ms`; false once the server has dropped it.
inline bool pushFor(int fd, const std::string& bytes, int ms, AttackWork* work = nullptr) {
    auto until = SteadyClock::now() + std::chrono::milliseconds(ms);
    std::size_t done = 0;
    while (done < bytes.size() && SteadyClock::now() < until) {
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            if (work) work->bytes += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            poll(&p, 1, 10);
        } else {
            return false;
        }
    }
    return true;
}

inline void drain(int fd) {
    char buf[16384];
    while (recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
}

inline std::string repeated(const std::string& frame, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + frame.size());
    while (out.size() < bytes) out += frame;
    return out;
}

// One attacker: threads that run `body` until told to stop.
struct Attack {
    const char* name;
    int threads;
    std::function<void(std::uint16_t port, const std::atomic<bool>& stop, AttackWork& work)> body;
};

// {connect, send 1.2 MB of 6-byte login requests, close}, over and over.
inline void loginFlood(std::uint16_t port, const std::atomic<bool>& stop, AttackWork& work) {
    const std::string block = repeated(lwsrv::makeFrame(lwsrv::kLogin, ""), 1200 * 1000);
    while (!stop) {
        int fd = connectFrom("127.0.0.2", port);
        if (fd < 0) continue;
        ++work.connections;
        bool kept = pushFor(fd, block, 200, &work);
        close(fd);
        if (!kept) usleep(10 * 1000);  // refused: the next try a moment later
    }
}

// A game that logs in, then asks for its account data without ever reading a reply.
inline void neverReads(std::uint16_t port, const std::atomic<bool>& stop, AttackWork& work) {
    const std::string block =
        repeated(lwsrv::makeFrame(lwsrv::kGetRegister, getRegister().SerializeAsString()), 65536);
    while (!stop) {
        RawClient c(port, 2000, "127.0.0.3");
        if (!road(c).ok) continue;
        ++work.connections;
        while (!stop && pushFor(c.fd(), block, 50, &work)) {
        }
    }
}

// Opens connections until the server refuses them, and holds every one.
inline void descriptorHog(std::uint16_t port, const std::atomic<bool>& stop, AttackWork& work) {
    std::vector<int> held;
    while (!stop && held.size() < 3000) {
        int fd = connectFrom("127.0.0.4", port);
        if (fd < 0) continue;
        held.push_back(fd);
        ++work.connections;
    }
    while (!stop) usleep(10000);
    for (int fd : held) close(fd);
}

// 10,000 connections that each start a 60,000-byte frame and send only 100 bytes of it.
inline void halfSentFrames(std::uint16_t port, const std::atomic<bool>& stop, AttackWork& work) {
    std::string header = lwsrv::makeFrame(lwsrv::kChangeAttr, std::string(60000, 'x'));
    header.resize(106);
    std::vector<int> held;
    for (int i = 0; i < 10000 && !stop; ++i) {
        int fd = connectFrom("127.0.0.5", port);
        if (fd < 0) continue;
        if (send(fd, header.data(), header.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0) {
            work.bytes += static_cast<long long>(header.size());
        }
        held.push_back(fd);
        ++work.connections;
    }
    while (!stop) usleep(10000);
    for (int fd : held) close(fd);
}

// Coin changes before any login, each refused and each once a log line.
inline void refusalFlood(std::uint16_t port, const std::atomic<bool>& stop, AttackWork& work) {
    const std::string block = repeated(
        lwsrv::makeFrame(lwsrv::kChangeAttr, changeOf(1, 0, 0).SerializeAsString()), 64 * 1024);
    while (!stop) {
        int fd = connectFrom("127.0.0.6", port);
        if (fd < 0) continue;
        ++work.connections;
        while (!stop && pushFor(fd, block, 20, &work)) drain(fd);
        close(fd);
    }
}

inline void PrintTo(const Attack& a, std::ostream* os) {
    *os << a.name;
}

inline std::vector<Attack> attackers() {
    return {Attack{"LoginFlood", 4, loginFlood}, Attack{"TwentyNeverReadingPeers", 20, neverReads},
            Attack{"DescriptorHog", 1, descriptorHog},
            Attack{"TenThousandHalfSentFrames", 1, halfSentFrames},
            Attack{"RefusalLogFlood", 4, refusalFlood}};
}

// The honest game's full road on a fresh connection: login, role, account data and one coin
// change of 5 coins. Returns the seconds it took, or a negative number when it failed; with
// `steps`, the milliseconds from the start at which each step ended, as "connect 0.1, login
// 8.2, ..." (where a slow or failed road spent its time).
inline double honestRoad(std::uint16_t port, std::string* steps = nullptr) {
    auto start = SteadyClock::now();
    auto mark = [&](const char* step) {
        if (!steps) return;
        double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
        *steps += (steps->empty() ? "" : ", ") + std::string(step) + " " +
                  std::to_string(static_cast<int>(ms));
    };
    if (steps) steps->clear();
    RawClient c(port, 3000);
    mark("connect");
    bool ok = c.connected();
    tutorial::GC_LOGIN_RET login;
    ok = ok && c.send(lwsrv::kLogin, loginOf("0")) && c.expect(lwsrv::kLoginRet, login) &&
         login.result() == 1;
    mark("login");
    tutorial::CG_CREATEROLE create;
    create.set_type(0);
    tutorial::GC_CREATEROLE_RET role;
    ok = ok && c.send(lwsrv::kCreateRole, create) && c.expect(lwsrv::kCreateRoleRet, role) &&
         role.result() == 0;
    mark("role");
    tutorial::GC_RET_REGISTER data;
    ok = ok && c.send(lwsrv::kGetRegister, getRegister()) && c.expect(lwsrv::kRetRegister, data) &&
         data.result() == 0;
    mark("data");
    tutorial::GC_CHANGE_RET ret;
    ok = ok && c.send(lwsrv::kChangeAttr, changeOf(5, 0, 1)) && c.expect(lwsrv::kChangeRet, ret) &&
         ret.result() == 0 && ret.money() == 5;
    mark("coin");
    double s = std::chrono::duration<double>(SteadyClock::now() - start).count();
    return ok ? s : -1.0;
}

}  // namespace lwtest
