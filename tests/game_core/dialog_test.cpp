// The dialog queue, the common dialog's texts and buttons, the toasts, and the connection's
// messages that raise dialogs.

#include "addressbook.pb.h"
#include "engine/core/EventDispatcher.h"
#include "engine/render/Label.h"
#include "engine/render/Menu.h"
#include "tests/game_core/core_env.h"
#include "tests/support/CaseName.h"
#include "tip.h"

namespace core_test {
namespace {

// Looks the dialog up in the scene map under SCENE_TIP. The result is null when no dialog is
// showing or when the entry is not a tip, and a request that is only queued does not appear here,
// so a test has to run a frame after ShowTip before it uses the pointer.
tip* shownDialog(UiManager* ui) {
    auto it = ui->SceneMap().find(SCENE_TIP);
    return it == ui->SceneMap().end() ? nullptr : dynamic_cast<tip*>(it->second);
}

// ShowTip only queues the request. isCurExist reports the queue, so it is true before the frame
// and false after it, when ShownTipType takes over as the sign that the dialog is up.
TEST_F(CoreTest, DialogFromATableRowShowsItsTitleAndLinesOnTheCurrentScene) {
    startAtHome();
    ui()->ShowTip(nullptr, TIP_MESSAGE, 2, "", false);
    EXPECT_TRUE(ui()->isCurExist(TIP_MESSAGE));
    frame();
    tip* dialog = shownDialog(ui());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getParent(), ui()->MainSceneScene());
    EXPECT_EQ(dialog->getLocalZOrder(), kZOrderTip);
    EXPECT_EQ(ui()->ShownTipType(), TIP_MESSAGE);
    EXPECT_FALSE(ui()->isCurExist(TIP_MESSAGE));
    // Row 2 of the shipped "tip/tipConfig".
    EXPECT_EQ(dialog->Title(), "Connection lost");
    EXPECT_EQ(dialog->VisibleLines(), 3);
    EXPECT_EQ(dialog->Line(0), "Could not reach the game server.");
    EXPECT_EQ(dialog->Line(2), "and try again.");
    EXPECT_EQ(dialog->ButtonSet(), BTN_OK);
    EXPECT_FALSE(dialog->LeftVisible());
    EXPECT_TRUE(dialog->RightCentred());
    // What the player sees: the labels, the three-line layout and the one centred button.
    EXPECT_EQ(dialog->TitleLabel()->getString(), "Connection lost");
    EXPECT_EQ(dialog->LineLabel(0)->getString(), "Could not reach the game server.");
    // Line positions depend on how many lines are visible. With three lines the first sits at 715
    // + 63 = 778 and the third at 715 - 46 = 669.
    EXPECT_EQ(dialog->LineLabel(0)->getPosition(), lw::Vec2(435, 715 + 63));
    EXPECT_EQ(dialog->LineLabel(2)->getPosition(), lw::Vec2(435, 715 - 46));
    EXPECT_FALSE(dialog->LineLabel(3)->isVisible());
    EXPECT_FALSE(dialog->LeftButton()->isVisible());
    EXPECT_FLOAT_EQ(dialog->RightButton()->getPositionX(), 435);
    // The caption is a child label of the button, found by tag 66. The cast gives null if that
    // child is missing or of another class, hence the assert before it is read.
    auto* caption = dynamic_cast<lw::Label*>(dialog->RightButton()->getChildByTag(66));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->getString(), "OK");

    // Removal takes effect at once, without a frame. The local pointer is overwritten by the new
    // lookup, so nothing further down can use the dialog that was just removed.
    ui()->RemoveTip();
    EXPECT_EQ(dialog = shownDialog(ui()), nullptr);
    EXPECT_EQ(ui()->ShownTipType(), TIP_NONE);
    EXPECT_EQ(ui()->MainSceneScene()->getChildrenCount(), 1u) << "only the home layer is left";
}

