// The login road with the replies handed to the listeners as the connection would: login,
// role, the per-frame account-data step with its window, and the account-data reply.

#include "tests/game_home/home_env.h"
#include "tests/support/CaseName.h"

namespace home_test {
namespace {

// Checks which request a reply provokes and what it writes to the store, the home scene and the
// object behind ui(). By message id the road runs 257, 258, then 261 for role 0 or 259 for another
// role, their answers 262 or 260, then 1 and finally 2. deliver() also runs a frame, so an
// accepted role reply already lets the account-data request out. takeSent() empties the list of
// sent frames, so a test drains the earlier steps before it checks its own. loggedOut() and
// loadedWith() bring a test to a chosen point, and the parameterised fixtures put tables of cases
// on top of them.
class LoginTest : public HomeTest {
protected:
    /// Home scene open, link up, login sent: the state right after the connected event.
    void loggedOut() {
        startAtHome();
        advanceMs(1000);  // the game clock is past 0, as it always is once the app runs
        frame();
        ui()->ConnectSucceed();
        // Taking the 257 here leaves the list empty for the caller. A failed ASSERT in a helper
        // returns from the helper only and the calling test runs on, so the first failure reported
        // is the one to read.
        ASSERT_EQ(ids(takeSent()), std::vector<int>{257});
    }

    /// Login, role and account data all answered: the road's end.
    void loadedWith(int level, int score, int money) {
        loggedOut();
        // A role number other than 0 makes the client select an existing role with 259; with 0 it
        // would create one with 261 and the check below would fail.
        deliver(258, loginReply(1, "acct-1", 4));
        deliver(260, roleReply(0, 4));
        // Two ids at once because nothing was taken between the replies: 259 answers the login
        // reply, and 1 goes out in the frame that handles the role reply.
        ASSERT_EQ(ids(takeSent()), (std::vector<int>{259, 1}));
        deliver(2, dataReply(0, level, score, money));
        ASSERT_TRUE(ui()->DataLoadingOver());
    }

    /// Leaves home, lets `seconds` of game clock pass and returns home.
    void returnHomeAfter(double seconds) {
        ui()->OpenScence(SCENE_PICK, -1, false);
        // The clock moves while another scene is open, so the whole gap counts as time away from
        // home. The cast gives whole milliseconds: 50.5 seconds become 50500.
        advanceMs(static_cast<long long>(seconds * 1000));
        frame();
        ui()->OpenScence(SCENE_MAIN, -1, false);
        frame();
    }
};

TEST_F(LoginTest, FirstLoginSendsAccountZeroAndResetsTheRoadsStamps) {
    startAtHome();
    // Values other than zero are planted first, so the zeros expected after SendLogin() prove a
    // reset and not just an untouched default.
    ui()->LastRegister(12.f);
    ui()->ServerVision(7);
    store()->setIntegerForKey("PlayerId", 55);
    home()->SendLogin();
    const std::vector<SentFrame> sent = takeSent();
    ASSERT_EQ(ids(sent), std::vector<int>{257});
    EXPECT_EQ(sent[0].as<tutorial::CG_LOGIN>().account(), "0");
    EXPECT_EQ(store()->getIntegerForKey("PlayerId"), 0);
    EXPECT_FLOAT_EQ(ui()->LastRegister(), 0.f);
    EXPECT_EQ(ui()->ServerVision(), 0);
    EXPECT_TRUE(spinnerUp());

    // With a stored UserId the login carries that text in place of the "0" sent for an unknown
    // account.
    store()->setStringForKey("UserId", "0123abcd");
    home()->SendLogin();
    const std::vector<SentFrame> again = takeSent();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].as<tutorial::CG_LOGIN>().account(), "0123abcd");
    EXPECT_EQ(store()->getIntegerForKey("PlayerId"), 0) << "left as it was";
}

