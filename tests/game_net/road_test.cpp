// The login road and the connection dialog through the whole engine side: the retained
// scenes, the manager's pump run by the engine's frames, the connection callbacks bound as the
// loading scene binds them (ConnectFailed, ConnectSucceed), and the real network thread
// against a loopback peer that plays the server: one that kicks the player off and closes, and
// one whose account-data reply has no body.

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

}  // namespace
}  // namespace net_test
