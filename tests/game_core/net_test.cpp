// The coin-change request, the connection's engine side and its server address.

#include <memory>

#include "addressbook.pb.h"
#include "net/SyncTimer.h"
#include "tests/game_core/core_env.h"
#include "tests/support/CaseName.h"

namespace core_test {
namespace {

using lwtest::SentFrame;
using lwtest::takeSent;

// The three deltas of one request; the name becomes the test's suffix.
struct AttrCase {
    const char* name;
    int money;
    int score;
    int level;
};

// CoreTest is already a gtest fixture, so the parameter comes in through WithParamInterface and
// not through TestWithParam, which would bring in a second Test base.
class SendAttrTest : public CoreTest, public ::testing::WithParamInterface<AttrCase> {};

TEST_P(SendAttrTest, FramesTheDeltasAsMessage6AndLeavesTheTotalsAlone) {
    const AttrCase c = GetParam();
    startAtHome();
    // The request needs both the account data and a live link. Without this flag, or without
    // markConnected below, it is refused, as the two tests after the cases show.
    ui()->DataLoadingOver(true);
    ui()->ServerVision(17);
    // Totals that are not zero make a locally applied delta visible: with the Spend case, money
    // would read 75 and not 100.
    ui()->PlayerMoney(100);
    ui()->PlayerScore(50);
    ui()->PlayerLevel(4);
    netWork::getInstance()->markConnected();

    ui()->IsVictory(ATTR_HINT);
    ui()->SendAttrMsg(c.money, c.score, c.level);
    const std::vector<SentFrame> sent = takeSent();
    // An ASSERT, because the lines below index the first frame.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 6);
    tutorial::CG_CHANGE_ATTR request;
    ASSERT_TRUE(request.ParseFromString(sent[0].body));
    EXPECT_EQ(request.money(), c.money);
    EXPECT_EQ(request.score(), c.score);
    EXPECT_EQ(request.level(), c.level);
    EXPECT_EQ(request.serverversion(), 17);

    // Sending only asks. The totals and the pending kind are the same after the request as before
    // it.
    EXPECT_EQ(ui()->PlayerMoney(), 100);
    EXPECT_EQ(ui()->PlayerScore(), 50);
    EXPECT_EQ(ui()->PlayerLevel(), 4);
    EXPECT_EQ(ui()->IsVictory(), ATTR_HINT);
    EXPECT_EQ(ui()->SceneMap().count(SCENE_WAITING), 1u) << "every request is modal";
}

// The money values cover both signs and zero. LargestSpend is one above the smallest 32-bit int
// and must come through the message unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, SendAttrTest,
                         ::testing::Values(AttrCase{"Spend", -25, 0, 0},
                                           AttrCase{"GainOnAWin", 30, 12, 1},
                                           AttrCase{"ScoreAndLevelOnly", 0, 5, 2},
                                           AttrCase{"LargestSpend", -2147483647, 0, 0},
                                           AttrCase{"Purchase", 500, 0, 0}),
                         lwtest::caseName);

TEST_F(CoreTest, CoinChangeBeforeTheAccountDataIsRefusedAndRaisesTheConnectionDialog) {
    startAtHome();
    netWork* net = netWork::getInstance();
    // The callback captures the fixture and runs inside a later frame, not at the moment of the
    // refusal.
    net->addDisConnectCallBack([this]() { ui()->ConnectFailed(); });
    // With the link up, the missing account data is the only reason left for the refusal.
    net->markConnected();
    ui()->IsVictory(ATTR_SHOP);
    ui()->SendAttrMsg(100, 0, 0);
    EXPECT_TRUE(takeSent().empty());
    // The refusal leaves a code on the connection. The next frame acts on it and sets it back to
    // 0, so it has to be read before that frame.
    EXPECT_EQ(net->disconnectCode(), netWork::kCodeSendRefused);
    EXPECT_EQ(ui()->IsVictory(), ATTR_SHOP) << "the pending kind stays set";

    frame();  // the pump drops the link and runs the disconnect callback
    EXPECT_EQ(net->disconnectCode(), 0);
    EXPECT_TRUE(net->closeRequested());
    EXPECT_TRUE(ui()->isCurExist(TIP_NET_ERROR));
    // The dialog is already registered after the first frame; what is on screen is read one frame
    // later.
    frame();
    EXPECT_EQ(ui()->ShownTipType(), TIP_NET_ERROR);
}

TEST_F(CoreTest, RequestsWhileTheLinkIsDownAreRefused) {
    startAtHome();
    // The reverse of the test above: the account data is there, but markConnected was not called.
    ui()->DataLoadingOver(true);
    ui()->SendAttrMsg(1, 0, 0);
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(netWork::getInstance()->disconnectCode(), netWork::kCodeSendRefused);
}

// The account data is never marked as loaded here, so these ids pass where a coin change would be
// refused.
TEST_F(CoreTest, LoginRoadMessagesMayGoOutBeforeTheAccountData) {
    startAtHome();
    netWork* net = netWork::getInstance();
    net->markConnected();
    // The length is passed as an argument of its own and matches the two bytes of this array.
    char body[] = {0x08, 0x01};
    for (short id : {257, 259, 261, 1}) net->createMsgAndSend(2, id, body);
    const std::vector<SentFrame> sent = takeSent();
    ASSERT_EQ(sent.size(), 4u);
    // The first and the last id are enough to show that the frames leave in the order of the
    // calls.
    EXPECT_EQ(sent[0].id, 257);
    EXPECT_EQ(sent[3].id, 1);
    EXPECT_EQ(net->disconnectCode(), 0);

    // A body length of 0 or less sends nothing and raises no spinner. The sends above raised
    // one, so it comes down first: a spinner after the empty sends is theirs.
    ASSERT_EQ(ui()->SceneMap().count(SCENE_WAITING), 1u) << "every request is modal";
    // Both the spinner on screen and the one waiting for the next scene have to be gone, or the
    // checks after the empty sends could not tell whose spinner they see.
    ui()->RemoveLoadingEffect();
    ASSERT_EQ(ui()->SceneMap().count(SCENE_WAITING), 0u);
    ASSERT_FALSE(ui()->PendingLoadingEffect());
    for (int length : {0, -1}) net->createMsgAndSend(length, 257, body);
    EXPECT_TRUE(takeSent().empty());
    EXPECT_EQ(ui()->SceneMap().count(SCENE_WAITING), 0u) << "an empty body raised the spinner";
    EXPECT_FALSE(ui()->PendingLoadingEffect());
    // An empty body is ignored, not refused, so it leaves no code that would drop the link.
    EXPECT_EQ(net->disconnectCode(), 0);

    // The login goes out under the same conditions, still without account data. With nothing
    // saved, the account is sent as the text 0.
    homeLayer()->SendLogin();
    const std::vector<SentFrame> login = takeSent();
    ASSERT_EQ(login.size(), 1u);
    tutorial::CG_LOGIN request;
    ASSERT_TRUE(request.ParseFromString(login[0].body));
    EXPECT_EQ(request.account(), "0") << "no saved account";
}

TEST_F(CoreTest, PumpHandsFramesToTheFirstListenerOfTheirIdInOrder) {
    // Called for its effect: the manager has to exist, because its frame pumps the packets.
    ui();
    netWork* net = netWork::getInstance();
    // The registry outlives the test: the listeners share ownership of what they record.
    auto record = std::make_shared<std::vector<std::pair<int, std::string>>>();
    auto& seen = *record;
    net->addNetPacketListener(300, [record](msg::msgReader* r, int n) {
        record->emplace_back(n, std::string(r->getOffsetPtr<const char>(), static_cast<size_t>(n)));
    });
    // A second listener for the same id. It would record -1, so the three entries expected below
    // also show that it never runs.
    net->addNetPacketListener(300,
                              [record](msg::msgReader*, int) { record->emplace_back(-1, ""); });
    // Four frames are queued and one pump handles them all. The frame for 301 finds no listener
    // and does not hold up the two behind it, and the empty body still reaches its listener, with
    // length 0.
    net->queueReceived(makeFrame(300, "abc"));
    net->queueReceived(makeFrame(301, "nobody listens"));
    net->queueReceived(makeFrame(300, ""));
    net->queueReceived(makeFrame(300, "z"));
    frame();
    // The size is asserted first because the next lines index the vector.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(3, std::string("abc")));
    EXPECT_EQ(seen[1], std::make_pair(0, std::string()));
    EXPECT_EQ(seen[2], std::make_pair(1, std::string("z")));

    // A frame whose length field runs past its bytes is dropped.
    auto* bad = new msg::msgPocket();
    // The header is written by hand, a four-byte length and a two-byte id. It claims 50, while the
    // whole packet is only 4 + 2 + 2 = 8 bytes.
    bad->writeBigEndian<uint32_t>(50);
    bad->writeBigEndian<int16_t>(300);
    bad->writeBuf("xy", 2);
    net->queueReceived(bad);
    frame();
    EXPECT_EQ(seen.size(), 3u);
}

// The manager's frame pumps the packets and then updates the game clock: the frame's
// listeners read the time of the frame before, and the frame leaves the clock at the wall time.
TEST_F(CoreTest, EachFrameUpdatesTheGameClockAfterThePacketPump) {
    ui();
    netWork* net = netWork::getInstance();
    auto seenAt = std::make_shared<std::vector<double>>();
    // An id that no other test here listens to: the registry outlives a test and the first
    // listener of an id wins, so a shared id could go to an older listener.
    net->addNetPacketListener(
        377, [seenAt](msg::msgReader*, int) { seenAt->push_back(QRTV::syncTimer.seconds()); });
    // Brings the game clock up to the wall time, so that before is the time of a finished frame.
    frame();
    const double before = QRTV::syncTimer.seconds();
    // Moves the wall time only. The listener must still read the old value; if the clock were
    // updated first, it would read two seconds more.
    advanceMs(2'000);
    net->queueReceived(makeFrame(377, "x"));
    frame();
    ASSERT_EQ(seenAt->size(), 1u);
    EXPECT_DOUBLE_EQ((*seenAt)[0], before) << "the listener ran after the clock's update";
    EXPECT_NEAR(QRTV::syncTimer.seconds(), before + 2.0, 1e-6) << "the frame left the clock behind";
}

TEST_F(CoreTest, ConnectedEventRunsTheLoginOnTheHomeLayer) {
    startAtHome();
    netWork* net = netWork::getInstance();
    net->addSucceedConnectCallBack([this]() { ui()->ConnectSucceed(); });
    homeLayer()->InitIsOver(false);  // not armed: only the connection's own steps run
    // Set to a value other than 0, so that the reset to 0 checked below can be seen.
    homeLayer()->LoadOver(1);
    // The connect callback does not run here but in the next frame, and that frame also sends the
    // login, message 257.
    net->markConnected();
    frame();
    EXPECT_TRUE(homeLayer()->IsSendRegister());
    EXPECT_TRUE(homeLayer()->InitIsOver());
    EXPECT_EQ(homeLayer()->LoadOver(), 0);
    const std::vector<SentFrame> sent = takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 257);
}

// For a rejected text only ok matters; the address and port of such a case are never compared.
struct OverrideCase {
    const char* name;
    std::string text;
    bool ok;
    std::string address;
    int port;
};

class ServerOverrideTest : public ::testing::TestWithParam<OverrideCase> {};

TEST_P(ServerOverrideTest, ParsesAddressColonPort) {
    const OverrideCase& c = GetParam();
    // Marker values that no case expects. A rejected text must leave both outputs as they were, so
    // a caller keeps the address it had.
    std::string address = "keep";
    int port = -5;
    EXPECT_EQ(netWork::parseServerOverride(c.text, address, port), c.ok);
    EXPECT_EQ(address, c.ok ? c.address : "keep");
    EXPECT_EQ(port, c.ok ? c.port : -5);
}

// The port has to lie in 1 to 65535, with both ends and their outside neighbours tried. A missing
// part, or anything but digits in the port, rejects the whole text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServerOverrideTest,
    ::testing::Values(OverrideCase{"LoopbackAndPort", "127.0.0.1:47230", true, "127.0.0.1", 47230},
                      OverrideCase{"LowestPort", "10.1.2.3:1", true, "10.1.2.3", 1},
                      OverrideCase{"HighestPort", "127.0.0.1:65535", true, "127.0.0.1", 65535},
                      OverrideCase{"PortAboveTheRange", "127.0.0.1:65536", false, "", 0},
                      OverrideCase{"PortZero", "127.0.0.1:0", false, "", 0},
                      OverrideCase{"NoPortAfterTheColon", "127.0.0.1:", false, "", 0},
                      OverrideCase{"NoAddressBeforeTheColon", ":80", false, "", 0},
                      OverrideCase{"NoColon", "127.0.0.1", false, "", 0},
                      OverrideCase{"LettersAfterThePort", "127.0.0.1:80x", false, "", 0},
                      OverrideCase{"NegativePort", "127.0.0.1:-80", false, "", 0}),
    lwtest::caseName);

