// The socket wrapper: non-blocking creation, dotted-IPv4 connects without name lookup, sends
// that stop when the socket takes no more, and closing.

#include "net/ODSocket.h"

#include <fcntl.h>

#include "tests/game_net/net_env.h"
#include "tests/support/CaseName.h"

namespace net_test {
namespace {

TEST(ODSocketTest, CreateGivesANonBlockingDescriptorAndCloseForgetsIt) {
    ODSocket s;
    // A wrapper that holds no descriptor reads as -1, both before Create and after Close.
    EXPECT_EQ(static_cast<int>(s), -1);
    ASSERT_TRUE(s.Create(AF_INET, SOCK_STREAM, 0));
    // The number is copied out because Close resets the wrapper to -1, and the check on the closed
    // descriptor below still needs it.
    const int fd = s;
    ASSERT_GE(fd, 0);
    EXPECT_NE(::fcntl(fd, F_GETFL, 0) & O_NONBLOCK, 0);
    EXPECT_EQ(s.Close(), 0);
    EXPECT_EQ(static_cast<int>(s), -1);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the descriptor is closed";
    EXPECT_EQ(s.Close(), 0) << "closing twice is harmless";
}

TEST(ODSocketTest, AssignmentFromAnIntSetsTheDescriptor) {
    ODSocket s;
    s = 42;
    EXPECT_EQ(static_cast<int>(s), 42);
    s = -1;
    EXPECT_EQ(static_cast<int>(s), -1);
}

struct AddressCase {
    const char* name;
    const char* address;
};

class NotDottedIp4Test : public ::testing::TestWithParam<AddressCase> {};

// Create comes first so that the refusal can only come from the address text, not from a missing
// socket.
TEST_P(NotDottedIp4Test, IsRefusedWithoutAnyLookup) {
    ODSocket s;
    ASSERT_TRUE(s.Create(AF_INET, SOCK_STREAM, 0));
    EXPECT_FALSE(s.ConnectIp4(GetParam().address, 80));
    // EINVAL tells a rejected text from a connect that was tried and failed, which would leave a
    // code such as ECONNREFUSED. It is read before Close, which may change the error.
    EXPECT_EQ(ODSocket::GetError(), EINVAL);
    s.Close();
}

INSTANTIATE_TEST_SUITE_P(Addresses, NotDottedIp4Test,
                         ::testing::Values(AddressCase{"Empty", ""},
                                           AddressCase{"HostName", "localhost"},
                                           AddressCase{"ThreeParts", "127.0.0"},
                                           AddressCase{"PartAbove255", "127.0.0.256"},
                                           AddressCase{"Ip6Loopback", "::1"},
                                           AddressCase{"TrailingSpace", "127.0.0.1 "}),
                         lwtest::caseName);

TEST(ODSocketTest, ConnectsToALoopbackPeerAndSendsUntilTheSocketTakesNoMore) {
    // The small receive buffer makes the unread data back up into the sender sooner.
    LoopbackPeer peer(4096);
    ASSERT_TRUE(peer.ok());
    const int port = std::stoi(peer.address().substr(peer.address().rfind(':') + 1));
    ODSocket s;
    ASSERT_TRUE(s.Create(AF_INET, SOCK_STREAM, 0));
    // A non-blocking connect may return before the handshake ends, so false is not yet a failure.
    // The loop repeats the call: EINPROGRESS and EALREADY mean still under way, EISCONN means
    // already connected, and other codes end the test.
    bool up = s.ConnectIp4("127.0.0.1", static_cast<unsigned short>(port));
    for (int i = 0; i < kWaitMs && !up; ++i) {
        const int error = ODSocket::GetError();
        ASSERT_TRUE(error == EINPROGRESS || error == EALREADY || error == EISCONN) << error;
        up = error == EISCONN || s.ConnectIp4("127.0.0.1", static_cast<unsigned short>(port));
        if (!up) ::usleep(1000);
    }
    ASSERT_TRUE(up);
    ASSERT_TRUE(peer.accept());

    // The peer does not read: a send larger than both buffers stops part way.
    const std::string big(16u << 20, 'x');
    const int sent = s.Send(big.data(), static_cast<int>(big.size()), MSG_NOSIGNAL);
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, static_cast<int>(big.size()));
    // Zero means "try again later" and is kept apart from -1, which the closed peer gives below.
    EXPECT_EQ(s.Send(big.data(), 100, MSG_NOSIGNAL), 0) << "a full socket takes nothing";

    // A closed peer: the send fails before any byte went out (after the reset arrived).
    peer.closeClient();
    int result = 0;
    // Until the reset arrives the full socket may still return 0, so any result from 0 up is
    // retried.
    for (int i = 0; i < kWaitMs && result >= 0; ++i) {
        result = s.Send("y", 1, MSG_NOSIGNAL);
        if (result >= 0) ::usleep(1000);
    }
    EXPECT_EQ(result, -1);
    const int error = ODSocket::GetError();
    // Which code shows depends on whether this send is the first to meet the reset (ECONNRESET) or
    // finds the connection already broken (EPIPE).
    EXPECT_TRUE(error == ECONNRESET || error == EPIPE) << error;
    s.Close();
}

}  // namespace
}  // namespace net_test
