// Coin changes per second through the account server on loopback, with 1, 16 and 64 clients
// that each keep one request in flight, beside a trivial echo server of the same frames (the
// floor that the sockets and the client alone cost) and beside that echo with one flush to the
// disk a round (the floor of a server whose every reply waits for its change to be durable).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/Server.h"
#include "tests/server/Harness.h"

namespace {

// Answers every frame with the next id and the same body.
class EchoServer {
public:
    EchoServer() {
        listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listenFd_, 256);
        socklen_t len = sizeof addr;
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        epollFd_ = epoll_create1(0);
        stopFd_ = eventfd(0, EFD_NONBLOCK);
        add(listenFd_);
        add(stopFd_);
        thread_ = std::thread([this] { run(); });
    }
    ~EchoServer() {
        std::uint64_t one = 1;
        ssize_t r = write(stopFd_, &one, sizeof one);
        (void)r;
        thread_.join();
        for (auto& [fd, in] : conns_) close(fd);
        close(listenFd_);
        close(stopFd_);
        close(epollFd_);
    }
    std::uint16_t port() const { return port_; }

private:
    void add(int fd) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
    }
    void run() {
        epoll_event events[64];
        while (true) {
            int n = epoll_wait(epollFd_, events, 64, 1000);
            for (int i = 0; i < n; ++i) {
                int fd = events[i].data.fd;
                if (fd == stopFd_) return;
                if (fd == listenFd_) {
                    int c;
                    while ((c = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK)) >= 0) {
                        int one = 1;
                        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                        conns_[c];
                        add(c);
                    }
                    continue;
                }
                char buf[16384];
                ssize_t got = recv(fd, buf, sizeof buf, 0);
                if (got <= 0) {
                    epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
                    close(fd);
                    conns_.erase(fd);
                    continue;
                }
                lwsrv::FrameIntake& in = conns_[fd];
                in.push(buf, static_cast<std::size_t>(got));
                std::string out;
                while (auto f = in.pop()) out += lwsrv::makeFrame(f->id + 1, f->body);
                std::size_t done = 0;
                while (done < out.size()) {
                    ssize_t w = send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
                    if (w > 0) {
                        done += static_cast<std::size_t>(w);
                    } else if (w < 0 && errno == EAGAIN) {
                        pollfd p{fd, POLLOUT, 0};
                        poll(&p, 1, 100);
                    } else {
                        break;
                    }
                }
            }
        }
    }

    int listenFd_ = -1, epollFd_ = -1, stopFd_ = -1;
    std::uint16_t port_ = 0;
    std::unordered_map<int, lwsrv::FrameIntake> conns_;
    std::thread thread_;
};

// Every client sends one coin change, then every reply is read: `clients` requests in flight.
// `afterRound` runs once each round, after the replies.
void roundTrips(benchmark::State& state, std::vector<std::unique_ptr<lwtest::RawClient>>& clients,
                std::uint16_t replyId, const std::function<bool()>& afterRound = {}) {
    std::string frame =
        lwsrv::makeFrame(lwsrv::kChangeAttr, lwtest::changeOf(1, 0, 1).SerializeAsString());
    for (auto _ : state) {
        for (auto& c : clients) c->sendRaw(frame);
        for (auto& c : clients) {
            auto f = c->receive();
            if (!f || f->id != replyId) {
                state.SkipWithError("no reply");
                return;
            }
        }
        if (afterRound && !afterRound()) {
            state.SkipWithError("cannot flush to the disk");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(clients.size()));
}

void BM_ServerCoinChange(benchmark::State& state) {
    lwtest::TempDir dir;
    lwsrv::ServerOptions o;
    o.port = 0;
    o.dbPath = dir.file("bench.db");
    o.config.syncFull = state.range(1) != 0;
    o.log = [](const std::string&) {};
    lwsrv::Server server(std::move(o));
    std::thread t([&] { server.run(); });
    std::vector<std::unique_ptr<lwtest::RawClient>> clients;
    for (int i = 0; i < state.range(0); ++i) {
        clients.push_back(std::make_unique<lwtest::RawClient>(server.port()));
        if (!lwtest::road(*clients.back()).ok) state.SkipWithError("road failed");
    }
    roundTrips(state, clients, lwsrv::kChangeRet);
    clients.clear();
    server.stop();
    t.join();
}

void BM_EchoFloor(benchmark::State& state) {
    EchoServer echo;
    std::vector<std::unique_ptr<lwtest::RawClient>> clients;
    for (int i = 0; i < state.range(0); ++i) {
        clients.push_back(std::make_unique<lwtest::RawClient>(echo.port()));
    }
    roundTrips(state, clients, lwsrv::kChangeRet);
}

// The echo's rounds, each followed by what a durable reply costs at the least: one log frame
// (a 4 KiB page and its 24-byte header) written and flushed to the disk, in a file beside
// where the server's database lies. The 1000 frames the file cycles through are written and
// flushed before the rounds start, so no flush has to grow the file. A server that answers only
// after the disk has the change needs at least one such flush between the last request of a round
// and its reply, so this is the most it can do; with one client, it is one flush a request.
void BM_DurableFloor(benchmark::State& state) {
    lwtest::TempDir dir;
    int fd = open(dir.file("floor-log").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        state.SkipWithError("cannot open the log file");
        return;
    }
    const std::string frame(4096 + 24, '\x5a');
    for (int i = 0; i < 1000; ++i) {
        if (pwrite(fd, frame.data(), frame.size(), static_cast<off_t>(i) * frame.size()) !=
            static_cast<ssize_t>(frame.size())) {
            state.SkipWithError("cannot write the log file");
            close(fd);
            return;
        }
    }
    fdatasync(fd);
    long long written = 0;
    auto flushOne = [&] {
        off_t at = static_cast<off_t>(written++ % 1000) * static_cast<off_t>(frame.size());
        return pwrite(fd, frame.data(), frame.size(), at) == static_cast<ssize_t>(frame.size()) &&
               fdatasync(fd) == 0;
    };
    EchoServer echo;
    std::vector<std::unique_ptr<lwtest::RawClient>> clients;
    for (int i = 0; i < state.range(0); ++i) {
        clients.push_back(std::make_unique<lwtest::RawClient>(echo.port()));
    }
    roundTrips(state, clients, lwsrv::kChangeRet, flushOne);
    clients.clear();
    close(fd);
}

// Second argument: 1 = synchronous=FULL (the default), 0 = NORMAL.
BENCHMARK(BM_ServerCoinChange)
    ->ArgsProduct({{1, 16, 64}, {1, 0}})
    ->ArgNames({"clients", "syncfull"})
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK(BM_EchoFloor)->Arg(1)->Arg(16)->Arg(64)->ArgName("clients")->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_DurableFloor)
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->ArgName("clients")
    ->UseRealTime()
    ->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