TEST_F(LoginTest, AcceptedLoginStoresWhatTheReplyCarriesThenAsksForTheRole) {
    loggedOut();
    // Together with the 1000 ms from loggedOut() the clock stands at 3500 ms, which is the 3.5
    // expected for LastSysTime() below.
    advanceMs(2500);
    frame();
    tutorial::GC_LOGIN_RET r = loginReply(1, "f00dfeedf00dfeedf00dfeedf00dfeed", 0);
    r.set_validateresult(40);
    // A negative start has to come through as it is; clamping it to 0 or reading it as unsigned
    // would break the StartTime() check.
    r.set_activestart(-5);
    r.set_activeend(1767830400);
    deliver(258, r);

    EXPECT_EQ(store()->getStringForKey("UserId"), "f00dfeedf00dfeedf00dfeedf00dfeed");
    // The role number is stored as decimal text, so the reply's 0 is read back here as the string
    // "0".
    EXPECT_EQ(store()->getStringForKey("PlayerId"), "0");
    EXPECT_EQ(ui()->TipCost(), 40);
    EXPECT_EQ(ui()->Rateaddr(), "https://rate.test");
    EXPECT_EQ(ui()->PrivateAddr(), "https://privacy.test");
    EXPECT_EQ(ui()->FacebookInterId(), "fb-inter");
    EXPECT_EQ(ui()->AdmodBannerId(), "banner-id");
    EXPECT_EQ(ui()->AdmodInterId(), "inter-id");
    EXPECT_EQ(ui()->StartTime(), -5);
    EXPECT_EQ(ui()->EndTime(), 1767830400);
    EXPECT_NEAR(ui()->LastSysTime(), 3.5f, 0.01f) << "the game clock when the reply came";
    EXPECT_EQ(callsOf("AdmobBanner").size(), 1u);
    EXPECT_EQ(callsOf("FaceBookId").size(), 1u);
    EXPECT_EQ(callsOf("AdmobBannerInterstitial").size(), 1u);
    ASSERT_EQ(callsOf("SetAbThreadRun").size(), 1u);
    EXPECT_EQ(std::get<int>(callsOf("SetAbThreadRun")[0].args[0]), 1);
    EXPECT_TRUE(ui()->GetResAdThreadIsRunning());

    const std::vector<SentFrame> sent = takeSent();
    // Role 0 in the reply means the account has no role yet, hence a create request and no 259.
    ASSERT_EQ(ids(sent), std::vector<int>{261});
    EXPECT_EQ(sent[0].as<tutorial::CG_CREATEROLE>().type(), 0);
    EXPECT_TRUE(spinnerUp()) << "the login reply leaves the spinner up";

    // A second login in the same run (a reconnect) selects the role the reply names, and
    // neither hands the ad ids over nor starts the ad thread again.
    home()->SendLogin();
    takeSent();
    deliver(258, loginReply(1, "f00dfeedf00dfeedf00dfeedf00dfeed", 123456));
    const std::vector<SentFrame> select = takeSent();
    ASSERT_EQ(ids(select), std::vector<int>{259});
    EXPECT_EQ(select[0].as<tutorial::CG_SELECTROLE>().roleguid(), 123456u);
    // callsOf() keeps the calls of the whole test, unlike takeSent(), so a count that is still 1
    // means the second login added none.
    EXPECT_EQ(callsOf("AdmobBanner").size(), 1u);
    EXPECT_EQ(callsOf("SetAbThreadRun").size(), 1u);
}

TEST_F(LoginTest, TheAdThreadStaysOffWhenAdsWereBoughtAway) {
    loggedOut();
    // The flag has to be in the store before the login reply arrives, because handling that reply
    // is what decides whether the ad thread starts.
    store()->setBoolForKey("noabsshow", true);
    deliver(258, loginReply(1, "acct", 0));
    EXPECT_TRUE(callsOf("SetAbThreadRun").empty());
    EXPECT_FALSE(ui()->GetResAdThreadIsRunning());
}

TEST_F(LoginTest, RefusedOrEmptyLoginRepliesChangeNothing) {
    loggedOut();
    store()->setStringForKey("UserId", "kept");
    // Only result 1 is used as an accepted login in these tests. The values around it, 0 included,
    // must be refused, so a check for "not zero" would not do.
    for (int result : {0, 2, 3, 4, 8}) {
        SCOPED_TRACE(result);
        deliver(258, loginReply(result, "other", 9));
        EXPECT_TRUE(takeSent().empty()) << "no role request";
        EXPECT_EQ(store()->getStringForKey("UserId"), "kept");
        // 25 and the empty address below are the values held before any accepted login. A refused
        // reply that was still copied would show up here.
        EXPECT_EQ(ui()->TipCost(), 25);
        EXPECT_EQ(ui()->Rateaddr(), "");
    }
    // The frame goes in through the receive queue with no body at all, so the listener has no
    // result field to look at and must still send nothing.
    netWork::getInstance()->queueReceived(makeFrame(258, ""));
    frame();
    EXPECT_TRUE(takeSent().empty());
    EXPECT_TRUE(spinnerUp()) << "left to its time-out";
}

// One server version text set against one app version and one stored state. The columns from
// update onwards are the expected outcome.
struct VersionCase {
    const char* name;
    // Four numbers split by '|': app version, event version, ad gap and the low part of the ad
    // order. Missing parts count as 0.
    const char* appversion;
    int versionCode;
    int aborder;
    int storedAppVersion;
    // True when the server's app version is above versionCode: 120 against 119 gives true, 7
    // against 7 gives false.
    bool update;
    int eventVersion;
    int gaps;
    int order;
    // True when the event version is above versionCode, as with 130 against 119. An equal or lower
    // one, such as 118, keeps the stored event progress.
    bool eventReset;
    // Depends on the stored app version and not on versionCode: 120 against a stored 120 keeps the
    // rate data even though the running app is 119.
    bool rateReset;
};

