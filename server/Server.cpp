#include "server/Server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/FrameIntake.h"
#include "server/Store.h"

namespace lwsrv {
namespace {

constexpr std::size_t kReadChunk = 16 * 1024;  // one receive a connection a turn
// A connection's unread bytes at which it is not read again until its frames are handled:
// enough for the largest frame, so that a whole one is always waiting by then.
constexpr std::size_t kIntakeHold = kMaxFrameLength + kFrameHeader;
// Accept queues, each a listening socket of the one port: the kernel puts a connection into
// the one its peer's address hashes to (the top kQueueBits of a multiplicative hash), so that a
// peer that floods the port fills its own queue, not the one an honest game waits in.
constexpr int kQueueBits = 4;
constexpr int kAcceptQueues = 1 << kQueueBits;
// Connections taken from each queue a turn: what one flooded queue can add to a turn. With one
// queue for every address (the kernel refused the filter) it is all there is, so more.
constexpr int kAcceptsPerTurn = 16;
constexpr int kAcceptsPerTurnOneQueue = 64;
constexpr auto kKickGrace = std::chrono::seconds(2);  // to flush the kick-off frame
constexpr auto kCheckEvery = std::chrono::milliseconds(50);
// The longest a flush waits for more requests to take along, whatever a flush takes.
constexpr auto kMaxDefer = std::chrono::milliseconds(2);

using SteadyClock = std::chrono::steady_clock;

std::string sysError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Lines that a flood could multiply (connections, refusals) go through here: at most a few a
// second are written, the others are counted and summed up once a second.
class NoisyLog {
public:
    enum Kind { kOpened, kClosed, kRefusedRequest, kRefusedConnection, kKicked, kKinds };

    void line(Kind kind, const std::string& text,
              const std::function<void(const std::string&)>& out, int perSecond) {
        if (written_ < perSecond) {
            ++written_;
            out(text);
        } else {
            ++held_[kind];
        }
    }
    // Once a second: the counts of the lines not written, then a fresh budget.
    void tick(SteadyClock::time_point now, const std::function<void(const std::string&)>& out) {
        if (now - since_ < std::chrono::seconds(1)) return;
        static const char* const kNames[kKinds] = {"connections opened", "connections closed",
                                                   "requests refused", "connections refused",
                                                   "connections kicked"};
        std::string sum;
        for (int k = 0; k < kKinds; ++k) {
            if (held_[k] == 0) continue;
            if (!sum.empty()) sum += ", ";
            sum += std::to_string(held_[k]) + " " + kNames[k];
            held_[k] = 0;
        }
        if (!sum.empty()) out("not logged line by line in the last second: " + sum);
        since_ = now;
        written_ = 0;
    }

private:
    SteadyClock::time_point since_ = SteadyClock::now();
    int written_ = 0;
    long long held_[kKinds] = {};
};

// Flushes the store's log to the disk on its own thread, one flush at a time.
class Flusher {
public:
    Flusher(Store& store, int doneFd, std::function<void()> before)
        : store_(store), doneFd_(doneFd), before_(std::move(before)) {
        thread_ = std::thread([this] { loop(); });
    }
    ~Flusher() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    void start() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            wanted_ = true;
        }
        wake_.notify_one();
    }
    // After doneFd signalled: whether the flush succeeded, and why not.
    bool result(std::string& why) {
        std::lock_guard<std::mutex> lock(mutex_);
        why = why_;
        return ok_;
    }
    // How long the last flush took: what a commit that just misses a flush waits extra.
    SteadyClock::duration lastTook() {
        std::lock_guard<std::mutex> lock(mutex_);
        return took_;
    }

private:
    void loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return wanted_ || stop_; });
            if (stop_) return;
            wanted_ = false;
            lock.unlock();
            if (before_) before_();
            std::string why;
            auto since = SteadyClock::now();
            bool ok = store_.syncLog(why);
            auto took = SteadyClock::now() - since;
            lock.lock();
            ok_ = ok;
            why_ = why;
            took_ = took;
            std::uint64_t one = 1;
            ssize_t r = write(doneFd_, &one, sizeof one);
            (void)r;
        }
    }

    Store& store_;
    int doneFd_;
    std::function<void()> before_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool wanted_ = false;
    bool stop_ = false;
    bool ok_ = true;
    std::string why_;
    SteadyClock::duration took_{};
    std::thread thread_;
};

}  // namespace

