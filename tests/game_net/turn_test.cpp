// The network thread's steps, one turn at a time: a connection object whose thread never
// starts, driven by the test, against a loopback peer. Each turn is exactly what the network
// thread runs between its sleeps.

#include <sys/ioctl.h>

#include <memory>

#include "tests/game_net/net_env.h"
#include "tests/support/CaseName.h"

namespace net_test {
namespace {

/// A connection whose turns the test runs itself.
class TurnNet : public netWork {
public:
    TurnNet() = default;
    using netWork::runTurn;

    int fd() const { return static_cast<int>(socket_); }
    size_t sending() const { return sendingList_.size(); }
    const msg::msgPocket* sendingFront() const {
        return sendingList_.empty() ? nullptr : sendingList_.front();
    }
    uint64_t bytesReceived() const { return bytesReceived_; }

    /// Runs turns until the connect step succeeded.
    bool connectTo(LoopbackPeer& peer) {
        pointAt(this, peer.address());
        SetStartOpenConnect(true);
        for (int i = 0; i < kWaitMs && !getConnected(); ++i) {
            runTurn();
            if (!getConnected()) ::usleep(1000);
        }
        return getConnected() && peer.accept();
    }

    /// Runs turns until `total` bytes have been read from the socket.
    bool readUntil(uint64_t total) {
        for (int i = 0; i < kWaitMs && bytesReceived_ < total; ++i) {
            if (fd() < 0) return false;
            waitFor(fd(), POLLIN, 1);
            runTurn();
        }
        return bytesReceived_ >= total;
    }
};

class TurnTest : public ::testing::Test {
protected:
    void SetUp() override {
        UiManager::getInstance()->DataLoadingOver(true);
        ASSERT_TRUE(peer_.ok());
        ASSERT_TRUE(net_.connectTo(peer_));
        for (int id : {300, 301}) net_.addNetPacketListener(id, recordInto(&got_, id));
        net_.addDisConnectCallBack([this]() { ++disconnects_; });
    }
    void TearDown() override { UiManager::getInstance()->DataLoadingOver(false); }

    /// Peer writes `bytes`; turns run until they are read, then until they are cut.
    void deliver(const std::string& bytes) {
        // Large writes only fit while the connection reads, so turns run as the peer writes.
        size_t written = 0;
        for (int i = 0; i < kWaitMs && written < bytes.size(); ++i) {
            written += peer_.sendNow(bytes.data() + written, bytes.size() - written);
            if (written < bytes.size()) {
                waitFor(net_.fd(), POLLIN, 1);
                net_.runTurn();
            }
        }
        ASSERT_EQ(written, bytes.size());
        sent_ += bytes.size();
        ASSERT_TRUE(net_.readUntil(sent_)) << "read " << net_.bytesReceived() << " of " << sent_;
        // Bytes read in one turn are cut in the next; one more turn shows nothing is held back.
        net_.runTurn();
        net_.runTurn();
    }

