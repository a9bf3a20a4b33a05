// The login road and the connection dialog through the whole engine side: the retained
// scenes, the manager's pump run by the engine's frames, the connection callbacks bound as the
// loading scene binds them (ConnectFailed, ConnectSucceed), and the real network thread
// against a loopback peer that plays the server: one that kicks the player off and closes, one
// whose account-data reply has no body, and one that resets the connection.

#include <dirent.h>

#include <chrono>
#include <cstdlib>

#include "addressbook.pb.h"
#include "engine/render/Menu.h"
#include "tests/game_net/game_frames.h"

namespace net_test {
namespace {

/// How the peer ends the connection after the kick-off frame.
struct CloseCase {
    const char* name;
    int pauseMs;  // between the frame and the close; 0: closes at once
};

void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class RoadTest : public FramesTest {
protected:
    /// Connects to `peer` as the loading scene does; the game's login reaches it.
    void openAndLogIn(LoopbackPeer& peer) {
        ASSERT_TRUE(peer.ok());
        pointAt(net_, peer.address());
        net_->connect();
        net_->SetStartOpenConnect(true);
        ASSERT_TRUE(peer.accept());
        expectRequest(peer, 257);
    }

    /// The next request the game sends to `peer`, running frames until it is in; false when
    /// none came.
    bool nextRequest(LoopbackPeer& peer, Got& out) {
        auto whole = [this]() {
            if (inbox_.size() < 6) return false;
            const auto byte = [this](size_t i) { return static_cast<unsigned char>(inbox_[i]); };
            const uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
            return inbox_.size() >= length + 4u;
        };
        if (!framesUntil([&]() { return peer.readAvailable(inbox_), whole(); })) return false;
        const auto byte = [this](size_t i) { return static_cast<unsigned char>(inbox_[i]); };
        const uint32_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        out.id = static_cast<int16_t>(byte(4) << 8 | byte(5));
        out.body = inbox_.substr(6, length - 2);
        inbox_.erase(0, length + 4);
        return true;
    }
    void expectRequest(LoopbackPeer& peer, int id) {
        Got request;
        ASSERT_TRUE(nextRequest(peer, request)) << "no request " << id << " came";
        EXPECT_EQ(request.id, id);
    }

    /// Plays the server's side of the login road up to the account-data request.
    void answerLoginAndRole(LoopbackPeer& peer) {
        tutorial::GC_LOGIN_RET login;
        login.set_result(1);
        login.set_userid("account-1");
        login.set_appversion("1|1|60|0");
        login.set_validateresult(25);
        login.set_rapidvalidatecode(0);
        ASSERT_TRUE(peer.send(frame(258, login.SerializePartialAsString())));
        Got role;
        ASSERT_TRUE(nextRequest(peer, role));
        ASSERT_TRUE(role.id == 259 || role.id == 261) << role.id;
        tutorial::GC_CREATEROLE_RET created;
        created.set_result(0);
        created.set_playerguid(7);
        ASSERT_TRUE(peer.send(
            frame(static_cast<int16_t>(role.id + 1), created.SerializePartialAsString())));
        expectRequest(peer, 1);
    }

    std::string inbox_;
};

class KickTest : public RoadTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(KickTest, ThePlayerSeesTheKickedFormAndReEnterLogsInAgain) {
    const CloseCase& c = GetParam();
    UiManager* ui = UiManager::getInstance();
    LoopbackPeer peer;
    openAndLogIn(peer);
    ASSERT_TRUE(net_->getConnected());

    ASSERT_TRUE(peer.send(frame(8, "\x08\x03")));
    if (c.pauseMs > 0) ::usleep(static_cast<useconds_t>(c.pauseMs) * 1000);
    peer.closeClient();

    ASSERT_TRUE(framesUntil([]() { return shownDialog() != nullptr; }));
    tip* dialog = shownDialog();
    EXPECT_EQ(ui->ShownTipType(), TIP_NET_ERROR);
    EXPECT_EQ(ui->ShownTipParam(), kKickedTipRow);
    EXPECT_EQ(dialog->ButtonSet(), BTN_RELOGIN);
    EXPECT_EQ(dialog->RightCaption(), "ReEnter");
    EXPECT_EQ(dialog->LeftCaption(), "Quit");
    EXPECT_FALSE(net_->getConnected());
    EXPECT_EQ(ui->SceneMap().count(SCENE_WAITING), 0u) << "the dialog took the spinner away";

    // The close that followed the kick-off changes nothing: the kicked form stays on screen.
    for (int i = 0; i < 30; ++i) {
        tick();
        ::usleep(1000);
    }
    ASSERT_EQ(shownDialog(), dialog);
    EXPECT_EQ(ui->ShownTipParam(), kKickedTipRow);
    EXPECT_TRUE(ui->TipQueue().empty()) << "no plain connection-lost dialog waits behind it";