TEST_F(CoreTest, ServerAddressComesFromTheTableUnlessTheEnvironmentOverridesIt) {
    netWork* net = netWork::getInstance();
    // The process may have been started with the variable set, so it is cleared before the table's
    // address is checked.
    unsetenv(netWork::kServerEnv);
    net->readServerAddress();
    EXPECT_EQ(net->serverAddress(), "127.0.0.1");
    EXPECT_EQ(net->serverPort(), 47230);

    // The last argument makes setenv replace a value that is already there.
    setenv(netWork::kServerEnv, "127.0.0.2:5001", 1);
    net->readServerAddress();
    EXPECT_EQ(net->serverAddress(), "127.0.0.2");
    EXPECT_EQ(net->serverPort(), 5001);

    // A text that does not parse falls back to the table, not to the override read just before it,
    // 127.0.0.2.
    setenv(netWork::kServerEnv, "garbage", 1);
    net->readServerAddress();
    EXPECT_EQ(net->serverAddress(), "127.0.0.1");
    EXPECT_EQ(net->serverPort(), 47230);
    // The environment belongs to the whole process, so a value left here would reach later tests.
    // The checks above are EXPECTs, so this line runs even when one of them fails.
    unsetenv(netWork::kServerEnv);
}

}  // namespace
}  // namespace core_test