// The queue holds one entry per kind. The quit request with param 3 arrives while the one with
// param 7 is waiting and leaves it untouched, so two entries remain after three requests. The quit
// dialog is then served before the rate dialog although it was asked for later.
TEST_F(CoreTest, QueueServesTheLowestKindFirstAndIgnoresASecondRequestOfAKind) {
    startAtHome();
    ui()->ShowTip(nullptr, TIP_RATE_US, 15, "", false);
    ui()->ShowTip(nullptr, TIP_QUIT_CONFIRM, 7, "", false);
    ui()->ShowTip(nullptr, TIP_QUIT_CONFIRM, 3, "other", false);
    EXPECT_EQ(ui()->TipQueue().at(TIP_QUIT_CONFIRM)->param, 7);
    EXPECT_EQ(ui()->TipQueue().size(), 2u);

    frame();
    EXPECT_EQ(ui()->ShownTipType(), TIP_QUIT_CONFIRM);
    ui()->ShowTip(nullptr, TIP_QUIT_CONFIRM, 7, "", false);  // on screen: ignored
    EXPECT_FALSE(ui()->isCurExist(TIP_QUIT_CONFIRM));
    frame();
    EXPECT_EQ(ui()->ShownTipType(), TIP_QUIT_CONFIRM) << "one dialog at a time";
    // Removing a dialog does not bring up the next one by itself; the following frame takes it
    // from the queue.
    ui()->RemoveTip();
    frame();
    EXPECT_EQ(ui()->ShownTipType(), TIP_RATE_US);
    EXPECT_EQ(shownDialog(ui())->ButtonSet(), BTN_RATE);
}

// Two separate rules are checked: no dialog is served before the home scene has opened for the
// first time, and a waiting message keeps kinds above it from being served.
TEST_F(CoreTest, MessagesWaitUntilTheHomeSceneHasOpenedAndHoldBackHigherKinds) {
    installScenes();
    ui()->OpenScence(SCENE_LOADING, -1, false);
    ui()->ShowTip(nullptr, TIP_MESSAGE, 3, "", false);
    ui()->ShowTip(nullptr, TIP_SHARE, SCENE_PICK, "T|1%Share%Later%line|2", false);
    frames(2);
    EXPECT_EQ(ui()->ShownTipType(), TIP_NONE) << "no dialog on the loading scene";

    // A scene other than home opens first: the message still waits, and blocks the share.
    ui()->OpenScence(SCENE_PICK, -1, false);
    frames(2);
    EXPECT_EQ(ui()->ShownTipType(), TIP_NONE);
    // The share request is still queued and not dropped, which shows that it is held back behind
    // the message.
    EXPECT_TRUE(ui()->isCurExist(TIP_SHARE));

    ui()->OpenScence(SCENE_MAIN, -1, false);
    frame();
    EXPECT_EQ(ui()->ShownTipType(), TIP_MESSAGE);
}

// One request and its expected fate: `scene` is where it is made, `force` is the last argument of
// ShowTip, and `queued` is what isCurExist must report straight afterwards.
struct GateCase {
    const char* name;
    ScenceId scene;
    TipType kind;
    bool force;
    bool queued;
};

class TipGateTest : public CoreTest, public ::testing::WithParamInterface<GateCase> {};

// No frame runs between the request and the check, so this tests whether ShowTip accepts the
// request, not whether the dialog is later shown.
TEST_P(TipGateTest, DropsRequestsMadeOnTheWrongScene) {
    const GateCase c = GetParam();
    startAtHome();
    if (c.scene == SCENE_GAME) ui()->OpenScence(SCENE_GAME, 1, false);
    if (c.scene == SCENE_PICK) ui()->OpenScence(SCENE_PICK, -1, false);
    // Stops the case if the scene did not open, because the gate's answer would then belong to a
    // different scene. Home needs no branch above, since startAtHome has already opened it.
    ASSERT_EQ(ui()->CurentScene(), c.scene);
    ui()->ShowTip(nullptr, c.kind, 21, "T|1%Go%Cancle%l|1", c.force);
    EXPECT_EQ(ui()->isCurExist(c.kind), c.queued);
}

