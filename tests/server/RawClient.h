#pragma once
// A small blocking client that speaks raw frames to the account server on loopback.
// Every wait is bounded, so a server that stops answering fails a test instead of hanging it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/FrameIntake.h"

namespace lwtest {

// A socket connected to the server on loopback from the loopback address `from` (127.0.0.1
// when null), or -1.
inline int connectFrom(const char* from, std::uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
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

class RawClient {
public:
    // `from`: the loopback address to connect from (127.0.0.1 when null), so that tests can
    // play peers of different addresses.
    explicit RawClient(std::uint16_t port, int timeoutMs = 5000, const char* from = nullptr)
        : timeoutMs_(timeoutMs) {
        fd_ = connectFrom(from, port);
        if (fd_ >= 0) {
            int one = 1;
            setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
    }
    ~RawClient() {
        if (fd_ >= 0) close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    bool sendRaw(std::string_view bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    template <typename M>
    bool send(std::uint16_t id, const M& message) {
        return sendRaw(lwsrv::makeFrame(id, message.SerializePartialAsString()));
    }

    // The next frame, or nothing on time-out, close or a broken stream.
    std::optional<lwsrv::Frame> receive() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
        while (true) {
            if (auto f = intake_.pop()) return f;
            if (intake_.broken() || closed_) return std::nullopt;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
            if (left <= 0) return std::nullopt;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
            char buf[16384];
            ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed_ = true;
                continue;
            }
            intake_.push(buf, static_cast<std::size_t>(n));
        }
    }

    // Receives a frame of `id` and decodes it into `out`.
    template <typename M>
    bool expect(std::uint16_t id, M& out) {
        auto f = receive();
        if (!f || f->id != id) return false;
        return out.ParseFromString(f->body);
    }

    // True when the server closes the connection within the time-out (frames before the
    // close are skipped).
    bool closedByServer() {
        while (true) {
            auto f = receive();
            if (!f) return closed_;
        }
    }

    // True when nothing arrives and the connection stays open for `ms`.
    bool quietFor(int ms) {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, ms) == 0;
    }

private:
    int fd_ = -1;
    int timeoutMs_;
    lwsrv::FrameIntake intake_;
    bool closed_ = false;
};

}  // namespace lwtest