// WithParamInterface adds just GetParam(). TestWithParam would bring in a second testing::Test
// base beside the one the fixture already has.
class LoginVersionTest : public LoginTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(LoginVersionTest, ReadsTheFourVersionPartsAndResetsWhatIsOutdated) {
    const VersionCase c = GetParam();
    // Set before loggedOut() so that the scene opens and the login runs with this case's version
    // already in place.
    versionCode_ = c.versionCode;
    loggedOut();
    store()->setIntegerForKey("appverison", c.storedAppVersion);
    // The planted values differ from both the defaults and the reply's ratenum of 5, so a reset
    // and an untouched entry can be told apart for each key.
    store()->setIntegerForKey("ratenum", 99);
    store()->setBoolForKey("rateushinted", true);
    store()->setIntegerForKey("activelevel", 6);
    store()->setIntegerForKey("curactivehistory", 6);
    store()->setStringForKey("activerightword", "ab/cd");
    store()->setBoolForKey("activealreadyfinish", true);

    tutorial::GC_LOGIN_RET r = loginReply(1, "acct", 0);
    r.set_appversion(c.appversion);
    r.set_aborder(c.aborder);
    r.set_ratenum(5);
    deliver(258, r);

    EXPECT_EQ(ui()->VersionCode(), c.versionCode);
    EXPECT_EQ(ui()->ShowUpdateAPP(), c.update);
    EXPECT_EQ(ui()->ActiveVersion(), c.eventVersion);
    EXPECT_EQ(ui()->AbGaps(), c.gaps);
    ASSERT_EQ(callsOf("SetAbOrder").size(), 1u);
    EXPECT_EQ(std::get<int>(callsOf("SetAbOrder")[0].args[0]), c.order);

    EXPECT_EQ(store()->getIntegerForKey("activelevel"), c.eventReset ? 0 : 6);
    EXPECT_EQ(store()->getIntegerForKey("curactivehistory"), c.eventReset ? 0 : 6);
    EXPECT_EQ(store()->getStringForKey("activerightword"), c.eventReset ? "" : "ab/cd");
    EXPECT_EQ(store()->getBoolForKey("activealreadyfinish"), !c.eventReset);

    EXPECT_EQ(store()->getIntegerForKey("ratenum"), c.rateReset ? 5 : 99);
    EXPECT_EQ(store()->getBoolForKey("rateushinted"), !c.rateReset);
    EXPECT_EQ(store()->getBoolForKey("versionupdate"), c.rateReset);
    // LeadingNumber() stops at the first character that is no digit, so the whole text can be
    // passed: "120|118|60|2" gives 120, the first part.
    EXPECT_EQ(store()->getIntegerForKey("appverison"),
              c.rateReset ? MainScene::LeadingNumber(c.appversion) : c.storedAppVersion);
}

// The expected order is aborder * 1000 plus the fourth part: 3 * 1000 + 2 = 3002. In the last row
// 2147484 * 1000 + 5 = 2147484005 exceeds 2147483647, so plain int arithmetic would overflow
// before it could be clamped.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginVersionTest,
    ::testing::Values(
        // newer app, event open to this version, ad order 3 with extra 2
        VersionCase{"NewerAppWithEventAndAdOrder", "120|118|60|2", 119, 3, 0, true, 118, 60, 3002,
                    false, true},
        // only the app version: the other parts read 0
        VersionCase{"OnlyTheAppVersion", "120", 119, 0, 0, true, 0, 0, 0, false, true},
        // an empty text gives four zero parts
        VersionCase{"EmptyText", "", 1, 0, 0, false, 0, 0, 0, false, false},
        // this app is older than the event; a part without leading digits reads 0
        VersionCase{"AppOlderThanTheEvent", "100|130|30|x7", 119, 1, 0, false, 130, 30, 1000, true,
                    true},
        // the stored app version is the server's: the rate bookkeeping is untouched
        VersionCase{"StoredVersionIsTheServers", "120|1|60|0", 119, 0, 120, true, 1, 60, 0, false,
                    false},
        // trailing text after the digits is ignored, extra parts too
        VersionCase{"TrailingTextAndExtraParts", "7beta|2|45s|9|1|1", 7, 2, 3, false, 2, 45, 2009,
                    false, true},
        // an ad order beyond the int range is clamped
        VersionCase{"AdOrderBeyondTheIntRange", "1|1|1|5", 1, 2147484, 1, false, 1, 1, 2147483647,
                    false, false}),
    lwtest::caseName);

// A sign is no digit, so "-4" stops at once and gives 0, never a negative number. Too many digits
// saturate at the int maximum where a plain sum would overflow.
TEST_F(LoginTest, LeadingNumberReadsDigitsOnly) {
    EXPECT_EQ(MainScene::LeadingNumber("120"), 120);
    EXPECT_EQ(MainScene::LeadingNumber("12ab3"), 12);
    EXPECT_EQ(MainScene::LeadingNumber(""), 0);
    EXPECT_EQ(MainScene::LeadingNumber("-4"), 0);
    EXPECT_EQ(MainScene::LeadingNumber("99999999999"), 2147483647);
}

// One role reply, arriving either as the answer to a select (260) or to a create (262), and the
// state it must leave.
struct RoleCase {
    const char* name;
    short id;
    int result;
    uint64_t guid;
    const char* text;
    int scene;
    bool ready;
    // The store holds an int, so the 64-bit guid is cut to its low 32 bits and read as signed.
    int playerId;
    bool notice;
};