    LoopbackPeer peer_;
    TurnNet net_;
    std::vector<Got> got_;
    int disconnects_ = 0;
    uint64_t sent_ = 0;
};

// ---- cutting received bytes into frames ----

struct CutCase {
    const char* name;
    std::vector<std::string> chunks;       // written by the peer one after the other
    std::vector<std::vector<Got>> handed;  // what one pump hands out after each chunk
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class CutTest : public TurnTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutTest, FramesReachTheirListenersOnceWholeAndInOrder) {
    const CutCase& c = GetParam();
    ASSERT_EQ(c.chunks.size(), c.handed.size());
    for (size_t i = 0; i < c.chunks.size(); ++i) {
        deliver(c.chunks[i]);
        got_.clear();
        net_.UpdateTime();
        EXPECT_EQ(got_, c.handed[i]) << "after chunk " << i;
    }
    EXPECT_EQ(disconnects_, 0);
    EXPECT_TRUE(net_.getConnected());
}

const std::string kHello = frame(300, "hello");
const std::string kBig = frame(301, std::string(10000, 'q') + "end");

INSTANTIATE_TEST_SUITE_P(
    Cases, CutTest,
    ::testing::Values(
        CutCase{
            "SplitAcrossTwoReads", {kHello.substr(0, 8), kHello.substr(8)}, {{}, {{300, "hello"}}}},
        CutCase{"SplitInsideTheLengthField",
                {kHello.substr(0, 3), kHello.substr(3)},
                {{}, {{300, "hello"}}}},
        CutCase{"TwoFramesInOneRead",
                {frame(300, "ab") + frame(301, "cd")},
                {{{300, "ab"}, {301, "cd"}}}},
        CutCase{"SixByteFrameHasAnEmptyBody", {frame(300, "")}, {{{300, ""}}}},
        CutCase{"IdWithoutListenerIsDroppedAndTheNextFrameStillArrives",
                {frame(399, "nobody") + frame(300, "after")},
                {{{300, "after"}}}},
        CutCase{"WholeFrameThenHalfAFrame",
                {frame(300, "a") + kHello.substr(0, 9), kHello.substr(9)},
                {{{300, "a"}}, {{300, "hello"}}}},
        CutCase{"FrameLargerThanOneReadAndThanAPocket", {kBig}, {{{301, kBig.substr(6)}}}}),
    lwtest::caseName);

TEST_F(TurnTest, LargestAcceptedFrameArrivesWhole) {
    const std::string body(netWork::kMaxFrameLength - 2, 'm');
    deliver(frame(300, body));
    net_.UpdateTime();
    ASSERT_EQ(got_.size(), 1u);
    EXPECT_EQ(got_[0].id, 300);
    EXPECT_EQ(got_[0].body, body);
    EXPECT_EQ(net_.disconnectCode(), 0);
}

// ---- broken length fields ----

struct LengthCase {
    const char* name;
    uint32_t length;
};

class BadLengthTest : public TurnTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(BadLengthTest, DropsTheConnectionWithItsOwnCodeAndCutsNothingBehindIt) {
    const uint32_t length = GetParam().length;
    deliver(frame(300, "before") + rawFrame(length, 300, "junkjunkjunk") + frame(300, "behind"));
    EXPECT_EQ(net_.disconnectCode(), netWork::kCodeBadFrame);
    EXPECT_FALSE(net_.getConnected());
    EXPECT_FALSE(net_.isRunning());

    // The pump hands out the frame cut before the broken one (nothing behind it), then takes
    // the connection-lost path.
    net_.UpdateTime();
    EXPECT_EQ(got_, (std::vector<Got>{{300, "before"}}));
    EXPECT_EQ(disconnects_, 1);
    EXPECT_EQ(net_.disconnectCode(), 0);
    net_.UpdateTime();
    EXPECT_EQ(got_.size(), 1u);
    EXPECT_EQ(disconnects_, 1);