// The rows come partly in pairs that differ in one input. An event on the play scene is dropped
// without force and queued with it, while a one-button event is dropped even at home unless it is
// forced.
INSTANTIATE_TEST_SUITE_P(
    Cases, TipGateTest,
    ::testing::Values(
        GateCase{"FeedbackOnThePickScene", SCENE_PICK, TIP_FEEDBACK, false, false},
        GateCase{"FeedbackOnThePlayScene", SCENE_GAME, TIP_FEEDBACK, false, true},
        GateCase{"EventOnThePlayScene", SCENE_GAME, TIP_EVENT, false, false},
        GateCase{"ForcedEventOnThePlayScene", SCENE_GAME, TIP_EVENT, true, true},
        GateCase{"EventAtHome", SCENE_MAIN, TIP_EVENT, false, true},
        GateCase{"OneButtonEventAtHome", SCENE_MAIN, TIP_EVENT_ONE_BUTTON, false, false},
        GateCase{"ForcedOneButtonEventOnThePickScene", SCENE_PICK, TIP_EVENT_ONE_BUTTON, true,
                 true},
        GateCase{"NewVersionOnThePickScene", SCENE_PICK, TIP_NEW_VERSION, false, false},
        GateCase{"NewVersionAtHome", SCENE_MAIN, TIP_NEW_VERSION, false, true}),
    lwtest::caseName);

// A connection error outranks everything that is waiting: the request empties the queue, and by
// the time the dialog is up the spinner is gone and the link is marked for closing.
TEST_F(CoreTest, ConnectionDialogClearsTheQueueDropsTheLinkAndRemovesTheSpinner) {
    startAtHome();
    netWork* net = netWork::getInstance();
    ui()->ShowTip(nullptr, TIP_RATE_US, 15, "", false);
    ui()->ShowTip(nullptr, TIP_MESSAGE, 4, "", false);
    ui()->ShowLoadingEffect();
    // Sets the connected state by hand, as no server answers in these tests. Without it the later
    // check that the link was dropped would pass trivially.
    net->markConnected();

    ui()->ShowTip(nullptr, TIP_NET_ERROR, -1, "", false);
    // Two requests were waiting and one was added, so a size of 1 means the earlier two were
    // thrown away.
    EXPECT_EQ(ui()->TipQueue().size(), 1u);
    frame();
    tip* dialog = shownDialog(ui());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ui()->ShownTipType(), TIP_NET_ERROR);
    EXPECT_EQ(dialog->ButtonSet(), BTN_NET_RETRY);
    EXPECT_EQ(dialog->RightCaption(), "Retry");
    EXPECT_EQ(dialog->LeftCaption(), "Quit");
    EXPECT_EQ(dialog->Title(), "Connection lost") << "param -1 reads row 2";
    EXPECT_EQ(ui()->SceneMap().count(SCENE_WAITING), 0u);
    EXPECT_FALSE(net->getConnected());
    EXPECT_TRUE(net->closeRequested());
    // The connection request itself has left the queue by moving to the screen, and the two
    // discarded dialogs have not come back.
    EXPECT_TRUE(ui()->TipQueue().empty());

    ui()->ShowTip(nullptr, TIP_NET_ERROR, -1, "", false);  // already on screen
    EXPECT_TRUE(ui()->TipQueue().empty());
}