class RoleReplyTest : public LoginTest, public ::testing::WithParamInterface<RoleCase> {};

TEST_P(RoleReplyTest, StoresTheLowBitsOfThePlayerAndTheEventNotice) {
    const RoleCase c = GetParam();
    loggedOut();
    // Role 77 puts a known PlayerId in the store before the reply under test. A refused reply must
    // leave exactly this 77 behind.
    deliver(258, loginReply(1, "acct", 77));
    ASSERT_EQ(ids(takeSent()), std::vector<int>{259});
    ASSERT_EQ(store()->getIntegerForKey("PlayerId"), 77) << "decimal text reads back as a number";

    if (c.id == 260) {
        deliver(260, roleReply(c.result, c.guid, c.text, c.scene));
    } else {
        tutorial::GC_CREATEROLE_RET r;
        r.set_result(c.result);
        r.set_playerguid(c.guid);
        r.set_activetext(c.text);
        r.set_gotoscene(c.scene);
        deliver(262, r);
    }
    EXPECT_EQ(home()->LoadOver(), c.ready ? 1 : 0);
    EXPECT_EQ(store()->getIntegerForKey("PlayerId"), c.playerId);
    EXPECT_EQ(home()->EventNoticePending(), c.notice);
    if (c.notice) {
        EXPECT_EQ(home()->StrActiveText(), c.text);
        EXPECT_EQ(home()->EventTarget(), c.scene);
    } else {
        // Without a notice the target stays at 1, although the replies in those rows name scene 3.
        EXPECT_EQ(home()->EventTarget(), 1);
    }
    // The role reply's frame also ran the armed step: the account data goes out once ready.
    EXPECT_EQ(ids(takeSent()), c.ready ? std::vector<int>{1} : std::vector<int>{});
    EXPECT_TRUE(spinnerUp());
}

// 0x100000007 keeps its low 32 bits and becomes 7; 0xffffffff becomes -1, which still counts as a
// loaded role. A notice needs both an accepted reply and a text: "ignored" comes with result 1 and
// is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoleReplyTest,
    ::testing::Values(RoleCase{"SelectedWithoutANotice", 260, 0, 77, "", 3, true, 77, false},
                      RoleCase{"CreatedWithTheLowBitsAndANotice", 262, 0, 0x100000007ull,
                               "Winter event|2%Go%Later", 3, true, 7, true},
                      RoleCase{"AllOnesLowBitsReadAsMinusOne", 260, 0, 0xffffffffull, "x", 2, true,
                               -1, true},
                      RoleCase{"SelectRefused", 260, 1, 12, "ignored", 3, false, 77, false},
                      RoleCase{"CreateRefused", 262, 2, 12, "", 3, false, 77, false}),
    lwtest::caseName);

TEST_F(LoginTest, TheArmedStepWaitsForTheRoleAndActsOnce) {
    loggedOut();
    // Both flags are set by hand, so the missing role is the one thing left that can hold the
    // request back during the two frames.
    home()->InitIsOver(true);
    home()->IsSendRegister(true);
    frame();
    frame();
    EXPECT_TRUE(takeSent().empty()) << "no role yet";
    EXPECT_TRUE(home()->InitIsOver());

    ui()->ServerVision(0);
    deliver(258, loginReply(1, "acct", 0));
    takeSent();
    deliver(262, roleReply(0, 5));
    const std::vector<SentFrame> sent = takeSent();
    ASSERT_EQ(ids(sent), std::vector<int>{1});
    EXPECT_EQ(sent[0].as<tutorial::CG_GET_REGISTER>().serverversion(), 0);
    // Sending the request clears both flags. That is what stops the next frame and the direct
    // update() call below from sending it again.
    EXPECT_FALSE(home()->InitIsOver());
    EXPECT_FALSE(home()->IsSendRegister());
    frame();
    home()->update(0.f);
    EXPECT_TRUE(takeSent().empty()) << "once per arming";
}

struct WindowCase {
    const char* name;
    double seconds;
    // True when returning home sends request 1; otherwise the visit goes on to the notice step.
    bool asks;
};

class RegisterWindowTest : public LoginTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(RegisterWindowTest, ReturningHomeAsksAgainOnlyWithinFiftySeconds) {
    const WindowCase c = GetParam();
    loadedWith(3, 30, 300);
    // The account-data request of loadedWith() set this stamp, and the window is measured from it.
    const float stamp = ui()->LastRegister();
    home()->StrActiveText("Event|1%Go%Later");
    deliver(260, roleReply(0, 4, "Event|1%Go%Later", 3));  // leaves an event notice waiting
    takeSent();

