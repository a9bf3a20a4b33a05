// Claims against a real lorwick-server: the calendar there runs on the server's own clock,
// moved a day ahead with its --clock-offset between two runs of the game on one database.

#include <unistd.h>

#include <functional>

#include "tests/game_sign/sign_env.h"
#include "tests/support/ServerProcess.h"

namespace home_test {
namespace {

constexpr long long kDay = 86400;

class SignServerTest : public SignTest {
protected:
    void SetUp() override {
        threadInUse_ = true;
        SignTest::SetUp();
        startServer(0);
    }

    void TearDown() override {
        SignTest::TearDown();
        server_.stop();
    }

    /// (Re)starts the server on the same database with its clock `offset` seconds ahead.
    void startServer(long long offset) { ASSERT_TRUE(SignTest::startServer(server_, "", offset)); }

    void quitGame() {
        netWork::getInstance()->disconnect();
        SignTest::quitGame();
        resetConnection();
    }

    /// Runs frames of 1/64 s, with a short real pause between them, until `done` holds
    /// (at most ~10 s).
    bool pumpUntil(const std::function<bool()>& done) {
        return SignTest::pumpUntil(done, 16, 1.f / 64.f);
    }

    /// A run of the game up to its account data, with the sign-in popup open on `day`.
    SignLayer* gameWithCalendarOn(int day) {
        startGame();
        if (!pumpUntil([this] { return ui()->DataLoadingOver() && !spinnerUp(); })) {
            ADD_FAILURE() << "the account data did not load";
            return nullptr;
        }
        SignLayer* p = popup();
        EXPECT_NE(p, nullptr) << "the calendar opens";
        if (p) {
            EXPECT_EQ(p->Today(), day);
        }
        return p;
    }

    /// Claims today on the popup and waits for the reply to be handled.
    void claim(SignLayer* p) {
        run(1.f);
        tap(p->ClaimButton());
        EXPECT_TRUE(spinnerUp());
        EXPECT_TRUE(pumpUntil([this] { return !spinnerUp(); })) << "no sign-in reply";
    }

    lwtest::ServerProcess server_;
};

TEST_F(SignServerTest, TwoDaysSignedOneAfterTheOtherPayTheirSlots) {
    // The installation's first run only creates the account.
    startGame();
    ASSERT_TRUE(pumpUntil([this] { return ui()->DataLoadingOver() && !spinnerUp(); }));
    ASSERT_EQ(popup(), nullptr);
    const int start = ui()->PlayerMoney();
    quitGame();

    SignLayer* p = gameWithCalendarOn(0);
    ASSERT_NE(p, nullptr);
    const int version = ui()->ServerVision();
    claim(p);
    EXPECT_EQ(ui()->PlayerMoney(), start + 15);
    EXPECT_GT(ui()->ServerVision(), version);
    EXPECT_EQ(p->AmountLabel()->getString(), "15");
    EXPECT_TRUE(p->CheckMark(0)->isVisible());
    EXPECT_FALSE(tipAsked(TIP_NET_ERROR));
    run(4.f);
    EXPECT_EQ(home()->getChildByTag(TAG_SIGN), nullptr);
    quitGame();

    // The next day, on the same account: a new run opens a new popup on day 2, and the reply
    // reaches it.
    startServer(kDay);
    p = gameWithCalendarOn(1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ui()->PlayerMoney(), start + 15);
    EXPECT_TRUE(p->CheckMark(0)->isVisible());
    claim(p);
    EXPECT_EQ(ui()->PlayerMoney(), start + 40);
    EXPECT_EQ(p->AmountLabel()->getString(), "25");
    EXPECT_TRUE(p->CheckMark(1)->isVisible());
    EXPECT_FALSE(p->DayButton(1)->isVisible());
    EXPECT_FALSE(tipAsked(TIP_NET_ERROR));
}

TEST_F(SignServerTest, ASecondSignInOnOneDayIsRefused) {
    startGame();
    ASSERT_TRUE(pumpUntil([this] { return ui()->DataLoadingOver() && !spinnerUp(); }));
    quitGame();
    SignLayer* p = gameWithCalendarOn(0);
    ASSERT_NE(p, nullptr);
    claim(p);
    const int money = ui()->PlayerMoney();
    const int version = ui()->ServerVision();
    run(4.f);
    ASSERT_EQ(home()->getChildByTag(TAG_SIGN), nullptr);

    // A calendar opened again the same day: the server refuses the claim.
    home()->popupSignLayer(0);
    p = popup();
    ASSERT_NE(p, nullptr);
    claim(p);
    EXPECT_TRUE(tipAsked(TIP_NET_ERROR));
    EXPECT_TRUE(ui()->IsGotoMainScene());
    EXPECT_EQ(ui()->PlayerMoney(), money) << "nothing paid twice";
    EXPECT_EQ(ui()->ServerVision(), version);
    ASSERT_EQ(popup(), p) << "the popup stays open";
    EXPECT_FALSE(p->ClaimMask()->isVisible());
    EXPECT_TRUE(p->DayButton(0)->isVisible());
    frame();
    EXPECT_TRUE(p->ClaimButton()->isEnabled());
}

}  // namespace
}  // namespace home_test