    // The next turn closes the socket.
    net_.runTurn();
    EXPECT_LT(net_.fd(), 0);
    std::string extra;
    EXPECT_TRUE(peer_.waitEnd(extra));
    net_.UpdateTime();
    EXPECT_EQ(got_.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, BadLengthTest,
    ::testing::Values(LengthCase{"Zero", 0u}, LengthCase{"ShorterThanTheId", 1u},
                      LengthCase{"OneOverTheLimit", netWork::kMaxFrameLength + 1},
                      LengthCase{"Largest", 0xFFFFFFFFu}),
    lwtest::caseName);

TEST_F(TurnTest, ReadsAtMostOneMebibyteOfFullReadsATurn) {
    const int wide = 8 << 20;
    ASSERT_EQ(::setsockopt(net_.fd(), SOL_SOCKET, SO_RCVBUF, &wide, sizeof wide), 0);
    // More than the budget waits in the socket before the turn.
    const std::string body(netWork::kMaxFrameLength - 2, 'z');
    const std::string bytes = frame(300, body) + frame(301, body);
    size_t written = 0;
    int waiting = 0;
    for (int i = 0; i < kWaitMs && waiting <= netWork::kReadBudget + netWork::kReadChunk; ++i) {
        written += peer_.sendNow(bytes.data() + written, bytes.size() - written);
        ::ioctl(net_.fd(), FIONREAD, &waiting);
        if (waiting <= netWork::kReadBudget + netWork::kReadChunk) ::usleep(1000);
    }
    ASSERT_GT(waiting, netWork::kReadBudget + netWork::kReadChunk);

    net_.runTurn();
    EXPECT_EQ(net_.bytesReceived(), static_cast<uint64_t>(netWork::kReadBudget));
    ASSERT_TRUE(peer_.send(bytes.substr(written)));
    ASSERT_TRUE(net_.readUntil(bytes.size()));
    net_.runTurn();
    net_.UpdateTime();
    EXPECT_EQ(got_, (std::vector<Got>{{300, body}, {301, body}}));
    EXPECT_EQ(net_.disconnectCode(), 0);
}

// ---- disconnecting ----

TEST_F(TurnTest, DisconnectClosesOnTheNextTurnDropsQueuedRequestsAndKeepsCutFrames) {
    deliver(frame(300, "already cut"));
    std::string body = "queued";
    net_.createMsgAndSend(static_cast<int>(body.size()), 6, body.data());
    net_.disconnect();
    EXPECT_FALSE(net_.getConnected());
    EXPECT_TRUE(net_.closeRequested());

    net_.runTurn();
    EXPECT_FALSE(net_.closeRequested());
    EXPECT_LT(net_.fd(), 0);
    std::string extra;
    EXPECT_TRUE(peer_.waitEnd(extra));
    EXPECT_TRUE(extra.empty()) << "the queued request never went out";

    net_.UpdateTime();
    EXPECT_EQ(got_, (std::vector<Got>{{300, "already cut"}}));
    EXPECT_EQ(disconnects_, 0);

    // A reconnect starts clean: nothing of the old link is sent on the new one.
    ASSERT_TRUE(net_.connectTo(peer_));
    net_.runTurn();
    std::string none;
    ASSERT_TRUE(peer_.readAvailable(none));
    EXPECT_TRUE(none.empty());
}

// ---- the peer closes ----

TEST_F(TurnTest, FramesReadInTheTurnThePeerClosesAreStillHandedOut) {
    // A frame of exactly one full read: the turn reads it, reads again and meets the end.
    const std::string last = frame(301, std::string(netWork::kReadChunk - 6, 'k'));
    ASSERT_TRUE(peer_.send(frame(300, "first")));
    ASSERT_TRUE(net_.readUntil(11));
    ASSERT_TRUE(peer_.send(last));
    peer_.closeClient();
    ASSERT_TRUE(waitFor(net_.fd(), POLLRDHUP, kWaitMs)) << "the end has reached the socket";

    net_.runTurn();
    EXPECT_EQ(net_.disconnectCode(), netWork::kCodePeerClosed);
    EXPECT_FALSE(net_.getConnected());
    net_.UpdateTime();
    EXPECT_EQ(got_, (std::vector<Got>{{300, "first"}, {301, last.substr(6)}}));
    EXPECT_EQ(disconnects_, 1);
}

// ---- sending ----

/// Splits a byte stream into frames: (id, body) pairs; false when it does not split exactly.
bool splitFrames(const std::string& stream, std::vector<Got>& out) {
    out.clear();
    size_t at = 0;
    while (at < stream.size()) {
        if (stream.size() - at < 6) return false;
        uint32_t length = 0;
        for (int i = 0; i < 4; ++i) length = (length << 8) | static_cast<uint8_t>(stream[at + i]);
        const int16_t id = static_cast<int16_t>((static_cast<uint8_t>(stream[at + 4]) << 8) |
                                                static_cast<uint8_t>(stream[at + 5]));
        if (length < 2 || stream.size() - at - 4 < length) return false;
        out.push_back({id, stream.substr(at + 6, length - 2)});
        at += 4 + length;
    }
    return true;
}

TEST_F(TurnTest, TwelveRequestsGoOutAsTenInOneTurnAndTwoInTheNext) {
    std::vector<Got> queued;
    size_t firstTen = 0;
    for (int i = 0; i < 12; ++i) {
        std::string body = "request-" + std::to_string(i);
        net_.createMsgAndSend(static_cast<int>(body.size()), 6, body.data());
        if (i < 10) firstTen += body.size() + 6;
        queued.push_back({6, body});
    }
    EXPECT_EQ(net_.disconnectCode(), 0);

    net_.runTurn();
    EXPECT_EQ(net_.sending(), 2u) << "at most ten frames a turn";
    std::string stream;
    ASSERT_TRUE(peer_.readExactly(firstTen, stream));
    std::vector<Got> frames;
    ASSERT_TRUE(splitFrames(stream, frames));
    EXPECT_EQ(frames, std::vector<Got>(queued.begin(), queued.begin() + 10));

    net_.runTurn();
    EXPECT_EQ(net_.sending(), 0u);
    std::string rest;
    ASSERT_TRUE(peer_.readExactly(2 * (queued[10].body.size() + 6), rest));
    ASSERT_TRUE(splitFrames(rest, frames));
    EXPECT_EQ(frames, std::vector<Got>(queued.begin() + 10, queued.end()));
}

// A peer with a tiny receive window that does not read: one large frame cannot leave in one
// turn.
class SlowPeerTest : public TurnTest {
protected:
    SlowPeerTest() : slow_(4096) {}
    void SetUp() override {
        UiManager::getInstance()->DataLoadingOver(true);
        ASSERT_TRUE(slow_.ok());
        ASSERT_TRUE(net_.connectTo(slow_));
    }
    LoopbackPeer slow_;
};

TEST_F(SlowPeerTest, PartialSendIsFinishedOnLaterTurnsWithoutAByteSentTwice) {
    // Larger than everything the kernel can hold for the two ends together.
    std::string big(16u << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    auto* pocket = new msg::msgPocket();
    const std::string bigFrame = frame(300, big);
    pocket->writeBuf(bigFrame.data(), static_cast<unsigned>(bigFrame.size()));
    net_.sendMsg(pocket);
    const std::string tail = "tail";
    net_.createMsgAndSend(static_cast<int>(tail.size()), 6, const_cast<char*>(tail.data()));

    net_.runTurn();
    ASSERT_EQ(net_.sending(), 2u);
    const msg::msgPocket* front = net_.sendingFront();
    ASSERT_NE(front, nullptr);
    ASSERT_GT(front->getPosition(), 0u) << "some bytes went out";
    ASSERT_LT(front->getPosition(), front->getLength()) << "the send stopped part way";

    const int wide = 4 << 20;
    ::setsockopt(slow_.client(), SOL_SOCKET, SO_RCVBUF, &wide, sizeof wide);
    const std::string expected = bigFrame + frame(6, tail);
    std::string stream;
    for (int i = 0; i < 100000 && stream.size() < expected.size(); ++i) {
        net_.runTurn();
        waitFor(slow_.client(), POLLIN, 1);
        ASSERT_TRUE(slow_.readAvailable(stream));
    }
    EXPECT_EQ(net_.sending(), 0u);
    ASSERT_EQ(stream.size(), expected.size());
    EXPECT_TRUE(stream == expected) << "the bytes differ from the frames queued";
    EXPECT_EQ(net_.disconnectCode(), 0);
}

}  // namespace
}  // namespace net_test