    // ReEnter closes the dialog, connects again and logs in.
    dialog->RightButton()->activate();
    EXPECT_EQ(shownDialog(), nullptr);
    ASSERT_TRUE(peer.accept());
    inbox_.clear();
    expectRequest(peer, 257);
    EXPECT_TRUE(net_->getConnected());
    EXPECT_EQ(shownDialog(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, KickTest,
                         ::testing::Values(CloseCase{"ClosesAtOnce", 0},
                                           CloseCase{"ClosesAfterAPause", 50}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) {
                             return std::string(info.param.name);
                         });

// A first load whose account-data reply carries no body: nothing to load, so the player gets
// the connection-lost dialog (not a home scene whose play button does nothing), and its Retry
// runs the road again.
TEST_F(RoadTest, AnEmptyAccountDataReplyOnTheFirstLoadRaisesTheConnectionDialog) {
    UiManager* ui = UiManager::getInstance();
    ui->DataLoadingOver(false);
    LoopbackPeer peer;
    openAndLogIn(peer);
    answerLoginAndRole(peer);
    ASSERT_TRUE(peer.send(frame(2, "")));

    ASSERT_TRUE(framesUntil([]() { return shownDialog() != nullptr; }))
        << "the empty reply left the player without data and without a dialog";
    EXPECT_EQ(ui->ShownTipType(), TIP_NET_ERROR);
    EXPECT_EQ(shownDialog()->ButtonSet(), BTN_NET_RETRY);
    EXPECT_FALSE(ui->DataLoadingOver());
    EXPECT_EQ(ui->SceneMap().count(SCENE_WAITING), 0u);
    EXPECT_FALSE(net_->getConnected()) << "the dialog dropped the link";

    // Retry: the road again, and this time the data comes.
    shownDialog()->RightButton()->activate();
    ASSERT_TRUE(peer.accept());
    inbox_.clear();
    expectRequest(peer, 257);
    answerLoginAndRole(peer);
    tutorial::GC_RET_REGISTER data;
    data.set_result(0);
    data.set_money(140);
    data.set_level(3);
    ASSERT_TRUE(peer.send(frame(2, data.SerializePartialAsString())));
    ASSERT_TRUE(framesUntil([ui]() { return ui->DataLoadingOver(); }));
    EXPECT_EQ(ui->PlayerMoney(), 140);
    EXPECT_EQ(ui->CurentScene(), SCENE_MAIN);
    EXPECT_EQ(shownDialog(), nullptr);
}

// ---- the peer resets the connection ----

/// Resets the peer's connection: closed with a zero linger, it sends a reset in place of an end
/// of stream.
void resetConnection(LoopbackPeer& peer) {
    const linger abort{1, 0};
    ::setsockopt(peer.client(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    peer.closeClient();
}

/// The game's end of the peer's connection: the descriptor of this process whose addresses
/// are the peer connection's, swapped; -1 when there is none.
int gameEndOf(const LoopbackPeer& peer) {
    sockaddr_in peerLocal{};
    sockaddr_in peerRemote{};
    socklen_t len = sizeof peerLocal;
    if (::getsockname(peer.client(), reinterpret_cast<sockaddr*>(&peerLocal), &len) != 0) {
        return -1;
    }
    len = sizeof peerRemote;
    if (::getpeername(peer.client(), reinterpret_cast<sockaddr*>(&peerRemote), &len) != 0) {
        return -1;
    }
    const auto same = [](const sockaddr_in& a, const sockaddr_in& b) {
        return a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
    };
    int found = -1;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            const int fd = std::atoi(e->d_name);
            sockaddr_in local{};
            sockaddr_in remote{};
            socklen_t n = sizeof local;
            if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &n) != 0 ||
                local.sin_family != AF_INET) {
                continue;
            }
            n = sizeof remote;
            if (::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &n) != 0) continue;
            if (same(local, peerRemote) && same(remote, peerLocal)) found = fd;
        }
        ::closedir(d);
    }
    return found;
}

/// Runs `act` in the network thread's sleep after one of its turns. True when `act` is known
/// to have ended before the next turn began: the sleep lasts netWork::kTurnSleepMicroseconds
/// from the end of a turn, which shows in the turn count, and `act` ended within less than that
/// of a moment before the count moved. `done` is then the count of the turns ended before it.
template <typename F>
bool betweenTwoTurns(netWork* net, F act, unsigned long& done) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point before = Clock::now();
    const unsigned long seen = net->turnCount();
    const Clock::time_point limit = before + std::chrono::milliseconds(kWaitMs);
    for (;;) {
        const Clock::time_point now = Clock::now();
        done = net->turnCount();
        if (done != seen) break;
        if (now > limit) return false;
        before = now;  // the count had not moved yet at this moment
    }
    act();
    return Clock::now() - before <
           std::chrono::microseconds(netWork::kTurnSleepMicroseconds * 3 / 4);
}