struct Server::Impl {
    struct Conn {
        int fd = -1;
        std::uint64_t serial = 0;
        std::string peer;
        std::uint32_t address = 0;
        FrameIntake in;
        std::string out;
        std::size_t outPos = 0;
        std::string pending;   // replies of the open batch, until it is committed
        std::string waiting;   // committed, waiting for the next flush to start
        std::string flushing;  // committed, waiting for the flush that runs
        bool inWaiting = false, inFlushing = false;
        Session session;
        bool inBatch = false;                 // has requests in the open batch
        Session batchStart;                   // to put back when the open batch fails
        std::vector<std::uint16_t> batchIds;  // requests answered in the open batch
        bool reading = true;                  // false while its backlog waits
        bool readyListed = false;             // in the list of the next turn
        bool wantWrite = false;
        bool closing = false;  // kicked: flush, then close
        SteadyClock::time_point closeBy{};
        bool finishing = false;  // send what it is owed, then close
        std::string finishReason;
        SteadyClock::time_point opened{};
        SteadyClock::time_point frameSince{};  // when the unfinished frame started
        bool partial = false;

        bool owed() const { return inWaiting || inFlushing || !pending.empty(); }
    };
    using Ref = std::pair<int, std::uint64_t>;  // fd and serial: survives a closed connection

    ServerOptions opt;
    Store store;
    AccountService service;
    std::vector<int> listenFds;  // the accept queues
    int epollFd = -1;
    int wakeFd = -1;
    int flushFd = -1;
    int spareFd = -1;  // given up to accept and refuse a peer when descriptors run out
    std::uint16_t boundPort = 0;
    std::uint64_t nextSerial = 1;
    std::unordered_map<int, std::unique_ptr<Conn>> conns;
    std::unordered_map<std::int64_t, Conn*> byAccount;
    std::unordered_map<std::uint32_t, int> perAddress;
    std::vector<Conn*> ready;  // connections with whole frames to handle
    std::vector<Ref> waitingRefs, flushingRefs;
    std::vector<Ref> batchRefs;              // connections with requests in the open batch
    std::vector<Ref> batchLogins;            // connections it logged in
    SteadyClock::time_point batchSince{};    // when the open batch was begun
    std::int64_t batchChanges = 0;           // the store's changed rows then
    SteadyClock::time_point waitingSince{};  // when the oldest waiting reply was committed
    // The store's log writes when the last flush started (none started yet: never equal).
    std::uint64_t flushedWrites = ~std::uint64_t{0};
    SteadyClock::duration maxDefer{};  // the last flush's time, at most kMaxDefer
    std::unique_ptr<Flusher> flusher;
    bool flushRuns = false;
    std::string storeDown;  // why the server takes no more changes; empty while it does
    NoisyLog noisy;
    int maxConnections = 0;
    SteadyClock::time_point lastCheck{};
    std::size_t intakeBytes = 0;  // received and not yet handled, over every connection

    // Keeps intakeBytes in step with a connection's unread bytes.
    void countIntake(Conn& c, std::size_t before) {
        intakeBytes = intakeBytes - before + c.in.pending();
    }

    explicit Impl(ServerOptions o)
        : opt(std::move(o)),
          store(opt.dbPath, opt.config.syncFull, true),
          service(store, opt.config, opt.clock) {}