    returnHomeAfter(c.seconds);
    const std::vector<SentFrame> sent = takeSent();
    if (c.asks) {
        ASSERT_EQ(ids(sent), std::vector<int>{1});
        // The request hands back the version that the last account data stored in ServerVision().
        EXPECT_EQ(sent[0].as<tutorial::CG_GET_REGISTER>().serverversion(), 3);
        // Asking again renews the stamp, so a later return home is measured from this request and
        // not from the first one.
        EXPECT_NEAR(ui()->LastRegister(), stamp + c.seconds, 0.01);
        // The notice step does not run in the same visit as a new request, so the notice is kept
        // for later.
        EXPECT_TRUE(home()->EventNoticePending());
    } else {
        EXPECT_TRUE(sent.empty());
        EXPECT_FLOAT_EQ(ui()->LastRegister(), stamp);
        EXPECT_FALSE(home()->EventNoticePending()) << "the notice step ran instead";
        // The notice may still be queued or may already be on screen, depending on how far the
        // last frame got, so either state passes.
        EXPECT_TRUE(ui()->isCurExist(TIP_EVENT) || ui()->ShownTipType() == TIP_EVENT);
    }
}

// The limit itself belongs to the window: 50 seconds still ask, 50.5 no longer do.
INSTANTIATE_TEST_SUITE_P(Cases, RegisterWindowTest,
                         ::testing::Values(WindowCase{"ThirtySeconds", 30, true},
                                           WindowCase{"FiftySeconds", 50, true},
                                           WindowCase{"JustPastFiftySeconds", 50.5, false},
                                           WindowCase{"SixtySeconds", 60, false}),
                         lwtest::caseName);

TEST_F(LoginTest, AccountDataSetsTheTotalsAndRemovesTheSpinner) {
    loggedOut();
    deliver(258, loginReply(1, "acct", 4));
    ASSERT_TRUE(store()->getBoolForKey("versionupdate")) << "a newer server app version";
    deliver(260, roleReply(0, 4));
    takeSent();
    ASSERT_TRUE(spinnerUp());
    // The arguments are result, level, score, money, sign-in popup, day and server version.
    deliver(2, dataReply(0, 12, 340, 95, 0, 3, 21));

    EXPECT_EQ(ui()->PlayerLevel(), 12);
    EXPECT_EQ(ui()->PlayerScore(), 340);
    EXPECT_EQ(ui()->PlayerMoney(), 95);
    EXPECT_EQ(ui()->ServerVision(), 21);
    EXPECT_EQ(home()->DayIndex(), 3);
    EXPECT_TRUE(ui()->DataLoadingOver());
    EXPECT_FALSE(spinnerUp());
    EXPECT_FALSE(store()->getBoolForKey("versionupdate"));
    // The login reply raised versionupdate, and the first account data uses it up: it stores level
    // 12 as beginlevel and lowers the flag. With the flag down, the later level 13 leaves
    // beginlevel alone.
    EXPECT_EQ(store()->getIntegerForKey("beginlevel"), 12);
    EXPECT_EQ(store()->getIntegerForKey("FirstLogin"), 1);
    // There is no open purchase and no unreported victory, so the account data triggers no further
    // request.
    EXPECT_TRUE(takeSent().empty());

    // A second account data with other totals takes them; the level of the first install is
    // kept.
    deliver(2, dataReply(0, 13, 350, 90));
    EXPECT_EQ(ui()->PlayerLevel(), 13);
    EXPECT_EQ(ui()->PlayerMoney(), 90);
    EXPECT_EQ(store()->getIntegerForKey("beginlevel"), 12) << "used once";
}

struct EmptyBodyCase {
    const char* name;
    short id;
    bool onPlay;  // the reply arrives on the play scene after a cleared level
};

class EmptyBodyTest : public LoginTest, public ::testing::WithParamInterface<EmptyBodyCase> {};

// A 6-byte frame (length 2, no body) reaches its listener with body length 0 through the real
// dispatch. It must not read as an all-zero success.
TEST_P(EmptyBodyTest, AFrameWithoutABodyChangesNoStateAndOnlyRemovesTheSpinner) {
    const EmptyBodyCase c = GetParam();
    startAtHome();
    // Non-zero totals make a mistaken success visible: an empty body parsed as a message would
    // read as result 0 with level, score and money all 0.
    ui()->DataLoadingOver(true);
    ui()->PlayerLevel(6);
    ui()->PlayerMoney(80);
    ui()->PlayerScore(300);
    store()->setIntegerForKey("PlayerId", 41);
    home()->LoadOver(0);
    if (c.onPlay) {
        ui()->OpenScence(SCENE_GAME, 6, false);
        frame();
        ASSERT_EQ(ui()->CurentScene(), SCENE_GAME);
    }
    // A victory marked as unreported makes the play-scene rows strict: treating the empty reply as
    // good could resend the victory or open the stage-clear popup.
    ui()->IsVictory(ATTR_VICTORY);
    ui()->ShowLoadingEffect();
    frame();
    ASSERT_TRUE(spinnerUp());
    takeSent();

    netWork::getInstance()->queueReceived(makeFrame(c.id, ""));
    frame();

    EXPECT_EQ(ui()->PlayerLevel(), 6);
    EXPECT_EQ(ui()->PlayerMoney(), 80);
    EXPECT_EQ(ui()->PlayerScore(), 300);
    EXPECT_TRUE(ui()->DataLoadingOver());
    EXPECT_EQ(store()->getIntegerForKey("PlayerId"), 41);
    EXPECT_EQ(home()->LoadOver(), 0);
    EXPECT_EQ(ui()->IsVictory(), ATTR_VICTORY);
    EXPECT_TRUE(takeSent().empty()) << "no role request, no coin change";
    EXPECT_TRUE(popupsOf("stage_clear").empty());
    EXPECT_EQ(ui()->GetCurentScence()->getChildByTag(TAG_STAGE_CLEAR), nullptr);
    // The login and role replies leave the spinner to its time-out; the account data and the
    // coin change remove it.
    const bool removes = c.id == 2 || c.id == 7;
    EXPECT_EQ(spinnerUp(), !removes);
}

