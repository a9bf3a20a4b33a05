// The sign-in popup with replies handed to its listener: the calendar for each day, the
// claim request, the reward animation and close, refused and empty replies, and the reply
// reaching the popup that is open.

#include "tests/game_sign/sign_env.h"
#include "tests/support/CaseName.h"

namespace home_test {
namespace {

// ---- the calendar ----

struct DayCase {
    const char* name;
    int today;  // the day's index in the calendar
};

class CalendarTest : public SignTest, public ::testing::WithParamInterface<DayCase> {};

// With today at index 3, tiles 0 to 2 carry a check mark, only button 3 is lit, and tiles 4 to 6
// show neither. Today's own tile stays unchecked, because its mark comes with the reply to a
// claim.
TEST_P(CalendarTest, LightsOnlyTodayAndChecksTheDaysBefore) {
    const int today = GetParam().today;
    openedOn(today);
    SignLayer* p = popup();
    EXPECT_EQ(p->getLocalZOrder(), 6);
    const char* coins[] = {"15", "25", "35", "40", "50", "70", "100"};
    // The coins table is indexed by d, so it needs an entry for each of SignLayer::kDays; a longer
    // calendar without longer data would read past its end.
    for (int d = 0; d < SignLayer::kDays; ++d) {
        SCOPED_TRACE("day index " + std::to_string(d));
        ASSERT_NE(p->Tile(d), nullptr);
        ASSERT_NE(p->DayButton(d), nullptr);
        ASSERT_NE(p->CheckMark(d), nullptr);
        EXPECT_EQ(p->DayButton(d)->isVisible(), d == today);
        EXPECT_EQ(p->CheckMark(d)->isVisible(), d < today);
        // labelsOn returns texts in child order, so the day number has to come before the coins:
        // index 3 gives "4" and then "40".
        const std::vector<std::string> expected{std::to_string(d + 1), coins[d]};
        EXPECT_EQ(labelsOn(p->Tile(d)), expected) << "the tile's day and coins";
        EXPECT_EQ(labelsOn(p->DayButton(d)), expected) << "the lit look carries them too";
    }
    ASSERT_NE(p->ClaimButton(), nullptr);
    EXPECT_TRUE(p->ClaimButton()->isEnabled());
    EXPECT_EQ(labelsOn(p->ClaimButton()), std::vector<std::string>{"Claim"});
    EXPECT_FALSE(p->ClaimMask()->isVisible());
    EXPECT_FALSE(p->Coin()->isVisible());
    EXPECT_FALSE(p->Glow()->isVisible());
    EXPECT_FALSE(p->AmountLabel()->isVisible());
}

// The two ends cover the empty sides of the comparison: index 0 leaves no day to check, and index
// 6 checks six tiles with none after today. Index 3 has days on both sides.
INSTANTIATE_TEST_SUITE_P(Days, CalendarTest,
                         ::testing::Values(DayCase{"FirstDay", 0}, DayCase{"FourthDay", 3},
                                           DayCase{"LastDay", 6}),
                         lwtest::caseName);

TEST_F(SignTest, ThePanelSlidesToTheCentreAndClaimSitsBelowIt) {
    openedOn(2);
    SignLayer* p = popup();
    const lw::Size v = lw::Director::getInstance()->getVisibleSize();
    EXPECT_GT(p->Panel()->getPositionY(), v.height) << "it starts above the screen";
    run(1.f);
    EXPECT_NEAR(p->Panel()->getPositionX(), v.width / 2, 0.5f);
    EXPECT_NEAR(p->Panel()->getPositionY(), v.height / 2, 0.5f);
    // The button's place is measured in the panel's own space, as the width check below also
    // shows, so a negative y puts it under the panel's bottom edge.
    EXPECT_LT(p->ClaimButton()->getPositionY(), 0.f);
    EXPECT_NEAR(p->ClaimButton()->getPositionX(), p->Panel()->getContentSize().width / 2, 0.01f);
}

TEST_F(SignTest, TouchesOutsideThePanelDoNotReachTheHomeScreen) {
    openedOn(0);
    // The slide has to finish first, so that the tap meets the popup in its resting place.
    run(1.f);
    tap(home()->SettingButton());
    EXPECT_FALSE(home()->IsSettingOpen()) << "the popup takes the touch";
}

// ---- the claim ----

struct ClaimCase {
    const char* name;
    bool dayButton;  // today's tile rather than Claim
};

class ClaimTest : public SignTest, public ::testing::WithParamInterface<ClaimCase> {};

TEST_P(ClaimTest, SendsOneSignInRequestForTodayUnderTheSpinner) {
    openedOn(3, 200, 11);
    SignLayer* p = popup();
    run(1.f);
    tap(GetParam().dayButton ? p->DayButton(3) : p->ClaimButton());
    // openedOn has already drained the frames sent while opening, so what is left here comes from
    // the press alone.
    const std::vector<SentFrame> sent = takeSent();
    ASSERT_EQ(ids(sent), std::vector<int>{3});
    EXPECT_EQ(sent[0].as<tutorial::CG_REGISTER>().serverversion(), 11);
    EXPECT_TRUE(spinnerUp());
    EXPECT_FALSE(p->ClaimButton()->isEnabled()) << "Claim is off while the request waits";
    // The event counts days from one while the popup counts from zero: slot 3 is reported as day4,
    // followed by that slot's 40 coins.
    EXPECT_EQ(analytics(), std::vector<std::string>{"daily_rewards/day4/40"});

    // A second press while waiting sends nothing.
    p->signBtnCallBack(nullptr, 3);
    frame();
    EXPECT_TRUE(takeSent().empty());
    // Unlike takeSent, analytics() keeps its entries between calls, so a size of one means the
    // second press added no event.
    EXPECT_EQ(analytics().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Buttons, ClaimTest,
                         ::testing::Values(ClaimCase{"Claim", false},
                                           ClaimCase{"TodaysTile", true}),
                         lwtest::caseName);

// The amount is newMoney minus oldMoney, not the coins printed on the tile. MoreThanTheSlot tells
// the two apart: slot 2 offers 35, but going from 200 to 300 must show "100".
struct RewardCase {
    const char* name;
    int today;
    int oldMoney;
    int newMoney;
    int days;  // the reply's registernum
    const char* amount;
};

class RewardTest : public SignTest, public ::testing::WithParamInterface<RewardCase> {};

TEST_P(RewardTest, TheReplySetsTheTotalsShowsTheGainAnimatesAndCloses) {
    const RewardCase c = GetParam();
    openedOn(c.today, c.oldMoney);
    SignLayer* p = popup();
    p->signBtnCallBack(nullptr, c.today);
    ASSERT_EQ(ids(takeSent()), std::vector<int>{3});
    // Counted before the reply and compared as a difference, so a coin sound that is already
    // active does not upset the check.
    const int coinSounds = soundsOf("Audio/addCoinSound.mp3");
    deliver(4, signReply(0, c.newMoney, c.days, 12));

    EXPECT_EQ(ui()->PlayerMoney(), c.newMoney);
    EXPECT_EQ(ui()->ServerVision(), 12);
    EXPECT_FALSE(spinnerUp());
    EXPECT_EQ(p->AmountLabel()->getString(), c.amount) << "the server's difference";
    for (int d = 0; d < SignLayer::kDays; ++d) {
        EXPECT_FALSE(p->DayButton(d)->isVisible()) << d;
        // The marks follow the reply's registernum: a value of 3 checks indexes 0, 1 and 2, which
        // now includes the day just claimed.
        EXPECT_EQ(p->CheckMark(d)->isVisible(), d < c.days) << d;
    }
    EXPECT_TRUE(p->ClaimMask()->isVisible());
    EXPECT_TRUE(p->Coin()->isVisible());
    EXPECT_FALSE(p->ClaimButton()->isEnabled());
    EXPECT_EQ(soundsOf("Audio/addCoinSound.mp3"), coinSounds + 1);

    // The coin pops up (1.3, then 1), then the glow spins and the amount fades in.
    run(0.3f);
    EXPECT_NEAR(p->Coin()->getScale(), 1.3f, 0.05f);
    EXPECT_FALSE(p->Glow()->isVisible());
    run(0.25f);
    EXPECT_NEAR(p->Coin()->getScale(), 1.f, 0.01f);
    EXPECT_TRUE(p->Glow()->isVisible());
    EXPECT_FLOAT_EQ(p->Glow()->getScale(), 2.f);
    EXPECT_TRUE(p->AmountLabel()->isVisible());
    run(0.5f);
    EXPECT_EQ(p->AmountLabel()->getOpacity(), 255);
    EXPECT_GT(p->SparkleCount(), 0);
    EXPECT_NE(p->Glow()->getRotation(), 0.f);

    // Sparkles every 0.1 s; the 26th closes the popup, after the three have faded.
    run(1.5f);
    // About 2.55 s have run since the reply (0.3 + 0.25 + 0.5 + 1.5). Even if sparkles had started
    // at once, the 26th would be due at 2.6 s, so the popup must still be here.
    ASSERT_EQ(popup(), p);
    EXPECT_LE(p->SparkleCount(), SignLayer::kSparkleLimit);
    run(1.3f);
    // Looked up by tag rather than through p, since p may point to a destroyed layer once the
    // popup has closed.
    EXPECT_EQ(home()->getChildByTag(TAG_SIGN), nullptr);
    EXPECT_FALSE(tipAsked(TIP_NET_ERROR));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Replies, RewardTest, ::testing::Values(
    RewardCase{"DayThree",           2, 200, 235, 3, "35"},
    RewardCase{"MoreThanTheSlot",    2, 200, 300, 3, "100"},
    RewardCase{"LastDay",            6, 40,  140, 7, "100"},
    RewardCase{"FirstDay",           0, 0,   15,  1, "15"}),
    lwtest::caseName);
// clang-format on

TEST_F(SignTest, ARefusedClaimShowsTheConnectionDialogAndLeavesThePopupToClaimAgain) {
    openedOn(1, 200, 5);
    SignLayer* p = popup();
    p->signBtnCallBack(nullptr, 1);
    takeSent();
    // The refusal carries a total of 999 and version 77, far from the current 200 and 5, so either
    // value leaking into the game's state would be noticed below.
    deliver(4, signReply(1, 999, 2, 77));

    EXPECT_TRUE(tipAsked(TIP_NET_ERROR));
    EXPECT_TRUE(ui()->IsGotoMainScene());
    EXPECT_FALSE(spinnerUp());
    EXPECT_EQ(ui()->PlayerMoney(), 200) << "a refusal changes no total";
    EXPECT_EQ(ui()->ServerVision(), 5);
    ASSERT_EQ(popup(), p);
    EXPECT_TRUE(p->DayButton(1)->isVisible());
    EXPECT_FALSE(p->CheckMark(1)->isVisible());
    EXPECT_FALSE(p->ClaimMask()->isVisible());
    frame();
    EXPECT_TRUE(p->ClaimButton()->isEnabled()) << "Claim is back once the spinner is gone";

    // Back home after reconnecting: the account data opens no second popup, and the claim
    // goes through.
    ui()->removeTipLayer();
    netWork::getInstance()->markConnected();
    // These are the same values openedOn delivered for slot 1, so the reply asks for the calendar
    // again while one is already open.
    deliver(2, dataReply(0, 4, 10, 200, 1, 1, 5));
    EXPECT_EQ(ui()->IsGotoMainScene(), false);
    // The children are counted because getChildByTag returns a single match and would hide a
    // duplicate popup.
    int signs = 0;
    for (lw::Node* child : home()->getChildren()) signs += child->getTag() == TAG_SIGN;
    EXPECT_EQ(signs, 1);
    ASSERT_EQ(popup(), p);
    takeSent();
    p->signBtnCallBack(nullptr, 1);
    ASSERT_EQ(ids(takeSent()), std::vector<int>{3});
    // The gain is 225 - 200 = 25, which also shows that the refused reply's 999 never became the
    // base for the difference.
    deliver(4, signReply(0, 225, 2, 6));
    EXPECT_EQ(p->AmountLabel()->getString(), "25");
    EXPECT_EQ(ui()->PlayerMoney(), 225);
}

TEST_F(SignTest, AReplyWithoutABodyOnlyTakesTheSpinnerAway) {
    openedOn(2);
    SignLayer* p = popup();
    p->signBtnCallBack(nullptr, 2);
    takeSent();
    ASSERT_TRUE(spinnerUp());
    // Queued as a raw frame with message id 4 and no bytes after it, since signReply would always
    // fill in the fields.
    netWork::getInstance()->queueReceived(makeFrame(4, ""));
    frame();
    EXPECT_FALSE(spinnerUp());
    EXPECT_EQ(ui()->PlayerMoney(), 200);
    EXPECT_TRUE(p->DayButton(2)->isVisible());
    EXPECT_FALSE(p->ClaimMask()->isVisible());
    EXPECT_FALSE(tipAsked(TIP_NET_ERROR));
    // Claim is checked one frame after the spinner has gone, as in the refused case.
    frame();
    EXPECT_TRUE(p->ClaimButton()->isEnabled());
}

TEST_F(SignTest, AClaimThatCannotGoOutLeavesClaimUsable) {
    openedOn(0);
    SignLayer* p = popup();
    netWork::getInstance()->disconnect();
    p->signBtnCallBack(nullptr, 0);
    // No frame runs between the press and these checks, so they see the state the handler itself
    // leaves: nothing sent, no wait begun and the button still on.
    EXPECT_TRUE(takeSent().empty());
    EXPECT_FALSE(p->WaitingForReply());
    EXPECT_TRUE(p->ClaimButton()->isEnabled());
}

// ---- the reply's route ----

TEST_F(SignTest, TheReplyReachesAPopupOpenedAfterAnEarlierOneClosed) {
    openedOn(0, 100);
    SignLayer* first = popup();
    first->signBtnCallBack(nullptr, 0);
    takeSent();
    deliver(4, signReply(0, 115, 1, 4));
    // Four seconds outlast the whole reward animation, which RewardTest sees finished within about
    // 3.85 s. From here on first must not be used.
    run(4.f);
    ASSERT_EQ(home()->getChildByTag(TAG_SIGN), nullptr) << "the first popup closed";

    // The next day's account data opens a new popup.
    deliver(2, dataReply(0, 4, 10, 115, 1, 1, 4));
    SignLayer* second = popup();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Today(), 1);
    takeSent();
    second->signBtnCallBack(nullptr, 1);
    ASSERT_EQ(ids(takeSent()), std::vector<int>{3});
    deliver(4, signReply(0, 140, 2, 5));
    // The gain is 140 - 115 = 25, counted from the total the first claim left, and it has to
    // appear on the second popup.
    EXPECT_EQ(second->AmountLabel()->getString(), "25");
    EXPECT_TRUE(second->Coin()->isVisible());
    EXPECT_TRUE(second->CheckMark(1)->isVisible());
    EXPECT_EQ(ui()->PlayerMoney(), 140);
    run(4.f);
    EXPECT_EQ(home()->getChildByTag(TAG_SIGN), nullptr);
}

TEST_F(SignTest, WithNoPopupOpenTheReplyStillSetsTheTotals) {
    openedOn(0, 100, 3);
    popup()->removeFromParentAndCleanup(true);
    // No claim was pressed in this test, so the spinner is raised by hand to give the reply
    // something to take away.
    ui()->ShowLoadingEffect();
    deliver(4, signReply(0, 115, 1, 8));
    EXPECT_EQ(ui()->PlayerMoney(), 115);
    EXPECT_EQ(ui()->ServerVision(), 8);
    EXPECT_FALSE(spinnerUp());
    EXPECT_EQ(home()->getChildByTag(TAG_SIGN), nullptr);
}

}  // namespace
}  // namespace home_test