/// Waits until the reset has reached the game's end of the connection (it reports an error
/// and a hang-up); false after `ms`.
bool resetArrived(int fd, int ms) {
    pollfd p{fd, 0, 0};
    return ::poll(&p, 1, ms) > 0 && (p.revents & POLLERR) && (p.revents & POLLHUP);
}

/// Which of the network thread's steps meets the reset first.
struct ResetCase {
    const char* name;
    bool requestAfterReset;  // a request is queued after the reset, before the next turn
    int code;                // the disconnect code the game raises
};

void PrintTo(const ResetCase& c, std::ostream* os) {
    *os << c.name;
}

class ResetTest : public RoadTest, public ::testing::WithParamInterface<ResetCase> {
protected:
    MainScene* homeLayer() {
        return dynamic_cast<MainScene*>(
            UiManager::getInstance()->MainSceneScene()->getChildByTag(TAG_MAIN_LAYER));
    }

    /// Polls `done` (running no frame) until it holds; bounded.
    template <typename F>
    bool until(F done) {
        for (int i = 0; i < kWaitMs * 10; ++i) {
            if (done()) return true;
            ::usleep(100);
        }
        return done();
    }

    /// The connection-lost dialog is on screen; its Retry connects to `peer` again and logs in.
    void retry(LoopbackPeer& peer) {
        ASSERT_TRUE(framesUntil([]() { return shownDialog() != nullptr; }));
        ASSERT_EQ(shownDialog()->ButtonSet(), BTN_NET_RETRY);
        shownDialog()->RightButton()->activate();
        ASSERT_TRUE(peer.accept()) << "Retry made no new connection";
        inbox_.clear();
        expectRequest(peer, 257);
    }
};

TEST_P(ResetTest, ThePlayerGetsTheConnectionDialogAndRetryConnectsAgain) {
    const ResetCase& c = GetParam();
    UiManager* ui = UiManager::getInstance();
    ui->DataLoadingOver(false);
    LoopbackPeer peer;
    openAndLogIn(peer);
    ASSERT_TRUE(net_->getConnected());

    // The reset lands between two turns. With nothing left to send, the next turn's receive
    // step meets it. A request queued after the reset goes to the send step first, which runs
    // ahead of the receive step in every turn. Either way that very turn raises the code.
    // Where the test cannot tell that the reset (and the request) came before the next turn,
    // the attempt is made again on a new connection.
    for (int attempt = 0;; ++attempt) {
        ASSERT_LT(attempt, 20) << "the reset never landed between two turns";
        const int game = gameEndOf(peer);
        ASSERT_GE(game, 0);
        bool landed = false;
        unsigned long turns = 0;
        const bool known = betweenTwoTurns(
            net_,
            [&]() {
                resetConnection(peer);
                if (!resetArrived(game, 1)) return;
                if (c.requestAfterReset) homeLayer()->SendLogin();
                landed = true;
            },
            turns);
        if (known && landed) {
            // No frame has run since: the code stays for the pump to take.
            ASSERT_TRUE(until([&]() { return net_->turnCount() > turns; }));
            EXPECT_EQ(net_->disconnectCode(), c.code) << "the turn after the reset";
            EXPECT_FALSE(net_->getConnected());
            break;
        }
        ASSERT_TRUE(until([this]() { return net_->disconnectCode() != 0; }));
        retry(peer);
    }

    // The next frames show the connection-lost dialog in place of the spinner.
    ASSERT_TRUE(framesUntil([]() { return shownDialog() != nullptr; }));
    EXPECT_EQ(ui->ShownTipType(), TIP_NET_ERROR);
    EXPECT_EQ(shownDialog()->ButtonSet(), BTN_NET_RETRY);
    EXPECT_EQ(shownDialog()->RightCaption(), "Retry");
    EXPECT_EQ(ui->SceneMap().count(SCENE_WAITING), 0u) << "the dialog took the spinner away";
    EXPECT_EQ(net_->disconnectCode(), 0);
    EXPECT_FALSE(net_->getConnected());

    // Retry: a new connection, and the login on it.
    retry(peer);
    EXPECT_TRUE(net_->getConnected());
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_EQ(net_->disconnectCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResetTest,
    ::testing::Values(ResetCase{"MetByTheReceiveStep", false, netWork::kCodePeerClosed},
                      ResetCase{"MetByTheSendStep", true, netWork::kCodeSendRefused}),
    [](const ::testing::TestParamInfo<ResetCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace net_test