// Ids 2 and 7 run on both scenes because the same reply is handled in the light of the current
// scene. The login and role replies are tried at home only.
INSTANTIATE_TEST_SUITE_P(Cases, EmptyBodyTest,
                         ::testing::Values(EmptyBodyCase{"Login", 258, false},
                                           EmptyBodyCase{"SelectRole", 260, false},
                                           EmptyBodyCase{"CreateRole", 262, false},
                                           EmptyBodyCase{"AccountData", 2, false},
                                           EmptyBodyCase{"AccountDataOnPlay", 2, true},
                                           EmptyBodyCase{"CoinChangeOnPlay", 7, true},
                                           EmptyBodyCase{"CoinChangeAtHome", 7, false}),
                         lwtest::caseName);

TEST_F(LoginTest, AnEmptyAccountDataStillRunsAPendingReturnHome) {
    startAtHome();
    ui()->OpenScence(SCENE_GAME, -1, false);
    frame();
    // This flag stands for a return home that waits for the next account data. Even a reply
    // without a body has to carry it out and clear it, or the player would stay on the play scene.
    ui()->IsGotoMainScene(true);
    netWork::getInstance()->queueReceived(makeFrame(2, ""));
    frame();
    EXPECT_EQ(ui()->CurentScene(), SCENE_MAIN);
    EXPECT_FALSE(ui()->IsGotoMainScene());
}

// The popup needs three things at once: FirstLogin already 1, the server's popup value 1 and a day
// from 0 to 6.
struct SignCase {
    const char* name;
    int firstLogin;
    int popup;
    int day;
    bool opens;
};

class SignRuleTest : public LoginTest, public ::testing::WithParamInterface<SignCase> {};