    void log(const std::string& line) {
        if (opt.log) {
            opt.log(line);
        } else {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
    void logNoisy(NoisyLog::Kind kind, const std::string& line) {
        noisy.line(
            kind, line, [this](const std::string& l) { log(l); }, opt.limits.logLinesPerSecond);
    }

    std::string connName(const Conn& c) { return "connection " + std::to_string(c.serial); }

    void setup() {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(opt.port);
        if (inet_pton(AF_INET, opt.listenAddress.c_str(), &addr.sin_addr) != 1) {
            throw std::runtime_error("not a dotted IPv4 address: " + opt.listenAddress);
        }
        openAcceptQueues(addr);

        epollFd = epoll_create1(EPOLL_CLOEXEC);
        if (epollFd < 0) throw std::runtime_error(sysError("epoll_create1"));
        wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd < 0) throw std::runtime_error(sysError("eventfd"));
        flushFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (flushFd < 0) throw std::runtime_error(sysError("eventfd"));
        spareFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        for (int fd : listenFds) watch(fd, EPOLLIN, EPOLL_CTL_ADD);
        watch(wakeFd, EPOLLIN, EPOLL_CTL_ADD);
        watch(flushFd, EPOLLIN, EPOLL_CTL_ADD);

        maxConnections = opt.limits.maxConnections;
        if (maxConnections <= 0) {
            // Below the descriptor limit, with room for the database, the log and the loop.
            rlimit r{};
            getrlimit(RLIMIT_NOFILE, &r);
            long long room = static_cast<long long>(r.rlim_cur) - 64;
            maxConnections = static_cast<int>(std::clamp<long long>(room, 1, 4096));
        }
        store.checkpointAside();
        if (opt.config.syncFull)
            flusher = std::make_unique<Flusher>(store, flushFd, opt.beforeFlush);
    }

    // An event names its descriptor and, for a connection, the low half of its serial (0 for
    // the server's own descriptors): a connection closed while the events of one wait are
    // handled may have its number taken at once by a newly accepted one, which must not get
    // the events that were meant for the old.
    static std::uint64_t eventTag(int fd, std::uint64_t serial) {
        return (serial << 32) | static_cast<std::uint32_t>(fd);
    }

    static int listener(const sockaddr_in& addr, bool sharePort) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) throw std::runtime_error(sysError("socket"));
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (sharePort) setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
        if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
            std::string why = sysError("bind");
            close(fd);
            throw std::runtime_error(why);
        }
        return fd;
    }

    // Binds the port and listens on it with one accept queue per group of peer addresses: a
    // group of sockets sharing the port, with a filter that picks one by the peer's address.
    // Where the kernel does not take the filter, one queue for all.
    void openAcceptQueues(sockaddr_in addr) {
        if (addr.sin_port != 0) {
            // A port that anything else holds, even sockets that share theirs, is refused as
            // it would be without sharing; the group below then shares it only with itself.
            close(listener(addr, false));
        }
        listenFds.push_back(listener(addr, true));
        socklen_t len = sizeof addr;
        getsockname(listenFds[0], reinterpret_cast<sockaddr*>(&addr), &len);
        boundPort = ntohs(addr.sin_port);
        // The queue of a connection: the peer's IPv4 address (at byte 12 of the IP header)
        // times an odd constant, its top bits.
        sock_filter code[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(SKF_NET_OFF + 12)),
            BPF_STMT(BPF_ALU | BPF_MUL | BPF_K, 0x9E3779B1u),
            BPF_STMT(BPF_ALU | BPF_RSH | BPF_K, 32 - kQueueBits),
            BPF_STMT(BPF_RET | BPF_A, 0),
        };
        sock_fprog prog{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
        // Set before the first listen, so that the sockets bound after it join its group.
        bool byAddress =
            setsockopt(listenFds[0], SOL_SOCKET, SO_ATTACH_REUSEPORT_CBPF, &prog, sizeof prog) == 0;
        if (!byAddress) {
            log(sysError("accept queues by peer address") + "; one queue for every address");
        }
        if (listen(listenFds[0], SOMAXCONN) != 0) throw std::runtime_error(sysError("listen"));
        for (int i = 1; byAddress && i < kAcceptQueues; ++i) {
            listenFds.push_back(listener(addr, true));
            if (listen(listenFds.back(), SOMAXCONN) != 0) {
                throw std::runtime_error(sysError("listen"));
            }
        }
    }

    void watch(int fd, std::uint32_t events, int op, std::uint64_t serial = 0) {
        epoll_event ev{};
        ev.events = events;
        ev.data.u64 = eventTag(fd, serial);
        epoll_ctl(epollFd, op, fd, &ev);
    }

    void updateInterest(Conn& c) {
        std::uint32_t ev = 0;
        if (c.reading && !c.closing && !c.finishing) ev |= EPOLLIN;
        if (c.wantWrite) ev |= EPOLLOUT;
        watch(c.fd, ev, EPOLL_CTL_MOD, c.serial);
    }

    ~Impl() {
        flusher.reset();
        std::vector<int> fds;
        for (auto& [fd, c] : conns) fds.push_back(fd);
        for (int fd : fds) closeConn(*conns[fd], "server stopping");
        for (int fd : listenFds) close(fd);
        if (wakeFd >= 0) close(wakeFd);
        if (flushFd >= 0) close(flushFd);
        if (spareFd >= 0) close(spareFd);
        if (epollFd >= 0) close(epollFd);
    }

    static std::string addressText(std::uint32_t address) {
        in_addr a{};
        a.s_addr = address;
        char ip[INET_ADDRSTRLEN] = "?";
        inet_ntop(AF_INET, &a, ip, sizeof ip);
        return ip;
    }

    // Takes what waits in one accept queue, at most kAcceptsPerTurn (kAcceptsPerTurnOneQueue
    // when it is the only one).
    void acceptAll(int listenFd) {
        const int most = listenFds.size() > 1 ? kAcceptsPerTurn : kAcceptsPerTurnOneQueue;
        for (int n = 0; n < most; ++n) {
            sockaddr_in addr{};
            socklen_t len = sizeof addr;
            int fd = accept4(listenFd, reinterpret_cast<sockaddr*>(&addr), &len,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if ((errno == EMFILE || errno == ENFILE) && spareFd >= 0) {
                    // Out of descriptors: take the peer with the spare one and refuse it, so
                    // that the queue keeps moving and the loop does not spin on it.
                    close(spareFd);
                    int refused = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                    if (refused >= 0) close(refused);
                    spareFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
                    logNoisy(NoisyLog::kRefusedConnection,
                             "connection refused: out of file descriptors");
                    continue;
                }
                return;
            }
            std::uint32_t address = addr.sin_addr.s_addr;
            const char* full = nullptr;
            if (static_cast<int>(conns.size()) >= maxConnections) {
                full = "the server holds its most connections";
            } else if (perAddress[address] >= opt.limits.maxConnectionsPerAddress) {
                full = "too many connections from this address";
            }
            if (full) {
                if (perAddress[address] == 0) perAddress.erase(address);
                close(fd);
                logNoisy(NoisyLog::kRefusedConnection,
                         "connection from " + addressText(address) + " refused: " + full);
                continue;
            }
            int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto c = std::make_unique<Conn>();
            c->fd = fd;
            c->serial = nextSerial++;
            c->address = address;
            c->opened = SteadyClock::now();
            c->peer = addressText(address) + ":" + std::to_string(ntohs(addr.sin_port));
            ++perAddress[address];
            watch(fd, EPOLLIN, EPOLL_CTL_ADD, c->serial);
            logNoisy(NoisyLog::kOpened, connName(*c) + " opened from " + c->peer);
            conns.emplace(fd, std::move(c));
        }
    }

    void closeConn(Conn& c, const std::string& reason) {
        intakeBytes -= c.in.pending();
        logNoisy(NoisyLog::kClosed, connName(c) + " closed (" + reason + ")");
        auto it = byAccount.find(c.session.accountId);
        if (it != byAccount.end() && it->second == &c) byAccount.erase(it);
        auto pa = perAddress.find(c.address);
        if (pa != perAddress.end() && --pa->second <= 0) perAddress.erase(pa);
        ready.erase(std::remove(ready.begin(), ready.end(), &c), ready.end());
        watch(c.fd, 0, EPOLL_CTL_DEL);
        close(c.fd);
        conns.erase(c.fd);  // destroys c
    }

    Conn* find(const Ref& r) {
        auto it = conns.find(r.first);
        if (it == conns.end() || it->second->serial != r.second) return nullptr;
        return it->second.get();
    }

    void listReady(Conn& c) {
        if (c.readyListed) return;
        c.readyListed = true;
        ready.push_back(&c);
    }

    // Notes where the connection's unfinished frame stands, for its time-out.
    void notePartial(Conn& c) {
        bool partial = c.in.pending() > 0 && !c.in.hasFrame();
        if (partial && !c.partial) c.frameSince = SteadyClock::now();
        c.partial = partial;
    }

    // One receive of what the peer sent. Returns false when the connection has been closed.
    bool readConn(Conn& c) {
        if (!c.reading || c.closing || c.finishing) return true;
        char buf[kReadChunk];
        while (true) {
            ssize_t n = recv(c.fd, buf, sizeof buf, 0);
            if (n > 0) {
                std::size_t before = c.in.pending();
                bool good = c.in.push(buf, static_cast<std::size_t>(n));
                countIntake(c, before);
                if (good && intakeBytes > opt.limits.maxIntakeBytes && !c.in.hasFrame()) {
                    logNoisy(NoisyLog::kRefusedRequest,
                             connName(c) + " dropped: unfinished frames hold too much memory");
                    closeConn(c, "unfinished frames over the memory bound");
                    return false;
                }
                if (!good) {
                    logNoisy(NoisyLog::kRefusedRequest,
                             connName(c) + " refused a frame: length out of range");
                    closeConn(c, "bad frame");
                    return false;
                }
                break;
            }
            if (n == 0) {
                // Nobody reads the answers of what is still unread: drop it after this turn.
                c.finishing = true;
                c.finishReason = "peer closed";
                updateInterest(c);
                if (!c.in.hasFrame() && !c.owed()) {
                    closeConn(c, c.finishReason);
                    return false;
                }
                break;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
            closeConn(c, sysError("receive"));
            return false;
        }
        if (c.in.pending() >= kIntakeHold && c.reading) {
            c.reading = false;  // its backlog first
            updateInterest(c);
        }
        notePartial(c);
        if (c.in.hasFrame()) listReady(c);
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
        if (queued > opt.limits.maxQueuedReplies) {
            closeConn(c, "peer does not read its replies");
            return false;
        }
        if (queued == 0 && !c.owed()) {
            if (c.closing) {
                closeConn(c, "kicked by a newer login");
                return false;
            }
            if (c.finishing) {
                closeConn(c, c.finishReason);
                return false;
            }
        }
        bool wantWrite = queued > 0;
        if (wantWrite != c.wantWrite) {
            c.wantWrite = wantWrite;
            updateInterest(c);
        }
        return true;
    }

    void kick(Conn& old) {
        std::int64_t account = old.session.accountId;
        logNoisy(NoisyLog::kKicked, connName(old) +
                                        " kicked: " + AccountService::label(old.session) +
                                        " logged in elsewhere");
        old.session = Session{};
        old.closing = true;
        old.closeBy = SteadyClock::now() + kKickGrace;
        // Behind the replies it is still owed.
        old.waiting += service.kickFrame(account);
        listWaiting(old);
        updateInterest(old);
    }

    void checkStore() {
        if (!storeDown.empty()) return;
        std::string problem = store.fileProblem();
        if (problem.empty()) return;
        storeDown = problem;
        log(problem +
            ": the server takes no more changes and refuses every request until it is "
            "restarted on a sound database");
    }

    // Handles up to a few frames of each ready connection inside the open batch. Without full
    // sync the batch is committed at once and its replies sent. With full sync it stays open
    // over the turns that come before the next flush starts, which commits it: one commit, and
    // one copy of each page it changed in the log, for all that flush covers. A turn that
    // logged somebody in, or a batch that wrote nothing yet, is committed at the end of its
    // turn, as without full sync.
    void processTurn() {
        if (ready.empty()) return;
        std::vector<Conn*> turn;
        turn.swap(ready);
        for (Conn* c : turn) c->readyListed = false;

        // A store that went down since the batch opened takes nothing more into it.
        if (store.inBatch() && !storeDown.empty()) endBatch();
        if (!store.inBatch() && storeDown.empty()) {
            try {
                store.begin();
                batchSince = SteadyClock::now();
                batchChanges = store.changes();
            } catch (const StoreError& e) {
                log(std::string("cannot start a batch: ") + e.what());
            }
        }
        const bool batch = store.inBatch();
        for (Conn* c : turn) {
            if (batch && !c->inBatch) {
                c->inBatch = true;
                c->batchStart = c->session;
                batchRefs.emplace_back(c->fd, c->serial);
            }
            const int budget = c->session.accountId == 0 ? opt.limits.requestsPerTurnBeforeLogin
                                                         : opt.limits.requestsPerTurn;
            for (int k = 0; k < budget && !c->closing; ++k) {
                std::size_t before = c->in.pending();
                auto frame = c->in.pop();
                countIntake(*c, before);
                if (!frame) break;
                if (!batch) {
                    // The store cannot take this turn: each request gets its failure reply.
                    std::string reply = AccountService::failureReply(frame->id);
                    if (reply.empty()) continue;
                    c->waiting += reply;
                    listWaiting(*c);
                    logNoisy(NoisyLog::kRefusedRequest,
                             connName(*c) + " refused request " + std::to_string(frame->id) + ": " +
                                 (storeDown.empty() ? "store failure" : storeDown));
                    continue;
                }
                Outcome o = service.handle(c->session, frame->id, frame->body);
                if (!o.refusal.empty()) {
                    logNoisy(NoisyLog::kRefusedRequest,
                             connName(*c) + " refused request " + std::to_string(frame->id) + " (" +
                                 AccountService::label(c->session) + "): " + o.refusal);
                }
                if (o.drop) {
                    c->finishing = true;
                    c->finishReason = "undecodable request";
                    std::size_t before = c->in.pending();
                    c->in.clear();
                    countIntake(*c, before);
                    updateInterest(*c);
                    break;
                }
                if (!o.known) continue;  // an id the server does not answer
                c->pending += o.reply;
                c->batchIds.push_back(frame->id);
                if (o.loggedIn) batchLogins.emplace_back(c->fd, c->serial);
            }
        }
        bool committed = false;
        if (batch && (!flusher || !batchLogins.empty() || store.changes() == batchChanges)) {
            committed = endBatch();
        }
        std::vector<Ref> refs;
        for (Conn* c : turn) refs.emplace_back(c->fd, c->serial);
        for (const Ref& r : refs) {
            Conn* c = find(r);
            if (!c) continue;
            if (c->finishing) {
                std::size_t before = c->in.pending();
                c->in.clear();  // unread requests of a closed peer are dropped
                countIntake(*c, before);
                if (!c->owed() && c->outPos == c->out.size()) {
                    closeConn(*c, c->finishReason);
                    continue;
                }
            }
            if (c->in.hasFrame()) {
                listReady(*c);
            } else if (!c->reading && !c->closing && !c->finishing) {
                c->reading = true;  // its backlog is handled: read it again
                updateInterest(*c);
            }
            notePartial(*c);
        }
        if (!flusher) {
            deliverWaiting();
            return;
        }
        std::string why;
        if (committed && !store.prepareSync(why)) {
            failDurability(why);
            return;
        }
        if (committed && store.logWrites() == flushedWrites) {
            // Nothing was written since the last flush started (requests that only read, as
            // refused logins): what waits needs no flush of its own, only that one.
            if (flushRuns) {
                joinFlush();
            } else {
                deliverWaiting();
            }
            return;
        }
        // While requests keep coming the flush waits for them, so that one flush takes them
        // all, but never longer than a flush takes: a commit that misses a flush waits that
        // long for the next one anyway.
        if (flushDue() && SteadyClock::now() - dueSince() >= maxDefer) startFlush();
    }

    // Commits the open batch and queues its replies for the flush; when it cannot be committed,
    // each of its requests is answered with its failure reply and the sessions are put back as
    // they were before it. Then the connections it logged in kick the older ones of their
    // accounts. Returns whether it was committed.
    bool endBatch() {
        bool committed = false;
        if (!storeDown.empty()) {
            store.rollback();  // a store that went down keeps nothing more
        } else {
            try {
                store.commit();
                committed = true;
            } catch (const StoreError& e) {
                store.rollback();
                log(std::string("batch not committed, its requests are refused: ") + e.what());
            }
        }
        // A batch committed into a file that is no longer the database is lost with it.
        if (committed) {
            checkStore();
            committed = storeDown.empty();
        }
        const bool noneWaited = waitingRefs.empty();
        std::vector<Ref> refs;
        refs.swap(batchRefs);
        for (const Ref& r : refs) {
            Conn* c = find(r);
            if (!c) continue;
            if (!committed) {
                c->session = c->batchStart;
                c->pending.clear();
                for (std::uint16_t id : c->batchIds) c->pending += AccountService::failureReply(id);
            }
            c->inBatch = false;
            c->batchIds.clear();
            if (!c->pending.empty()) {
                c->waiting += c->pending;
                c->pending.clear();
                listWaiting(*c);
            }
        }
        if (noneWaited) waitingSince = batchSince;
        std::vector<Ref> logins;
        logins.swap(batchLogins);
        for (const Ref& r : logins) {
            Conn* c = committed ? find(r) : nullptr;
            if (!c || c->session.accountId == 0) continue;
            auto it = byAccount.find(c->session.accountId);
            if (it != byAccount.end() && it->second != c) kick(*it->second);
            byAccount[c->session.accountId] = c;
        }
        return committed;
    }

    // Since when the oldest reply that waits for a flush, committed or in the open batch, does.
    SteadyClock::time_point dueSince() const {
        if (waitingRefs.empty()) return batchSince;
        if (batchRefs.empty()) return waitingSince;
        return std::min(waitingSince, batchSince);
    }

    // The waiting replies go out with the flush that runs.
    void joinFlush() {
        for (const Ref& r : waitingRefs) {
            Conn* c = find(r);
            if (!c) continue;
            c->flushing += c->waiting;
            c->waiting.clear();
            c->inWaiting = false;
            if (!c->inFlushing) {
                c->inFlushing = true;
                flushingRefs.push_back(r);
            }
        }
        waitingRefs.clear();
    }

    void listWaiting(Conn& c) {
        if (c.inWaiting) return;
        if (waitingRefs.empty()) waitingSince = SteadyClock::now();
        c.inWaiting = true;
        waitingRefs.emplace_back(c.fd, c.serial);
    }

    // Replies wait for the flush, committed or in the open batch, and no flush runs.
    bool flushDue() const {
        return flusher && !flushRuns && (!waitingRefs.empty() || store.inBatch());
    }

    // With full sync, committed replies go out once the disk has them: after a flush on the
    // flusher's thread, one at a time; what commits meanwhile waits for the next.
    void startFlush() {
        if (!flushDue()) return;
        if (store.inBatch()) {
            std::string why;
            if (endBatch() && !store.prepareSync(why)) {
                failDurability(why);
                return;
            }
            if (waitingRefs.empty()) return;
            if (store.logWrites() == flushedWrites) {
                // It wrote nothing after all, and what else waits is on the disk already.
                deliverWaiting();
                return;
            }
        }
        for (const Ref& r : waitingRefs) {
            if (Conn* c = find(r)) {
                c->flushing = std::move(c->waiting);
                c->waiting.clear();
                c->inWaiting = false;
                c->inFlushing = true;
            }
        }
        flushingRefs.swap(waitingRefs);
        waitingRefs.clear();
        flushRuns = true;
        flushedWrites = store.logWrites();
        flusher->start();
    }

    // Without full sync: the committed replies go to the sockets at once.
    void deliverWaiting() {
        std::vector<Ref> list;
        list.swap(waitingRefs);
        for (const Ref& r : list) {
            Conn* c = find(r);
            if (!c) continue;
            c->out += c->waiting;
            c->waiting.clear();
            c->inWaiting = false;
            flush(*c);
        }
    }

    // The disk did not take what was committed: nobody is told it was kept, and the server
    // takes no more changes.
    void failDurability(const std::string& why) {
        if (storeDown.empty()) {
            storeDown = "the database could not be flushed to the disk (" + why + ")";
            log(storeDown + ": the server takes no more changes");
        }
        for (std::vector<Ref>* refs : {&flushingRefs, &waitingRefs}) {
            std::vector<Ref> list;
            list.swap(*refs);
            for (const Ref& r : list) {
                if (Conn* c = find(r)) closeConn(*c, "store failure");
            }
        }
    }

    void onFlushed() {
        std::uint64_t v = 0;
        ssize_t r = read(flushFd, &v, sizeof v);
        (void)r;
        if (!flushRuns) return;
        flushRuns = false;
        std::string why;
        if (!flusher->result(why)) {
            failDurability(why);
            return;
        }
        maxDefer = std::min<SteadyClock::duration>(flusher->lastTook(), kMaxDefer);
        // The replies it covered are queued, the next flush starts (what committed meanwhile
        // has waited long enough), and then they are sent while it runs.
        std::vector<Ref> done;
        done.swap(flushingRefs);
        for (const Ref& r : done) {
            if (Conn* c = find(r)) {
                c->out += c->flushing;
                c->flushing.clear();
                c->inFlushing = false;
            }
        }
        startFlush();
        for (const Ref& r : done) {
            if (Conn* c = find(r)) flush(*c);
        }
    }

    void expire() {
        auto now = SteadyClock::now();
        noisy.tick(now, [this](const std::string& l) { log(l); });
        if (now - lastCheck < kCheckEvery) return;
        lastCheck = now;
        std::vector<std::pair<int, const char*>> late;
        for (auto& [fd, c] : conns) {
            if (c->closing && now >= c->closeBy) {
                late.emplace_back(fd, "kicked; kick-off frame not taken");
            } else if (c->partial && now - c->frameSince > opt.limits.frameTimeout) {
                late.emplace_back(fd, "frame left half-sent");
            } else if (c->session.accountId == 0 && !c->closing && !c->owed() &&
                       now - c->opened > opt.limits.loginTimeout) {
                late.emplace_back(fd, "no login in time");
            }
        }
        for (auto& [fd, why] : late) closeConn(*conns[fd], why);
        checkStore();
    }

    void run() {
        std::vector<epoll_event> events(256);
        bool running = true;
        while (running) {
            // A flush that waits for more requests asks only for those already here.
            int timeout = !ready.empty() || flushDue() ? 0 : (conns.empty() ? 1000 : 50);
            int n = epoll_wait(epollFd, events.data(), static_cast<int>(events.size()), timeout);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw std::runtime_error(sysError("epoll_wait"));
            }
            for (int i = 0; i < n; ++i) {
                int fd = static_cast<int>(static_cast<std::uint32_t>(events[i].data.u64));
                std::uint32_t ev = events[i].events;
                if (fd == wakeFd) {
                    std::uint64_t v = 0;
                    ssize_t r = read(wakeFd, &v, sizeof v);
                    (void)r;
                    running = false;
                    continue;
                }
                if (std::find(listenFds.begin(), listenFds.end(), fd) != listenFds.end()) {
                    acceptAll(fd);
                    continue;
                }
                if (fd == flushFd) {
                    onFlushed();
                    continue;
                }
                auto it = conns.find(fd);
                if (it == conns.end()) continue;
                Conn& c = *it->second;
                // An event of a connection closed since, whose number the new one took.
                if (eventTag(c.fd, c.serial) != events[i].data.u64) continue;
                if (ev & EPOLLOUT) {
                    if (!flush(c)) continue;
                }
                if (ev & EPOLLIN) {
                    if (!readConn(c)) continue;
                } else if (ev & (EPOLLHUP | EPOLLERR)) {
                    closeConn(c, "connection lost");
                    continue;
                }
            }
            if (ready.empty()) startFlush();  // no more requests came: flush what committed
            processTurn();
            expire();
        }
        // What was committed is flushed before the connections close.
        startFlush();
        while (flushRuns) {
            pollfd p{flushFd, POLLIN, 0};
            if (poll(&p, 1, 1000) > 0) onFlushed();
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
int Server::acceptQueues() const {
    return static_cast<int>(impl_->listenFds.size());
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
