#pragma once
// Shared pieces of the connection tests: a headless game (temporary writable folder, shipped
// tables), a loopback TCP peer that plays the server, frame builders and a recorder of the
// frames that listeners receive.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "UiManager.h"
#include "engine/services/FileUtils.h"
#include "engine/services/UserDefault.h"
#include "net/msgPocket.h"
#include "net/msgReader.h"
#include "net/netWork.h"
#include "tests/support/TempDir.h"

namespace net_test {

/// Upper bound of every wait on the peer or on the network thread. It only keeps a broken
/// build from hanging; no check depends on how fast anything happens.
constexpr int kWaitMs = 20000;

/// One frame as it travels: big-endian length field, big-endian id, body.
inline std::string rawFrame(uint32_t lengthField, int16_t id, const std::string& body) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((lengthField >> shift) & 0xFF));
    }
    out.push_back(static_cast<char>((static_cast<uint16_t>(id) >> 8) & 0xFF));
    out.push_back(static_cast<char>(static_cast<uint16_t>(id) & 0xFF));
    return out + body;
}

/// A well-formed frame: length = body length + 2.
inline std::string frame(int16_t id, const std::string& body) {
    return rawFrame(static_cast<uint32_t>(body.size()) + 2u, id, body);
}

/// A frame received by a listener.
struct Got {
    int id = 0;
    std::string body;
    bool operator==(const Got& o) const { return id == o.id && body == o.body; }
};

inline std::ostream& operator<<(std::ostream& os, const Got& g) {
    return os << "{" << g.id << ", \"" << g.body << "\" (" << g.body.size() << " bytes)}";
}

/// A listener for `id` that appends what it receives to `out`.
inline NetPacketListener recordInto(std::vector<Got>* out, int id) {
    return [out, id](msg::msgReader* reader, int length) {
        out->push_back(
            {id, std::string(reader->getOffsetPtr<const char>(), static_cast<size_t>(length))});
    };
}

/// The headless game that UiManager needs, set up once per test program.
class GameEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<lwtest::TempDir>("lw-game-net");
        unsetenv(netWork::kServerEnv);
        lw::FileUtils* files = lw::FileUtils::getInstance();
        files->setResourceRoot(LW_RES_DIR);
        files->setWritablePath(dir_->str());
        lw::UserDefault::destroyInstance();
        UiManager::getInstance();
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<lwtest::TempDir> dir_;
};

/// Every binary of these suites runs with the environment above, on GoogleTest's own main.
inline ::testing::Environment* const kGameEnvironment =
    ::testing::AddGlobalTestEnvironment(new GameEnvironment());

/// Waits for `events` on `fd`; true when they came within `ms`.
inline bool waitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, ms);
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

/// The server side of one test: listens on 127.0.0.1 at a free port.
class LoopbackPeer {
public:
    /// `receiveBuffer` > 0 shrinks the receive buffer of the accepted connection.
    explicit LoopbackPeer(int receiveBuffer = 0, bool listening = true) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ < 0) return;
        const int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (receiveBuffer > 0) {
            ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        socklen_t len = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        if (listening && ::listen(listener_, 4) != 0) port_ = 0;
    }
    ~LoopbackPeer() {
        closeClient();
        if (listener_ >= 0) ::close(listener_);
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    bool ok() const { return port_ != 0; }
    /// "127.0.0.1:PORT", the form of the server override.
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    /// Accepts the next connection (closing an earlier one).
    bool accept(int ms = kWaitMs) {
        closeClient();
        if (!waitFor(listener_, POLLIN, ms)) return false;
        client_ = ::accept(listener_, nullptr, nullptr);
        return client_ >= 0;
    }
    int client() const { return client_; }

    bool send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::send(client_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    /// Writes what the socket takes now, without waiting; the count taken.
    size_t sendNow(const char* data, size_t n) {
        for (;;) {
            const ssize_t got = ::send(client_, data, n, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (got < 0 && errno == EINTR) continue;
            return got > 0 ? static_cast<size_t>(got) : 0;
        }
    }

    /// Reads exactly n bytes; false when the stream ends or stays silent for `ms`.
    bool readExactly(size_t n, std::string& out, int ms = kWaitMs) {
        out.clear();
        char buf[65536];
        while (out.size() < n) {
            if (!waitFor(client_, POLLIN, ms)) return false;
            const size_t want = std::min(sizeof buf, n - out.size());
            const ssize_t got = ::recv(client_, buf, want, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            out.append(buf, static_cast<size_t>(got));
        }
        return true;
    }

    /// Whatever is readable now, without waiting; appended to `out`. False at end of stream.
    bool readAvailable(std::string& out) {
        std::vector<char> buf(1 << 20);
        for (;;) {
            const ssize_t got = ::recv(client_, buf.data(), buf.size(), MSG_DONTWAIT);
            if (got > 0) {
                out.append(buf.data(), static_cast<size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            return got != 0;
        }
    }

    /// True when the game closed its end; bytes that came before the end go to `extra`.
    bool waitEnd(std::string& extra, int ms = kWaitMs) {
        extra.clear();
        char buf[4096];
        for (;;) {
            if (!waitFor(client_, POLLIN, ms)) return false;
            const ssize_t got = ::recv(client_, buf, sizeof buf, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return errno == ECONNRESET;
            if (got == 0) return true;
            extra.append(buf, static_cast<size_t>(got));
        }
    }

    void closeClient() {
        if (client_ >= 0) ::close(client_);
        client_ = -1;
    }

private:
    int listener_ = -1;
    int client_ = -1;
    int port_ = 0;
};

/// Points the connection at `address` ("ADDRESS:PORT").
inline void pointAt(netWork* net, const std::string& address) {
    setenv(netWork::kServerEnv, address.c_str(), 1);
    net->readServerAddress();
    unsetenv(netWork::kServerEnv);
}

}  // namespace net_test