TEST_P(SignRuleTest, OpensTheSignInPopupOnlyAfterTheFirstLoginForACalendarDay) {
    const SignCase c = GetParam();
    loggedOut();
    // Planted before the account data, because handling that reply sets FirstLogin to 1. The
    // decision must use the value from before, or the very first login would open the popup too.
    store()->setIntegerForKey("FirstLogin", c.firstLogin);
    deliver(258, loginReply(1, "acct", 4));
    deliver(260, roleReply(0, 4));
    takeSent();
    deliver(2, dataReply(0, 2, 0, 10, c.popup, c.day));

    // The mark is set in every row, also where the popup stays closed, so the next account data no
    // longer counts as the first.
    EXPECT_EQ(store()->getIntegerForKey("FirstLogin"), 1);
    const std::vector<PopupCall> signs = popupsOf("sign");
    ASSERT_EQ(signs.size(), c.opens ? 1u : 0u);
    EXPECT_EQ(home()->getChildByTag(TAG_SIGN) != nullptr, c.opens);
    if (c.opens) {
        EXPECT_EQ(signs[0].ints[0], c.day);
        EXPECT_EQ(home()->getChildByTag(TAG_SIGN)->getLocalZOrder(), 6);
        // A second account data while it is open adds none.
        deliver(2, dataReply(0, 2, 0, 10, 1, c.day));
        EXPECT_EQ(popupsOf("sign").size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SignRuleTest,
                         ::testing::Values(SignCase{"FirstAccountDataEver", 0, 1, 3, false},
                                           SignCase{"FirstDay", 1, 1, 0, true},
                                           SignCase{"LastDay", 1, 1, 6, true},
                                           SignCase{"PastTheCalendar", 1, 1, 7, false},
                                           SignCase{"ServerAsksForNoPopup", 1, 0, 2, false},
                                           SignCase{"NegativeDayIsNoSlot", 1, 1, -1, false}),
                         lwtest::caseName);

// A purchase as remembered on the device: the coins bought and the balance before it, set against
// the balance the server now reports.
struct CreditCase {
    const char* name;
    int bought;
    int before;
    int money;
    bool resends;
};

class RecreditTest : public LoginTest, public ::testing::WithParamInterface<CreditCase> {};

TEST_P(RecreditTest, ResendsAPurchaseTheAccountDoesNotShow) {
    const CreditCase c = GetParam();
    loggedOut();
    store()->setIntegerForKey("buymoney", c.bought);
    store()->setIntegerForKey("buycurrentmoney", c.before);
    // A marker other than ATTR_SHOP shows whether the resend changed it. Rows without a resend
    // must still find ATTR_HINT.
    ui()->IsVictory(ATTR_HINT);
    deliver(258, loginReply(1, "acct", 4));
    deliver(260, roleReply(0, 4));
    takeSent();
    deliver(2, dataReply(0, 2, 0, c.money));
    const std::vector<SentFrame> sent = takeSent();
    if (!c.resends) {
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(ui()->IsVictory(), ATTR_HINT);
        return;
    }
    ASSERT_EQ(ids(sent), std::vector<int>{6});
    const auto request = sent[0].as<tutorial::CG_CHANGE_ATTR>();
    EXPECT_EQ(request.money(), c.bought);
    // Only the coins are claimed again. Score and level stay 0, so the resend cannot raise the
    // player's progress.
    EXPECT_EQ(request.score(), 0);
    EXPECT_EQ(request.level(), 0);
    EXPECT_EQ(ui()->IsVictory(), ATTR_SHOP);

    // The server credits it; the reply arrives on the home scene. At the next login the coins
    // may have been spent, and the purchase must not be credited a second time.
    deliver(7, attrReply(0, c.money + c.bought, 0, 2));
    EXPECT_EQ(ui()->PlayerMoney(), c.money + c.bought);
    // Clearing buymoney on the credit is what ends the matter. The login below reports the old
    // balance again, 100 in the first row, which is under 100 + 240 and would otherwise look like
    // a missing purchase.
    EXPECT_EQ(store()->getIntegerForKey("buymoney"), 0);
    home()->SendLogin();
    takeSent();
    deliver(258, loginReply(1, "acct", 4));
    deliver(260, roleReply(0, 4));
    takeSent();
    deliver(2, dataReply(0, 2, 0, c.money));
    EXPECT_TRUE(takeSent().empty());
}

// A resend is due while the balance is below before + bought: 339 is under 100 + 240 = 340, and
// 340 is not. In the last row 0 is under 100 + 0, so the missing purchase itself has to prevent
// the resend.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecreditTest,
    ::testing::Values(CreditCase{"CoinsAsBeforeThePurchase", 240, 100, 100, true},
                      CreditCase{"PurchaseAlreadyCredited", 240, 100, 340, false},
                      CreditCase{"OneCoinShortOfThePurchase", 240, 100, 339, true},
                      CreditCase{"NoPurchase", 0, 100, 0, false}),
    lwtest::caseName);

TEST_F(LoginTest, AccountDataOnThePlaySceneSendsALostVictoryAgain) {
    loadedWith(1, 0, 50);
    ui()->OpenScence(SCENE_GAME, -1, false);
    ASSERT_EQ(ui()->CurentScene(), SCENE_GAME);
    frame();
    takeSent();
    // An empty word list is what checkVictory() takes as a finished level; it then sends the
    // change request, id 6.
    play()->boardWords.clear();  // the last board word was found
    play()->checkVictory();
    const std::vector<SentFrame> first = takeSent();
    ASSERT_EQ(ids(first), std::vector<int>{6});
    // The request is lost: no reply. The next account data on this scene reports it again.
    deliver(2, dataReply(0, 1, 0, 50));
    const std::vector<SentFrame> again = takeSent();
    ASSERT_EQ(ids(again), std::vector<int>{6});
    const auto a = first[0].as<tutorial::CG_CHANGE_ATTR>();
    const auto b = again[0].as<tutorial::CG_CHANGE_ATTR>();
    // The repeat must claim the same reward as the lost request. Different numbers would pay the
    // player more or less for the same level.
    EXPECT_EQ(b.money(), a.money());
    EXPECT_EQ(b.score(), a.score());
    EXPECT_EQ(b.level(), 1);
    // The marker stays until a change reply arrives, so another loss could be repeated in the same
    // way.
    EXPECT_EQ(ui()->IsVictory(), ATTR_VICTORY);
}

TEST_F(LoginTest, FailedAccountDataOnThePlaySceneReturnsHomeAfterTheNextLoad) {
    loadedWith(1, 0, 50);
    ui()->OpenScence(SCENE_GAME, -1, false);
    ASSERT_EQ(ui()->CurentScene(), SCENE_GAME);
    // A good account data on the play scene lets the level's victory be checked again.
    play()->IsVictory(true);
    deliver(2, dataReply(0, 1, 0, 50));
    EXPECT_FALSE(play()->IsVictory());
    EXPECT_EQ(ui()->CurentScene(), SCENE_GAME);

    ui()->ShowLoadingEffect();
    // Result 1 is a failure, and the nines must not be taken over: the money stays at the 50
    // loaded before. The return home is only noted here and waits for a load that works.
    deliver(2, dataReply(1, 9, 9, 9));
    EXPECT_TRUE(ui()->IsGotoMainScene());
    EXPECT_EQ(ui()->PlayerMoney(), 50);
    frame();
    EXPECT_EQ(ui()->ShownTipType(), TIP_NET_ERROR);
    EXPECT_FALSE(spinnerUp()) << "the dialog removed it";

    // Retry: the road runs again and the data loads; the home scene opens without re-arming.
    ui()->RemoveTip();
    // The link has to count as connected again before the connected event, since that event starts
    // the login anew.
    netWork::getInstance()->markConnected();
    ui()->ConnectSucceed();
    deliver(258, loginReply(1, "acct-1", 4));
    deliver(260, roleReply(0, 4));
    takeSent();
    // 60 differs from the earlier 50, so the money check at the end proves that this reply was
    // used.
    deliver(2, dataReply(0, 1, 0, 60));
    EXPECT_EQ(ui()->CurentScene(), SCENE_MAIN);
    EXPECT_FALSE(ui()->IsGotoMainScene());
    EXPECT_FALSE(home()->InitIsOver()) << "this opening does not arm the road";
    EXPECT_EQ(ui()->PlayerMoney(), 60);
}

TEST_F(LoginTest, AnUpdateNoticeFollowsTheAccountData) {
    // Version 3 is below the 4 in the reply, which raises the update flag at login. The dialog
    // itself has to wait for the account data.
    versionCode_ = 3;
    loggedOut();
    tutorial::GC_LOGIN_RET r = loginReply(1, "acct", 4);
    r.set_appversion("4|1|60|0");
    deliver(258, r);
    deliver(260, roleReply(0, 4));
    takeSent();
    ASSERT_TRUE(ui()->ShowUpdateAPP());
    EXPECT_FALSE(ui()->isCurExist(TIP_NEW_VERSION)) << "not before the account data";
    deliver(2, dataReply(0, 2, 0, 10));
    // The flag is lowered as the tip enters the queue, so one login reply leads to one update
    // dialog.
    EXPECT_FALSE(ui()->ShowUpdateAPP());
    EXPECT_TRUE(ui()->isCurExist(TIP_NEW_VERSION));
    frame();
    EXPECT_EQ(ui()->ShownTipType(), TIP_NEW_VERSION) << "shown on the next frame";
}

// An event can be shown when it is not finished and its version is not above the app's 5. An event
// that cannot be shown yet also holds back the bind notice.
struct NoticeCase {
    const char* name;
    bool finished;
    int eventVersion;
    bool bindNotice;
    TipType queued;
    bool noticeStays;
};

class NoticeStepTest : public LoginTest, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(NoticeStepTest, ShowsTheEventOrTheBindNotice) {
    const NoticeCase c = GetParam();
    versionCode_ = 5;
    loggedOut();
    // The login reply clears this flag when the event is newer than the app. In the finished row 5
    // is not above 5, so the planted true survives until CheckActiveTip() reads it.
    store()->setBoolForKey("activealreadyfinish", c.finished);
    tutorial::GC_LOGIN_RET r = loginReply(1, "acct", 4);
    r.set_appversion("5|" + std::to_string(c.eventVersion) + "|60|0");
    deliver(258, r);
    deliver(260, roleReply(0, 4, "Event|1%Go%Later%Play|2", 3));
    takeSent();
    // Set after the replies, just before the direct call, so that CheckActiveTip() meets both
    // notices together and has to choose.
    ui()->IsLogIn(c.bindNotice);
    home()->CheckActiveTip();

    // TIP_NONE matches neither type in the list, so the waiting rows demand that both tips are
    // absent.
    for (TipType t : {TIP_EVENT, TIP_MESSAGE}) {
        EXPECT_EQ(ui()->isCurExist(t), t == c.queued) << t;
    }
    if (c.queued == TIP_EVENT) {
        const TipParam* p = ui()->TipQueue().at(TIP_EVENT);
        EXPECT_EQ(p->param, 3);
        EXPECT_EQ(p->text, "Event|1%Go%Later%Play|2");
    }
    if (c.queued == TIP_MESSAGE) {
        EXPECT_EQ(ui()->TipQueue().at(TIP_MESSAGE)->param, 4);
    }
    // Queuing the event uses the notice up, while a waiting event keeps it for a later visit.
    EXPECT_EQ(home()->EventNoticePending(), c.noticeStays);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoticeStepTest,
    ::testing::Values(NoticeCase{"EventForThisVersion", false, 5, false, TIP_EVENT, false},
                      NoticeCase{"EventGoesBeforeTheBindNotice", false, 4, true, TIP_EVENT, false},
                      NoticeCase{"NewerEventWaits", false, 6, true, TIP_NONE, true},
                      NoticeCase{"FinishedEventWaits", true, 5, true, TIP_NONE, true}),
    lwtest::caseName);

// The role reply in loadedWith() brings no event text, so the bind notice has nothing ahead of it.
// Showing it lowers IsLogIn(), which keeps it from being queued again.
TEST_F(LoginTest, TheBindNoticeShowsWhenNoEventWaits) {
    loadedWith(2, 0, 0);
    ui()->IsLogIn(true);
    home()->CheckActiveTip();
    EXPECT_FALSE(ui()->IsLogIn());
    ASSERT_TRUE(ui()->isCurExist(TIP_MESSAGE));
    EXPECT_EQ(ui()->TipQueue().at(TIP_MESSAGE)->param, 4);
}

}  // namespace
}  // namespace home_test