TEST_F(CoreTest, RetryReconnectsAndClosesTheDialog) {
    startAtHome();
    ui()->ShowTip(nullptr, TIP_NET_ERROR, -1, "", false);
    frame();
    tip* dialog = shownDialog(ui());
    ASSERT_NE(dialog, nullptr);
    // Starts from a value other than zero, so that the 0 read after the press proves that Retry
    // resets it.
    homeLayer()->LoadOver(1);
    // Drops the calls recorded while the scene and the dialog opened, so that front() below is the
    // first call made by the button press.
    calls_.clear();
    dialog->PressRight();
    EXPECT_EQ(ui()->ShownTipType(), TIP_NONE);
    // Retry really starts the connection. The fixture has pointed it at a loopback port that
    // nothing serves, so no real server is contacted.
    EXPECT_TRUE(netWork::getInstance()->isRunning());
    EXPECT_EQ(homeLayer()->LoadOver(), 0);
    EXPECT_EQ(ui()->SceneMap().count(SCENE_WAITING), 1u);
    ASSERT_FALSE(calls_.empty());
    EXPECT_EQ(calls_.front().method, "googleAnalyticsEvent");
    EXPECT_EQ(std::get<std::string>(calls_.front().args[1]), "retry");
}

// Two frames are needed: the first handles the received message, drops the link and queues the
// dialog, and the second puts the dialog on screen.
TEST_F(CoreTest, KickOffMessageDropsTheLinkAndOffersReEnterOrQuit) {
    startAtHome();
    netWork* net = netWork::getInstance();
    net->markConnected();
    tutorial::GC_PLAYER_KICKOFF kick;
    kick.set_serverversion(3);
    // Places the message in the received queue directly, so the handling in the frame is exercised
    // without a socket. The id 8 selects the kick-off handler.
    net->queueReceived(makeFrame(8, kick.SerializeAsString()));
    frame();
    EXPECT_FALSE(net->getConnected());
    EXPECT_TRUE(ui()->isCurExist(TIP_NET_ERROR));
    frame();
    tip* dialog = shownDialog(ui());
    ASSERT_NE(dialog, nullptr);
    // The dialog has the same kind as a lost connection, TIP_NET_ERROR, but a different button
    // set. The kind alone therefore does not decide which buttons and captions appear.
    EXPECT_EQ(dialog->ButtonSet(), BTN_RELOGIN);
    EXPECT_EQ(dialog->RightCaption(), "ReEnter");
    EXPECT_EQ(dialog->LeftCaption(), "Quit");
}

// Maps one result code to what must follow. `row` is the expected param of the queued dialog and
// is not read when `kind` is TIP_NONE.
struct BindCase {
    const char* name;
    int result;
    TipType kind;  // TIP_NONE: no dialog
    int row;
    bool logIn;
};

class BindAccountTest : public CoreTest, public ::testing::WithParamInterface<BindCase> {};

TEST_P(BindAccountTest, MapsTheResultAndAlwaysRemovesTheSpinner) {
    const BindCase c = GetParam();
    startAtHome();
    // The spinner is raised first so that its removal can be seen. It has to go for every result
    // in the table, including those that show no dialog, or the player would be left waiting.
    ui()->ShowLoadingEffect();
    tutorial::GC_BIND_ACCOUNT_RET reply;
    reply.set_result(c.result);
    reply.set_serverversion(42);
    netWork::getInstance()->queueReceived(makeFrame(10, reply.SerializeAsString()));
    frame();
    EXPECT_EQ(ui()->SceneMap().count(SCENE_WAITING), 0u);
    EXPECT_EQ(ui()->IsLogIn(), c.logIn);
    // Of the results in the table only 2 stores the server version from the reply. Result 3 logs
    // in but leaves the version at 0.
    EXPECT_EQ(ui()->ServerVision(), c.result == 2 ? 42 : 0);
    if (c.kind == TIP_NONE) {
        EXPECT_TRUE(ui()->TipQueue().empty());
    } else {
        // An assert and not an expect, because at() on the next line throws when the kind is not
        // queued.
        ASSERT_TRUE(ui()->isCurExist(c.kind));
        EXPECT_EQ(ui()->TipQueue().at(c.kind)->param, c.row);
    }
}

