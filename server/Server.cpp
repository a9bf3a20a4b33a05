#include "server/Server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "server/FrameIntake.h"
#include "server/Store.h"

namespace lwsrv {
namespace {

constexpr std::size_t kReadChunk = 16 * 1024;
constexpr std::size_t kReadPerTurn = 256 * 1024;      // per connection, for fairness
constexpr std::size_t kOutHighWater = 1024 * 1024;    // stop reading a peer that does not read
constexpr std::size_t kOutLowWater = 64 * 1024;       // and read again once it caught up
constexpr auto kKickGrace = std::chrono::seconds(2);  // to flush the kick-off frame

using SteadyClock = std::chrono::steady_clock;

std::string sysError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

struct Server::Impl {
    struct Conn {
        int fd = -1;
        std::uint64_t serial = 0;
        std::string peer;
        FrameIntake in;
        std::string out;
        std::size_t outPos = 0;
        std::string pending;  // replies waiting for the batch to commit
        Session session;
        bool readPaused = false;
        bool wantWrite = false;
        bool closing = false;  // kicked: flush, then close
        SteadyClock::time_point closeBy{};
        bool closeAfterTurn = false;
        std::string closeReason;
        bool touched = false;
    };

    ServerOptions opt;
    Store store;
    AccountService service;
    int listenFd = -1;
    int epollFd = -1;
    int wakeFd = -1;
    std::uint16_t boundPort = 0;
    std::uint64_t nextSerial = 1;
    std::unordered_map<int, std::unique_ptr<Conn>> conns;
    std::unordered_map<std::int64_t, Conn*> byAccount;
    bool acceptPaused = false;
    SteadyClock::time_point acceptResume{};

    explicit Impl(ServerOptions o)
        : opt(std::move(o)),
          store(opt.dbPath, opt.config.syncFull),
          service(store, opt.config, opt.clock) {}

    void log(const std::string& line) {
        if (opt.log) {
            opt.log(line);
        } else {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }

    std::string connName(const Conn& c) { return "connection " + std::to_string(c.serial); }

    void setup() {
        listenFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listenFd < 0) throw std::runtime_error(sysError("socket"));
        int one = 1;
        setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(opt.port);
        if (inet_pton(AF_INET, opt.listenAddress.c_str(), &addr.sin_addr) != 1) {
            throw std::runtime_error("not a dotted IPv4 address: " + opt.listenAddress);
        }
        if (bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            throw std::runtime_error(sysError("bind"));
        }
        if (listen(listenFd, 512) != 0) throw std::runtime_error(sysError("listen"));
        socklen_t len = sizeof addr;
        getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
        boundPort = ntohs(addr.sin_port);

        epollFd = epoll_create1(EPOLL_CLOEXEC);
        if (epollFd < 0) throw std::runtime_error(sysError("epoll_create1"));
        wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd < 0) throw std::runtime_error(sysError("eventfd"));
        watch(listenFd, EPOLLIN, EPOLL_CTL_ADD);
        watch(wakeFd, EPOLLIN, EPOLL_CTL_ADD);
    }

    void watch(int fd, std::uint32_t events, int op) {
        epoll_event ev{};
        ev.events = events;
        ev.data.fd = fd;
        epoll_ctl(epollFd, op, fd, &ev);
    }

    void updateInterest(Conn& c) {
        std::uint32_t ev = 0;
        if (!c.readPaused && !c.closing) ev |= EPOLLIN;
        if (c.wantWrite) ev |= EPOLLOUT;
        watch(c.fd, ev, EPOLL_CTL_MOD);
    }

    ~Impl() {
        std::vector<int> fds;
        for (auto& [fd, c] : conns) fds.push_back(fd);
        for (int fd : fds) closeConn(*conns[fd], "server stopping");
        if (listenFd >= 0) close(listenFd);
        if (wakeFd >= 0) close(wakeFd);
        if (epollFd >= 0) close(epollFd);
    }

