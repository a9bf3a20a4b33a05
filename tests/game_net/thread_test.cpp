// The connection with its network thread, end to end against a loopback peer: the engine side
// (this test's thread) pumps, the network thread connects, sends, reads and cuts.
//
// The connection is a process-wide singleton whose thread, once started, lives until the
// process ends, so every test brings the link back to idle first and registers its listeners
// through a recorder that outlives it.

#include <dirent.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <thread>

#include "engine/core/TimeSource.h"
#include "net/SyncTimer.h"
#include "tests/game_net/net_env.h"

namespace net_test {
namespace {

/// The loopback port whose connect calls are counted (0: none), and the count.
std::atomic<int> g_watchedPort{0};
std::atomic<int> g_watchedConnects{0};

}  // namespace
}  // namespace net_test

// Every connect call of this program passes through here to the C library's, which makes it as
// before; the calls to the watched port are counted on the way.
extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
    using Connect = int (*)(int, const sockaddr*, socklen_t);
    static const Connect next = reinterpret_cast<Connect>(::dlsym(RTLD_NEXT, "connect"));
    if (address && length >= sizeof(sockaddr_in) && address->sa_family == AF_INET) {
        const int port = ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
        const int watched = net_test::g_watchedPort.load();
        if (watched != 0 && port == watched) net_test::g_watchedConnects.fetch_add(1);
    }
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    return next(fd, address, length);
}

namespace net_test {
namespace {

/// What the listeners of ids 300 and 301 received, and in which pump.
struct Delivery {
    Got got;
    int pump = 0;
};
std::vector<Delivery>* g_deliveries = nullptr;
int g_pump = 0;

void registerListenersOnce(netWork* net) {
    static bool done = false;
    if (done) return;
    done = true;
    for (int id : {300, 301}) {
        net->addNetPacketListener(id, [id](msg::msgReader* reader, int length) {
            if (!g_deliveries) return;
            g_deliveries->push_back(
                {{id, std::string(reader->getOffsetPtr<const char>(), static_cast<size_t>(length))},
                 g_pump});
        });
    }
}

/// Sockets this process holds open, from /proc.
int openSockets() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            char target[PATH_MAX];
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            const ssize_t len = ::readlink(link.c_str(), target, sizeof target - 1);
            if (len > 0 && std::string(target, static_cast<size_t>(len)).rfind("socket:", 0) == 0) {
                ++n;
            }
        }
        ::closedir(d);
    }
    return n;
}

/// A server that is not up yet: its loopback port is bound but refuses every connect until
/// listen(), and then serves one connection on the same port.
class LateServer {
public:
    LateServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) return;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~LateServer() {
        if (client_ >= 0) ::close(client_);
        if (fd_ >= 0) ::close(fd_);
    }
    LateServer(const LateServer&) = delete;
    LateServer& operator=(const LateServer&) = delete;

    bool ok() const { return port_ != 0; }
    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    bool listen() { return ::listen(fd_, 4) == 0; }
    bool accept() {
        if (!waitFor(fd_, POLLIN, kWaitMs)) return false;
        client_ = ::accept(fd_, nullptr, nullptr);
        return client_ >= 0;
    }
    bool send(const std::string& bytes) {
        return ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    bool readExactly(size_t n, std::string& out) {
        out.clear();
        char buf[4096];
        while (out.size() < n) {
            if (!waitFor(client_, POLLIN, kWaitMs)) return false;
            const ssize_t got = ::recv(client_, buf, std::min(sizeof buf, n - out.size()), 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            out.append(buf, static_cast<size_t>(got));
        }
        return true;
    }

private:
    int fd_ = -1;
    int client_ = -1;
    int port_ = 0;
};

/// Threads of this process, from /proc.
int threadCount() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] != '.') ++n;
        }
        ::closedir(d);
    }
    return n;
}

class ThreadNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        net_ = netWork::getInstance();
        registerListenersOnce(net_);
        g_deliveries = &deliveries_;
        ASSERT_TRUE(toIdle());
        pump();
        deliveries_.clear();
        UiManager::getInstance()->DataLoadingOver(false);
        net_->addDisConnectCallBack([this]() { ++disconnects_; });
        net_->addSucceedConnectCallBack([this]() {
            ++connects_;
            connectThread_ = std::this_thread::get_id();
        });
    }
    void TearDown() override {
        EXPECT_TRUE(toIdle());
        net_->addDisConnectCallBack({});
        net_->addSucceedConnectCallBack({});
        g_deliveries = nullptr;
        UiManager::getInstance()->DataLoadingOver(false);
    }

    /// Back to idle, the close carried out by the thread when it runs.
    bool toIdle() {
        net_->disconnect();
        if (netWork::threadsStarted() == 0) return net_->takeCloseRequest();
        return until([this]() { return !net_->closeRequested(); });
    }

    /// Polls `done` (pumping nothing) until it holds; bounded.
    template <typename F>
    bool until(F done) {
        for (int i = 0; i < kWaitMs; ++i) {
            if (done()) return true;
            ::usleep(1000);
        }
        return done();
    }
    /// One engine frame of the connection.
    void pump() {
        ++g_pump;
        net_->UpdateTime();
    }
    /// Pumps until `done` holds; bounded.
    template <typename F>
    bool pumpUntil(F done) {
        return until([&]() {
            pump();
            return done();
        });
    }
    /// Waits until the network thread has finished `n` more turns.
    bool turns(unsigned long n) {
        const unsigned long target = net_->turnCount() + n;
        return until([&]() { return net_->turnCount() >= target; });
    }

    /// Starts the connection to `peer` as the loading scene does and waits for the connected
    /// event to reach the engine side.
    void open(LoopbackPeer& peer) {
        ASSERT_TRUE(peer.ok());
        pointAt(net_, peer.address());
        net_->connect();
        net_->SetStartOpenConnect(true);
        ASSERT_TRUE(peer.accept());
        ASSERT_TRUE(pumpUntil([this]() { return connects_ > 0; }));
        ASSERT_TRUE(net_->getConnected());
    }

    netWork* net_ = nullptr;
    std::vector<Delivery> deliveries_;
    int disconnects_ = 0;
    int connects_ = 0;
    std::thread::id connectThread_;
};

TEST_F(ThreadNetTest, ConnectsSendsAndHandsRepliesOutOnTheEngineThread) {
    LoopbackPeer peer;
    open(peer);
    EXPECT_EQ(connects_, 1);
    EXPECT_EQ(connectThread_, std::this_thread::get_id()) << "the callback runs in the pump";
    EXPECT_EQ(net_->disconnectCode(), 0);

    // A login-road request goes out byte for byte as framed.
    std::string body = "\x52\x01\x30";
    net_->createMsgAndSend(static_cast<int>(body.size()), 257, body.data());
    std::string sent;
    ASSERT_TRUE(peer.readExactly(body.size() + 6, sent));
    EXPECT_EQ(sent, frame(257, body));

    // Two replies in one write reach their listeners in order, in the same pump.
    ASSERT_TRUE(peer.send(frame(300, "one") + frame(301, "two")));
    ASSERT_TRUE(pumpUntil([this]() { return !deliveries_.empty(); }));
    ASSERT_EQ(deliveries_.size(), 2u);
    EXPECT_EQ(deliveries_[0].got, (Got{300, "one"}));
    EXPECT_EQ(deliveries_[1].got, (Got{301, "two"}));
    EXPECT_EQ(deliveries_[0].pump, deliveries_[1].pump);

    // Disconnecting is a request that the thread carries out: the peer sees the end.
    net_->disconnect();
    std::string extra;
    EXPECT_TRUE(peer.waitEnd(extra));
    EXPECT_TRUE(extra.empty());
    EXPECT_EQ(disconnects_, 0) << "an asked-for disconnect is no failure";
}

TEST_F(ThreadNetTest, SecondConnectStartsNoSecondThread) {
    LoopbackPeer peer;
    open(peer);
    const int started = netWork::threadsStarted();
    const int threads = threadCount();
    EXPECT_EQ(started, 1);

    long seconds = 1'800'000'000;
    lw::TimeSource::setProvider([&seconds](long& s, long& us) {
        s = seconds;
        us = 0;
    });
    QRTV::syncTimer.reset();
    QRTV::syncTimer.update();
    seconds += 2;
    QRTV::syncTimer.update();
    net_->connect();
    lw::TimeSource::setProvider({});
    EXPECT_FLOAT_EQ(net_->connectStart(), 2.0f) << "a later call only resets the connect start";
    EXPECT_EQ(netWork::threadsStarted(), started);
    EXPECT_EQ(threadCount(), threads);
    QRTV::syncTimer.reset();

    // The one thread still serves the link.
    ASSERT_TRUE(peer.send(frame(300, "still here")));
    ASSERT_TRUE(pumpUntil([this]() { return !deliveries_.empty(); }));
    EXPECT_EQ(deliveries_[0].got, (Got{300, "still here"}));
}