// The rows do not follow the order of the result codes: 2 reads row 3, 4 reads row 6 and 5 reads
// row 5. Codes 0 and 9 stand for values without a dialog.
INSTANTIATE_TEST_SUITE_P(
    Cases, BindAccountTest,
    ::testing::Values(BindCase{"BoundToAnotherPlayer", 2, TIP_MESSAGE, 3, false},
                      BindCase{"BoundLogsIn", 3, TIP_NONE, 0, true},
                      BindCase{"CannotBeBoundNow", 4, TIP_MESSAGE, 6, false},
                      BindCase{"BindingFailed", 5, TIP_MESSAGE, 5, false},
                      BindCase{"ResultZeroShowsNothing", 0, TIP_NONE, 0, false},
                      BindCase{"UnknownResultShowsNothing", 9, TIP_NONE, 0, false}),
    lwtest::caseName);

// ---- the dialog's own texts ----

class TipTextTest : public CoreTest {
protected:
    // The dialog is tested on its own and never joins a scene, so no parent keeps it alive. The
    // fixture takes its own reference here and gives it back in TearDown.
    void SetUp() override {
        CoreTest::SetUp();
        dialog_ = tip::create();
        ASSERT_NE(dialog_, nullptr);
        dialog_->retain();
    }
    // The reference is given back before the base class stops the game, while what the dialog was
    // created with still exists.
    void TearDown() override {
        dialog_->release();
        CoreTest::TearDown();
    }
    tip* dialog_ = nullptr;
};

// The body is split at each bar and the fifth piece is dropped. The hash becomes a comma in the
// body only; the title keeps it as written.
TEST_F(TipTextTest, PlainBodyShowsAtMostFourLinesAndTurnsHashIntoComma) {
    dialog_->SetTitleString("Hi # there");
    dialog_->SetNomalString("one|two#three|three|four|five");
    EXPECT_EQ(dialog_->Title(), "Hi # there");
    EXPECT_EQ(dialog_->VisibleLines(), 4);
    EXPECT_EQ(dialog_->Line(0), "one");
    EXPECT_EQ(dialog_->Line(1), "two,three");
    EXPECT_EQ(dialog_->Line(3), "four");

    // A fresh dialog, so that the count of 2 comes from its own text and not from the four lines
    // set above.
    tip* two = tip::create();
    two->SetNomalString("a|b");
    EXPECT_EQ(two->VisibleLines(), 2);
    two->SetNomalString("");
    EXPECT_EQ(two->VisibleLines(), 2) << "an empty body changes nothing";
}

// Sections are separated by percent signs: title with colour, right caption, left caption, then up
// to four lines with a colour each. Here l1 to l4 fill the four lines and the last section,
// "extra", has no place to go. The hash in a line becomes a comma, as in a plain body.
TEST_F(TipTextTest, TwoButtonMarkupFillsTitleCaptionsLinesAndColours) {
    // The button set is chosen before the text is filled in, so the captions checked below are the
    // ones from the markup.
    dialog_->SetBtnCallBack(BTN_EVENT_GOTO);
    dialog_->SetActiveString("Party|2%Play%Skip%l1#x|3%l2|5%l3|-1%l4|abc%extra");
    EXPECT_EQ(dialog_->Title(), "Party");
    EXPECT_EQ(dialog_->TitleColor(), lw::Color3B(255, 255, 0));
    EXPECT_EQ(dialog_->RightCaption(), "Play");
    EXPECT_EQ(dialog_->LeftCaption(), "Skip");
    EXPECT_EQ(dialog_->VisibleLines(), 4);
    EXPECT_EQ(dialog_->Line(0), "l1,x");
    EXPECT_EQ(dialog_->LineColor(0), lw::Color3B(0, 255, 0));
    EXPECT_EQ(dialog_->LineColor(1), lw::Color3B(255, 0, 0));
    EXPECT_EQ(dialog_->LineColor(2), lw::Color3B(255, 255, 255)) << "-1 keeps the colour";
    EXPECT_EQ(dialog_->LineColor(3), lw::Color3B(255, 255, 255)) << "no digits reads white";
    EXPECT_EQ(dialog_->Line(3), "l4");
}