    void acceptAll() {
        while (true) {
            sockaddr_in addr{};
            socklen_t len = sizeof addr;
            int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&addr), &len,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // Out of descriptors: stop accepting for a moment instead of spinning.
                    log(sysError("accept paused"));
                    watch(listenFd, 0, EPOLL_CTL_DEL);
                    acceptPaused = true;
                    acceptResume = SteadyClock::now() + std::chrono::milliseconds(100);
                }
                return;
            }
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto c = std::make_unique<Conn>();
            c->fd = fd;
            c->serial = nextSerial++;
            char ip[INET_ADDRSTRLEN] = "?";
            inet_ntop(AF_INET, &addr.sin_addr, ip, sizeof ip);
            c->peer = std::string(ip) + ":" + std::to_string(ntohs(addr.sin_port));
            watch(fd, EPOLLIN, EPOLL_CTL_ADD);
            log(connName(*c) + " opened from " + c->peer);
            conns.emplace(fd, std::move(c));
        }
    }

    void closeConn(Conn& c, const std::string& reason) {
        log(connName(c) + " closed (" + reason + ")");
        auto it = byAccount.find(c.session.accountId);
        if (it != byAccount.end() && it->second == &c) byAccount.erase(it);
        watch(c.fd, 0, EPOLL_CTL_DEL);
        close(c.fd);
        conns.erase(c.fd);  // destroys c
    }

    // Reads what the peer sent, up to a per-turn budget. Returns false when the connection
    // has been closed.
    bool readConn(Conn& c) {
        std::size_t taken = 0;
        char buf[kReadChunk];
        while (taken < kReadPerTurn) {
            ssize_t n = recv(c.fd, buf, sizeof buf, 0);
            if (n > 0) {
                taken += static_cast<std::size_t>(n);
                if (!c.in.push(buf, static_cast<std::size_t>(n))) {
                    log(connName(c) + " refused a frame: length out of range");
                    closeConn(c, "bad frame");
                    return false;
                }
                c.touched = true;
                continue;
            }
            if (n == 0) {
                c.closeAfterTurn = true;
                c.closeReason = "peer closed";
                c.touched = true;
                return true;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            closeConn(c, sysError("receive"));
            return false;
        }
        return true;
    }

    // Writes queued bytes. Returns false when the connection has been closed.
    bool flush(Conn& c) {
        while (c.outPos < c.out.size()) {
            ssize_t n = send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL);
            if (n > 0) {
                c.outPos += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            closeConn(c, sysError("send"));
            return false;
        }
        if (c.outPos == c.out.size()) {
            c.out.clear();
            c.outPos = 0;
        } else if (c.outPos > 64 * 1024) {
            c.out.erase(0, c.outPos);
            c.outPos = 0;
        }
        std::size_t queued = c.out.size() - c.outPos;
        if (c.closing && queued == 0) {
            closeConn(c, "kicked by a newer login");
            return false;
        }
        bool wantWrite = queued > 0;
        bool paused = c.readPaused;
        if (queued > kOutHighWater) paused = true;
        if (queued < kOutLowWater) paused = false;
        if (wantWrite != c.wantWrite || paused != c.readPaused) {
            c.wantWrite = wantWrite;
            c.readPaused = paused;
            updateInterest(c);
        }
        return true;
    }

    void kick(Conn& old) {
        std::int64_t account = old.session.accountId;
        log(connName(old) + " kicked: " + AccountService::label(old.session) +
            " logged in elsewhere");
        old.session = Session{};
        old.closing = true;
        old.closeBy = SteadyClock::now() + kKickGrace;
        // Behind the replies it is still owed from this turn.
        old.pending += service.kickFrame(account);
        updateInterest(old);
    }

    // Handles the frames that arrived this turn inside one batch, commits it, then sends.
    void processTurn(std::vector<Conn*>& touched) {
        std::vector<Conn*> kicked;
        bool batch = false;
        try {
            store.begin();
            batch = true;
        } catch (const StoreError& e) {
            log(std::string("cannot start a batch: ") + e.what());
        }
        for (Conn* c : touched) {
            if (!batch) break;
            while (!c->closing) {
                auto frame = c->in.pop();
                if (!frame) break;
                Outcome o = service.handle(c->session, frame->id, frame->body);
                if (!o.refusal.empty()) {
                    log(connName(*c) + " refused request " + std::to_string(frame->id) + " (" +
                        AccountService::label(c->session) + "): " + o.refusal);
                }
                if (o.drop) {
                    c->closeAfterTurn = true;
                    c->closeReason = "undecodable request";
                    break;
                }
                if (!o.known) continue;  // an id the server does not answer
                c->pending += o.reply;
                if (o.loggedIn) {
                    auto it = byAccount.find(c->session.accountId);
                    if (it != byAccount.end() && it->second != c) {
                        kicked.push_back(it->second);
                        kick(*it->second);
                    }
                    byAccount[c->session.accountId] = c;
                }
            }
        }
        bool committed = false;
        if (batch) {
            try {
                store.commit();
                committed = true;
            } catch (const StoreError& e) {
                store.rollback();
                log(std::string("batch not committed: ") + e.what());
            }
        }
        if (!committed) {
            // Nothing of this turn was kept, so no game may be told otherwise.
            for (Conn* c : touched) {
                c->pending.clear();
                c->closeAfterTurn = true;
                c->closeReason = "store failure";
            }
            for (Conn* k : kicked) {
                k->closeAfterTurn = true;
                k->closeReason = "store failure";
            }
        }
        std::vector<int> fds;
        for (Conn* c : touched) fds.push_back(c->fd);
        for (Conn* k : kicked) fds.push_back(k->fd);
        for (int fd : fds) {
            auto it = conns.find(fd);
            if (it == conns.end()) continue;
            Conn& c = *it->second;
            c.touched = false;
            c.out += c.pending;
            c.pending.clear();
            if (!flush(c)) continue;
            if (c.closeAfterTurn) closeConn(c, c.closeReason);
        }
    }

    void expire() {
        auto now = SteadyClock::now();
        std::vector<int> late;
        for (auto& [fd, c] : conns) {
            if (c->closing && now >= c->closeBy) late.push_back(fd);
        }
        for (int fd : late) closeConn(*conns[fd], "kicked; kick-off frame not taken");
        if (acceptPaused && now >= acceptResume) {
            acceptPaused = false;
            watch(listenFd, EPOLLIN, EPOLL_CTL_ADD);
        }
    }

    void run() {
        std::vector<epoll_event> events(256);
        bool running = true;
        while (running) {
            bool timed = acceptPaused;
            for (auto& [fd, c] : conns) timed = timed || c->closing;
            int n = epoll_wait(epollFd, events.data(), static_cast<int>(events.size()),
                               timed ? 100 : 1000);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw std::runtime_error(sysError("epoll_wait"));
            }
            std::vector<Conn*> touched;
            for (int i = 0; i < n; ++i) {
                int fd = events[i].data.fd;
                std::uint32_t ev = events[i].events;
                if (fd == wakeFd) {
                    std::uint64_t v = 0;
                    ssize_t r = read(wakeFd, &v, sizeof v);
                    (void)r;
                    running = false;
                    continue;
                }
                if (fd == listenFd) {
                    acceptAll();
                    continue;
                }
                auto it = conns.find(fd);
                if (it == conns.end()) continue;
                Conn& c = *it->second;
                if (ev & EPOLLOUT) {
                    if (!flush(c)) continue;
                }
                if (ev & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
                    bool wasTouched = c.touched;
                    if (!readConn(c)) continue;
                    if (c.touched && !wasTouched) touched.push_back(&c);
                }
            }
            if (!touched.empty()) processTurn(touched);
            expire();
        }
    }
};

Server::Server(ServerOptions options) {
    if (!options.clock) {
        options.clock = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
    }
    std::string error;
    if (!checkConfig(options.config, error)) throw std::runtime_error(error);
    impl_ = std::make_unique<Impl>(std::move(options));
    impl_->setup();
}

Server::~Server() = default;

std::uint16_t Server::port() const {
    return impl_->boundPort;
}
std::string Server::address() const {
    return impl_->opt.listenAddress;
}

void Server::run() {
    impl_->run();
}

void Server::stop() {
    std::uint64_t one = 1;
    ssize_t r = write(impl_->wakeFd, &one, sizeof one);
    (void)r;
}

}  // namespace lwsrv