// ---- refused requests: code 15 ----

struct RefusedCase {
    const char* name;
    short id;
    bool accountLoaded;
    bool connect;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedTest : public ThreadNetTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTest, SendsNothingAndTheNextPumpDropsTheLink) {
    const RefusedCase& c = GetParam();
    LoopbackPeer peer;
    if (c.connect) open(peer);
    UiManager::getInstance()->DataLoadingOver(c.accountLoaded);

    std::string body = "\x08\x05";
    net_->createMsgAndSend(static_cast<int>(body.size()), c.id, body.data());
    EXPECT_EQ(net_->disconnectCode(), netWork::kCodeSendRefused);
    EXPECT_FALSE(net_->getConnected());
    EXPECT_FALSE(net_->isRunning());

    pump();
    EXPECT_EQ(disconnects_, 1);
    EXPECT_EQ(net_->disconnectCode(), 0);
    if (c.connect) {
        std::string extra;
        EXPECT_TRUE(peer.waitEnd(extra));
        EXPECT_TRUE(extra.empty()) << "nothing was sent";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTest,
    ::testing::Values(RefusedCase{"CoinChangeBeforeTheAccountData", 6, false, true},
                      RefusedCase{"SignInBeforeTheAccountData", 3, false, true},
                      RefusedCase{"LoginWhileDown", 257, true, false}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// ---- the peer closes: code 16 ----

TEST_F(ThreadNetTest, PeerThatClosesGivesCode16AfterItsLastFrame) {
    LoopbackPeer peer;
    open(peer);
    size_t deliveredAtDisconnect = 99;
    net_->addDisConnectCallBack([&]() {
        ++disconnects_;
        deliveredAtDisconnect = deliveries_.size();
    });
    ASSERT_TRUE(peer.send(frame(300, "kicked")));
    peer.closeClient();

    ASSERT_TRUE(until([this]() { return net_->disconnectCode() != 0; }));
    EXPECT_EQ(net_->disconnectCode(), netWork::kCodePeerClosed);
    EXPECT_FALSE(net_->getConnected());

    // One pump hands out the frame that came before the close, then runs the disconnected
    // callback.
    pump();
    EXPECT_EQ(disconnects_, 1);
    ASSERT_EQ(deliveries_.size(), 1u);
    EXPECT_EQ(deliveries_[0].got, (Got{300, "kicked"}));
    EXPECT_EQ(deliveredAtDisconnect, 1u) << "the frame went out before the callback";
    pump();
    EXPECT_EQ(deliveries_.size(), 1u);
    EXPECT_EQ(disconnects_, 1);
    net_->addDisConnectCallBack([this]() { ++disconnects_; });

    // After a failure nothing reconnects by itself; reConnect does.
    ASSERT_TRUE(turns(3));
    EXPECT_FALSE(net_->isRunning());
    net_->reConnect();
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(pumpUntil([this]() { return connects_ > 1; }));
    EXPECT_TRUE(net_->getConnected());
    EXPECT_FALSE(UiManager::getInstance()->DataLoadingOver());
}

// ---- no server: code 14 after 5.0 s of game clock ----

struct NoServerCase {
    const char* name;
    bool parsableAddress;
    int uptimeDays;  // how long the process has run before the connect
};

void PrintTo(const NoServerCase& c, std::ostream* os) {
    *os << c.name;
}

class NoServerTest : public ThreadNetTest, public ::testing::WithParamInterface<NoServerCase> {};

TEST_P(NoServerTest, GivesCode14OnceMoreThanFiveSecondsOfGameClockPassed) {
    LoopbackPeer closed(0, false);  // bound but not listening: every connect is refused
    ASSERT_TRUE(closed.ok());
    // An address that is no dotted IPv4 text fails every attempt at once, as an empty one does.
    const std::string address =
        GetParam().parsableAddress ? closed.address() : "999.0.0.1" + closed.address().substr(9);
    long long ms = 1'800'000'000'000LL;
    lw::TimeSource::setProvider([&ms](long& s, long& us) {
        s = static_cast<long>(ms / 1000);
        us = static_cast<long>((ms % 1000) * 1000);
    });
    const long long dayMs = 86'400'000LL;
    const long long uptimeMs = GetParam().uptimeDays * dayMs;
    // The game clock reads 1.0 s past the uptime at the connect.
    const long long startMs = ms + uptimeMs + 1000;
    const auto advanceTo = [&](long long sinceStartMs) {
        ms = startMs + sinceStartMs;
        QRTV::syncTimer.update();
        pump();
    };
    QRTV::syncTimer.reset();
    QRTV::syncTimer.update();
    for (int day = 0; day < GetParam().uptimeDays; ++day) {
        ms += dayMs;
        QRTV::syncTimer.update();
    }
    advanceTo(0);

    pointAt(net_, address);
    ASSERT_EQ(net_->serverAddress(), address.substr(0, address.rfind(':')));
    net_->connect();
    net_->SetStartOpenConnect(true);
    EXPECT_FLOAT_EQ(net_->connectStart(), static_cast<float>(uptimeMs / 1000 + 1));

    // Frame by frame up to 4.98 s, then one frame past the 5 s.
    for (long long t = 0; t <= 4980; t += 17) advanceTo(t);
    ASSERT_TRUE(turns(5));
    EXPECT_EQ(net_->disconnectCode(), 0) << "still within the 5 s";
    EXPECT_TRUE(net_->isRunning());
    EXPECT_FALSE(net_->getConnected());
    EXPECT_EQ(disconnects_, 0);

    advanceTo(5017);
    EXPECT_TRUE(until([this]() { return net_->disconnectCode() != 0; }));
    EXPECT_EQ(net_->disconnectCode(), netWork::kCodeConnectTimeout);
    EXPECT_FALSE(net_->isRunning());
    pump();
    EXPECT_EQ(disconnects_, 1);
    EXPECT_EQ(net_->disconnectCode(), 0);

    lw::TimeSource::setProvider({});
    QRTV::syncTimer.reset();
}

INSTANTIATE_TEST_SUITE_P(Cases, NoServerTest,
                         ::testing::Values(NoServerCase{"PortThatRefuses", true, 0},
                                           NoServerCase{"AddressThatIsNoDottedIp4", false, 0},
                                           NoServerCase{"PortThatRefusesAfterThirtyDays", true,
                                                        30}),
                         [](const ::testing::TestParamInfo<NoServerCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- refused connects, then a server that listens ----

// Each refused attempt ends on its own socket, which is closed; the next attempt starts on a
// fresh one, so the connect that the server finally accepts is a working link.
TEST_F(ThreadNetTest, ConnectsOnAFreshSocketOnceAServerThatRefusedStartsListening) {
    LateServer server;
    ASSERT_TRUE(server.ok());
    const int socketsBefore = openSockets();
    g_watchedConnects = 0;
    g_watchedPort = server.port();
    pointAt(net_, server.address());
    net_->connect();
    net_->SetStartOpenConnect(true);

    // Attempt after attempt is refused (the game clock stands still: no time-out).
    ASSERT_TRUE(turns(60));
    pump();
    const int refused = g_watchedConnects.load();
    g_watchedPort = 0;
    EXPECT_GE(refused, 50) << "a refused turn tries a connect of its own";
    EXPECT_FALSE(net_->getConnected());
    EXPECT_TRUE(net_->isRunning());
    EXPECT_EQ(net_->disconnectCode(), 0);
    EXPECT_EQ(connects_, 0);
    EXPECT_EQ(disconnects_, 0);
    EXPECT_LE(openSockets(), socketsBefore + 1) << "the refused attempts left their sockets open";

    // The server comes up on the same port: the next attempt connects.
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(pumpUntil([this]() { return connects_ > 0; }));
    EXPECT_EQ(connects_, 1);
    EXPECT_TRUE(net_->getConnected());
    EXPECT_EQ(net_->disconnectCode(), 0);

    // Frames flow both ways on it.
    ASSERT_TRUE(server.send(frame(300, "after the refusals")));
    ASSERT_TRUE(pumpUntil([this]() { return !deliveries_.empty(); }));
    ASSERT_EQ(deliveries_.size(), 1u);
    EXPECT_EQ(deliveries_[0].got, (Got{300, "after the refusals"}));
    std::string body = "\x52\x01\x30";
    net_->createMsgAndSend(static_cast<int>(body.size()), 257, body.data());
    std::string sent;
    ASSERT_TRUE(server.readExactly(body.size() + 6, sent));
    EXPECT_EQ(sent, frame(257, body));
    EXPECT_EQ(disconnects_, 0);
}

}  // namespace
}  // namespace net_test