// Sections are applied from left to right until one that needs a colour has no bar. Title and both
// captions are already set when "no colour here" ends the walk, so the valid "l2|1" behind it is
// not used. The line count is still 2, because five sections less the title and two captions leave
// two, whether or not their text could be read.
TEST_F(TipTextTest, MarkupWalkStopsAtTheFirstBadSection) {
    dialog_->SetBtnCallBack(BTN_SHARE);
    dialog_->SetActiveString("Yay|1%Share%Later%no colour here%l2|1");
    EXPECT_EQ(dialog_->Title(), "Yay");
    EXPECT_EQ(dialog_->RightCaption(), "Share");
    EXPECT_EQ(dialog_->LeftCaption(), "Later");
    EXPECT_EQ(dialog_->VisibleLines(), 2);
    EXPECT_EQ(dialog_->Line(0), tip::kLinePlaceholder);

    // Here the very first section is bad, so nothing is applied. Title and line keep their
    // placeholders although the last section, "c|1", is well formed.
    tip* bad = tip::create();
    bad->SetActiveString("no colour%a%b%c|1");
    EXPECT_EQ(bad->Title(), tip::kTitlePlaceholder);
    EXPECT_EQ(bad->Line(0), tip::kLinePlaceholder);
}

// This form has a single caption, so the lines start at the third section and not at the fourth:
// "Done|8" is the title, "Map" the button and "first|9" the only line.
TEST_F(TipTextTest, OneButtonMarkupCaptionsTheCentredButton) {
    dialog_->SetBtnCallBack(BTN_GOTO_ONE);
    dialog_->SetOneBtnActiveString("Done|8%Map%first|9");
    EXPECT_EQ(dialog_->RightCaption(), "Map");
    EXPECT_FALSE(dialog_->LeftVisible());
    EXPECT_TRUE(dialog_->RightCentred());
    EXPECT_EQ(dialog_->VisibleLines(), 1);
    EXPECT_EQ(dialog_->TitleColor(), lw::Color3B(255, 127, 0));
    EXPECT_EQ(dialog_->Line(0), "first");
    EXPECT_EQ(dialog_->LineColor(0), lw::Color3B(166, 166, 166));
}

TEST_F(CoreTest, EventCancelWithAPendingBindNoticeQueuesTheNotice) {
    startAtHome();
    // The log-in flag is what makes the cancel button queue a notice. The press clears it again,
    // so the same notice is not raised twice.
    ui()->IsLogIn(true);
    ui()->ShowTip(nullptr, TIP_EVENT, SCENE_PICK, "Event|1%Goto%Cancle%Play now|1", false);
    frame();
    tip* dialog = shownDialog(ui());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->TargetScene(), SCENE_PICK);
    dialog->PressLeft();
    EXPECT_FALSE(ui()->IsLogIn());
    EXPECT_EQ(ui()->ShownTipType(), TIP_NONE);
    // The notice is only queued at this point, with row 4; it would need another frame to be
    // shown.
    ASSERT_TRUE(ui()->isCurExist(TIP_MESSAGE));
    EXPECT_EQ(ui()->TipQueue().at(TIP_MESSAGE)->param, 4);
}

TEST_F(CoreTest, EventGotoOpensTheTargetScene) {
    startAtHome();
    // For an event the param is the scene to open and not a table row, since the texts come from
    // the markup.
    ui()->ShowTip(nullptr, TIP_EVENT, SCENE_PICK, "Event|1%Goto%Cancle%Play now|1", false);
    frame();
    shownDialog(ui())->PressRight();
    EXPECT_EQ(ui()->CurentScene(), SCENE_PICK);
    EXPECT_EQ(ui()->ShownTipType(), TIP_NONE);
    // The pick layer must be set up exactly once by the jump; a count of 2 would mean that it was
    // opened twice.
    EXPECT_EQ(pickLayer()->ReInitCount(), 1);
}

