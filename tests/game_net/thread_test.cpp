// The connection with its network thread, end to end against a loopback peer: the engine side
// (this test's thread) pumps, the network thread connects, sends, reads and cuts.
//
// The connection is a process-wide singleton whose thread, once started, lives until the
// process ends, so every test brings the link back to idle first and registers its listeners
// through a recorder that outlives it.

#include <dirent.h>

#include <thread>

#include "engine/core/TimeSource.h"
#include "net/SyncTimer.h"
#include "tests/game_net/net_env.h"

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

}  // namespace
}  // namespace net_test