// Follows one target through the dialog: `given` is a plain int, so that numbers outside the scene
// ids can be passed as well, `stored` is what remains after the dialog's check, and `reached` is
// the scene after the press.
struct GotoTargetCase {
    const char* name;
    int given;         // the target as the event notice carries it
    int stored;        // what the dialog keeps
    ScenceId reached;  // the scene showing after Goto
};

// GoogleTest finds this overload through the argument's namespace and uses it to print the
// parameter. Without it a case would be printed as the raw bytes of the struct.
void PrintTo(const GotoTargetCase& c, std::ostream* os) {
    *os << c.given;
}

class GotoTargetTest : public CoreTest, public testing::WithParamInterface<GotoTargetCase> {};

TEST_P(GotoTargetTest, OnlyTheRetainedScenesCanBeOpened) {
    const GotoTargetCase& c = GetParam();
    startAtHome();
    ui()->ShowTip(nullptr, TIP_EVENT, c.given, "Event|1%Goto%Cancle%Play now|1", false);
    frame();
    tip* dialog = shownDialog(ui());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->TargetScene(), c.stored);
    dialog->PressRight();
    EXPECT_EQ(ui()->ShownTipType(), TIP_NONE);
    EXPECT_EQ(ui()->SceneMap().count(SCENE_TIP), 0u);
    // The test starts at home, so for a rejected target the expected scene is the one already
    // showing. The dialog must close in that case too.
    EXPECT_EQ(ui()->CurentScene(), c.reached);
}

// Three targets are kept as given. The other five become SCENE_NONE, among them loading and
// waiting, which are real scene ids but not places an event may lead to.
INSTANTIATE_TEST_SUITE_P(
    Targets, GotoTargetTest,
    testing::Values(GotoTargetCase{"PickScene", SCENE_PICK, SCENE_PICK, SCENE_PICK},
                    GotoTargetCase{"PlayScene", SCENE_GAME, SCENE_GAME, SCENE_GAME},
                    GotoTargetCase{"HomeScene", SCENE_MAIN, SCENE_MAIN, SCENE_MAIN},
                    GotoTargetCase{"LoadingSceneGoesHome", SCENE_LOADING, SCENE_NONE, SCENE_MAIN},
                    GotoTargetCase{"WaitingSceneGoesHome", SCENE_WAITING, SCENE_NONE, SCENE_MAIN},
                    GotoTargetCase{"NoSceneGoesHome", SCENE_NONE, SCENE_NONE, SCENE_MAIN},
                    GotoTargetCase{"NegativeGoesHome", -1, SCENE_NONE, SCENE_MAIN},
                    GotoTargetCase{"UnknownSceneGoesHome", 99, SCENE_NONE, SCENE_MAIN}),
    lwtest::caseName);

TEST_F(CoreTest, ToastByRowReplacesTheLastOneAndShowsCommas) {
    startAtHome();
    ui()->ShowScrollTip(ui()->GetCurentScence(), "first");
    lw::Node* first = ui()->GetCurentScence()->getChildByTag(TAG_SCROLL_TIP);
    ASSERT_NE(first, nullptr);
    // Keeps the first toast alive after it is replaced, so that its parent can still be read. It
    // also stops the second toast from being created at the same address, which would make the
    // comparison of the two pointers meaningless.
    first->retain();
    ui()->ShowScrollTipById(22);
    lw::Node* second = ui()->GetCurentScence()->getChildByTag(TAG_SCROLL_TIP);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(first->getParent(), nullptr);
    first->release();
    ASSERT_EQ(second->getChildrenCount(), 1u);
    auto* label = dynamic_cast<lw::Label*>(second->getChildren()[0]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "No video is ready, please try later");

    // 170 frames of 1/60 s are about 2.83 s.
    for (int i = 0; i < 170; ++i) frame(1.f / 60.f);  // more than 2.5 s of frames
    EXPECT_EQ(ui()->GetCurentScence()->getChildByTag(TAG_SCROLL_TIP), nullptr);
}

TEST_F(CoreTest, DialogButtonsAnswerRealTouchesAndSwallowWhatLiesBelow) {
    startAtHome();
    frame();
    advanceMs(5'000);
    frames(2);
    ui()->ShowLoadingEffect();  // the dialog is drawn over the spinner and stays usable
    ui()->ShowTip(nullptr, TIP_QUIT_CONFIRM, 7, "", false);
    frame();
    tip* dialog = shownDialog(ui());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ui()->SceneMap().count(SCENE_WAITING), 1u);
    EXPECT_EQ(dialog->RightCaption(), "Yes");
    EXPECT_EQ(dialog->LeftCaption(), "No");
    lw::EventDispatcher* events = lw::Director::getInstance()->getEventDispatcher();

    // A touch on the panel away from the buttons goes nowhere (not even to the idle stamp).
    events->dispatchTouch(lw::EventTouch::EventCode::BEGAN, 0, lw::Vec2(100, 1300));
    events->dispatchTouch(lw::EventTouch::EventCode::ENDED, 0, lw::Vec2(100, 1300));
    EXPECT_EQ(ui()->ShownTipType(), TIP_QUIT_CONFIRM);
    EXPECT_FLOAT_EQ(ui()->LastTouchTime(), 0.f);

    // Touches are dispatched in world coordinates, so the middle of the button is worked out in
    // the button's own space and then converted.
    const lw::Vec2 no = dialog->LeftButton()->convertToWorldSpace(
        lw::Vec2(dialog->LeftButton()->getContentSize().width / 2,
                 dialog->LeftButton()->getContentSize().height / 2));
    // Cleared right before the press, because the check below expects exactly one recorded call.
    calls_.clear();
    events->dispatchTouch(lw::EventTouch::EventCode::BEGAN, 1, no);
    events->dispatchTouch(lw::EventTouch::EventCode::ENDED, 1, no);
    EXPECT_EQ(ui()->ShownTipType(), TIP_NONE);
    EXPECT_EQ(ui()->SceneMap().count(SCENE_TIP), 0u);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(std::get<std::string>(calls_[0].args[0]), "quit");
    EXPECT_EQ(std::get<std::string>(calls_[0].args[1]), "no");
    // Answering no must leave the game running, so the manager still exists.
    EXPECT_TRUE(UiManager::hasInstance());
}

TEST_F(CoreTest, ShareSavesTheScreenshotAndHandsItToTheAppSide) {
    // Registered before the press so that the call is recorded. The signature takes a string and
    // an int, which is why the arguments are read back with those types below.
    record("AndroidShare", "(Ljava/lang/String;I)V");
    startAtHome();
    ui()->ShowTip(nullptr, TIP_SHARE, SCENE_PICK,
                  "Congratulations!|2%Share%Later%You cleared every level!|1", false);
    frame();
    tip* dialog = shownDialog(ui());
    ASSERT_NE(dialog, nullptr);
    dialog->PressRight();
    EXPECT_EQ(ui()->SceneMap().count(SCENE_WAITING), 1u);
    // The press only raises the spinner. The picture is written during the following frames, and
    // the spinner is removed once that is done.
    frames(2);
    const std::string path = dataDir_ + "/Congratulations.jpg";
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(ui()->SceneMap().count(SCENE_WAITING), 0u);
    bool shared = false;
    // Searches all recorded calls, because others, such as the analytics events, may be recorded
    // around the one that matters.
    for (const BridgeCall& c : calls_) {
        if (c.method != "AndroidShare") continue;
        shared = true;
        // Compared as paths and not as strings, so a doubled separator does not count as a
        // difference.
        EXPECT_EQ(std::filesystem::path(std::get<std::string>(c.args[0])),
                  std::filesystem::path(path));
        EXPECT_EQ(std::get<int>(c.args[1]), 2);
    }
    EXPECT_TRUE(shared);
    EXPECT_EQ(ui()->ShownTipType(), TIP_SHARE) << "the dialog stays open";
}

}  // namespace
}  // namespace core_test
