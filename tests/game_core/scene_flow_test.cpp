// The scene manager: level clamps, the banner rule, scene switches, the spinner, the idle
// check, background and foreground, and quitting.

#include "csvreader/CsvReader.h"
#include "engine/core/EventDispatcher.h"
#include "loadingEffect.h"
#include "tests/game_core/core_env.h"
#include "tests/support/CaseName.h"
#include "tip.h"

namespace core_test {
namespace {

// One call of CheckIndex: the player's level, the level asked for and the level that comes back.
struct ClampCase {
    const char* name;
    int playerLevel;
    int index;
    int expected;
};

// Adds the case parameter to CoreTest, which is already a gtest fixture.
class CheckIndexTest : public CoreTest, public ::testing::WithParamInterface<ClampCase> {};

// The result is checked twice, as the return value and as CurStage, because CheckIndex also stores
// the level it settles on.
TEST_P(CheckIndexTest, ClampsToTheOpenLevelsAndStoresCurStage) {
    const ClampCase c = GetParam();
    ui()->PlayerLevel(c.playerLevel);
    EXPECT_EQ(ui()->CheckIndex(c.index), c.expected);
    EXPECT_EQ(ui()->CurStage(), c.expected);
}

// An index of -1 means the current level; other values are held between 1 and the player's level.
// At level 12, 20 becomes 12 and 0 or -4 becomes 1. A new player at level 0 still gets level 1, so
// the upper end never falls below the first level.
INSTANTIATE_TEST_SUITE_P(Cases, CheckIndexTest,
                         ::testing::Values(ClampCase{"CurrentLevelOfANewPlayer", 0, -1, 1},
                                           ClampCase{"NewPlayerAskingForALaterLevel", 0, 5, 1},
                                           ClampCase{"CurrentLevel", 12, -1, 12},
                                           ClampCase{"AboveTheOpenLevels", 12, 20, 12},
                                           ClampCase{"ZeroIsTheFirst", 12, 0, 1},
                                           ClampCase{"AnOpenLevel", 12, 7, 7},
                                           ClampCase{"NegativeIsTheFirst", 12, -4, 1},
                                           ClampCase{"OneAboveTheOpenLevels", 1, 2, 1}),
                         lwtest::caseName);

struct ActiveCase {
    const char* name;
    int savedActiveLevel;  // 0 = key never set
    int index;
    int expected;
};

class CheckActiveIndexTest : public CoreTest, public ::testing::WithParamInterface<ActiveCase> {};

TEST_P(CheckActiveIndexTest, ReadsTheSavedEventLevelAndHasNoUpperBound) {
    const ActiveCase c = GetParam();
    // With 0 the key stays unset, so the case runs on the default and not on a stored 0.
    if (c.savedActiveLevel) {
        lw::UserDefault::getInstance()->setIntegerForKey("activelevel", c.savedActiveLevel);
    }
    // A low player level shows that it plays no part: index 99 stays 99, where CheckIndex would
    // bring it down to 3.
    ui()->PlayerLevel(3);
    EXPECT_EQ(ui()->CheckActiveIndex(c.index), c.expected);
    EXPECT_EQ(ui()->CurStage(), c.expected);
}

// The saved level answers only for -1: with 4 saved, -1 gives 4 but an explicit 2 stays 2. The
// lower end is 1, as for normal levels.
INSTANTIATE_TEST_SUITE_P(Cases, CheckActiveIndexTest,
                         ::testing::Values(ActiveCase{"CurrentWithNothingSaved", 0, -1, 1},
                                           ActiveCase{"CurrentIsTheSavedLevel", 4, -1, 4},
                                           ActiveCase{"ZeroIsTheFirst", 0, 0, 1},
                                           ActiveCase{"NegativeIsTheFirst", 0, -7, 1},
                                           ActiveCase{"FarAboveThePlayersLevel", 0, 99, 99},
                                           ActiveCase{"BelowTheSavedLevel", 4, 2, 2}),
                         lwtest::caseName);

struct BannerCase {
    const char* name;
    bool noAds;
    int playerLevel;
    ScenceId scene;
    int expected;
};

class BannerTest : public CoreTest, public ::testing::WithParamInterface<BannerCase> {};

TEST_P(BannerTest, ShowsOnlyOnThePlaySceneFromLevel47WithoutTheNoAdsFlag) {
    const BannerCase c = GetParam();
    lw::UserDefault::getInstance()->setBoolForKey("noabsshow", c.noAds);
    ui()->PlayerLevel(c.playerLevel);
    ui()->ShowBanner(c.scene);
    // Comparing the whole list also shows that there is exactly one call, and that hiding is sent
    // as an explicit 0 and not left out.
    EXPECT_EQ(intCalls("SetBannerIsVisble"), std::vector<int>{c.expected});
    EXPECT_EQ(ui()->BannerShown(), c.expected == 1);
}

// Levels 46 and 47 lie on either side of the limit. The other cases use level 200, so that only
// the scene or the flag can keep the banner hidden.
INSTANTIATE_TEST_SUITE_P(
    Cases, BannerTest,
    ::testing::Values(BannerCase{"PlaySceneAtLevel47", false, 47, SCENE_GAME, 1},
                      BannerCase{"PlaySceneAtLevel46", false, 46, SCENE_GAME, 0},
                      BannerCase{"HomeScene", false, 200, SCENE_MAIN, 0},
                      BannerCase{"PickScene", false, 200, SCENE_PICK, 0},
                      BannerCase{"NoAdsFlag", true, 200, SCENE_GAME, 0}),
    lwtest::caseName);

TEST_F(CoreTest, NoAdsPurchaseHidesAShownBannerAtOnceAndOnlyOnce) {
    ui()->PlayerLevel(60);
    ui()->ShowBanner(SCENE_GAME);
    ui()->UpdateAdsStatus();  // the flag is not set yet: nothing
    lw::UserDefault::getInstance()->setBoolForKey("noabsshow", true);
    ui()->UpdateAdsStatus();
    ui()->UpdateAdsStatus();
    // The 1 comes from ShowBanner and the 0 from the first update after the flag was set. The
    // second update finds the banner already hidden and makes no call.
    EXPECT_EQ(intCalls("SetBannerIsVisble"), (std::vector<int>{1, 0}));
    EXPECT_FALSE(ui()->BannerShown());
}

TEST_F(CoreTest, OpeningHomeArmsItAndSwitchesToTheRetainedScene) {
    installScenes();
    ui()->OpenScence(SCENE_MAIN, -1, false);
    EXPECT_EQ(ui()->CurentScene(), SCENE_MAIN);
    EXPECT_EQ(lw::Director::getInstance()->getRunningScene(), ui()->MainSceneScene());
    EXPECT_EQ(ui()->GetCurentScence(), ui()->MainSceneScene());
    // These three flags are what arming means here. The next test sees the last two stay false.
    EXPECT_TRUE(homeLayer()->UpdateIsOver());
    EXPECT_TRUE(homeLayer()->IsSendRegister());
    EXPECT_TRUE(homeLayer()->InitIsOver());
}

TEST_F(CoreTest, ReturningHomeAfterARefusedReplyDoesNotArmIt) {
    installScenes();
    // Has to be set before the switch, since OpenScence is what decides whether to arm the layer.
    // Home is still shown and UpdateIsOver is still set.
    ui()->IsGotoMainScene(true);
    ui()->OpenScence(SCENE_MAIN, -1, false);
    EXPECT_EQ(ui()->CurentScene(), SCENE_MAIN);
    EXPECT_FALSE(homeLayer()->InitIsOver());
    EXPECT_FALSE(homeLayer()->IsSendRegister());
    EXPECT_TRUE(homeLayer()->UpdateIsOver());
}

TEST_F(CoreTest, AskingForTheShowingSceneOnlyClosesItsPopups) {
    startAtHome();
    lw::Scene* home = ui()->MainSceneScene();
    // Empty nodes stand in for the popups, which are found by their tag on the scene itself.
    for (int tag : {TAG_STAGE_CLEAR, TAG_SCROLL_TIP, TAG_PAUSED}) {
        home->addChild(lw::Node::create(), 11, tag);
    }
    lw::Node* shopOwner = homeLayer();
    // The shop hangs on the layer, one level below the scene, so closing the scene's popups does
    // not reach it.
    shopOwner->addChild(lw::Node::create(), 11, TAG_SHOP);

    // Home is already showing, so this call makes no switch and only clears the popups.
    ui()->OpenScence(SCENE_MAIN, -1, false);
    EXPECT_EQ(home->getChildByTag(TAG_STAGE_CLEAR), nullptr);
    EXPECT_EQ(home->getChildByTag(TAG_SCROLL_TIP), nullptr);
    EXPECT_EQ(home->getChildByTag(TAG_PAUSED), nullptr);
    EXPECT_NE(shopOwner->getChildByTag(TAG_SHOP), nullptr) << "a shop stays on its layer";

    ui()->OpenScence(SCENE_PICK, -1, false);
    ui()->OpenScence(SCENE_PICK, -1, false);
    // One initialisation for two calls: the first opens the level select, the second finds it
    // already showing.
    EXPECT_EQ(pickLayer()->ReInitCount(), 1) << "the showing level select is not opened again";
}

TEST_F(CoreTest, PlaySceneStartsTheLevelAndAgainInPlace) {
    startAtHome();
    // Levels 3 and 4 are both open at level 5, so the clamp leaves them alone and CurLevel can be
    // compared with the index passed in.
    ui()->PlayerLevel(5);
    ui()->OpenScence(SCENE_GAME, 3, false);
    EXPECT_EQ(ui()->CurentScene(), SCENE_GAME);
    EXPECT_EQ(playLayer()->CurLevel(), 3);
    EXPECT_FALSE(playLayer()->IsActive());
    // The number of banner calls so far. Starting another level inside the play scene must not add
    // to it.
    const size_t bannerCalls = intCalls("SetBannerIsVisble").size();

    ui()->OpenScence(SCENE_GAME, 4, false);
    EXPECT_EQ(ui()->CurentScene(), SCENE_GAME);
    EXPECT_EQ(playLayer()->CurLevel(), 4);
    EXPECT_EQ(ui()->CurStage(), 4);
    EXPECT_EQ(intCalls("SetBannerIsVisble").size(), bannerCalls) << "no switch, no banner update";
}

TEST_F(CoreTest, ALevelBeyondTheTableLeavesTheGameWhereItIs) {
    startAtHome();
    // The limit is read from the table, so the test still holds when levels are added.
    const int rows = CsvReader::getInstance()->getCSVFileByName("Stage/StageLevel")->getDataSize();
    ASSERT_GT(rows, 0);
    // Lifts the player above the table. Otherwise the clamp would lower rows + 1 to an open level
    // and the missing row would never be asked for.
    ui()->PlayerLevel(rows + 10);
    ui()->GetCurentScence()->addChild(lw::Node::create(), 11, TAG_PAUSED);
    ui()->OpenScence(SCENE_GAME, rows + 1, false);
    EXPECT_EQ(ui()->CurentScene(), SCENE_MAIN);
    // The popup is gone although no switch took place, so popups are closed even when the level is
    // turned down.
    EXPECT_EQ(ui()->GetCurentScence()->getChildByTag(TAG_PAUSED), nullptr);

    const int eventRows =
        CsvReader::getInstance()->getCSVFileByName("Stage/ActiveMap")->getDataSize();
    // Event levels have no upper bound from the player's level, so one row past the end is enough
    // here.
    ui()->OpenScence(SCENE_GAME, eventRows + 1, true);
    EXPECT_EQ(ui()->CurentScene(), SCENE_MAIN);
}

TEST_F(CoreTest, SpinnerAskedForDuringLoadingShowsOnTheNextScene) {
    installScenes();
    ui()->OpenScence(SCENE_LOADING, -1, false);
    ASSERT_EQ(ui()->CurentScene(), SCENE_LOADING);
    ui()->ShowLoadingEffect();
    // During loading the request is only remembered; no spinner enters the scene map until another
    // scene opens.
    EXPECT_TRUE(ui()->PendingLoadingEffect());
    EXPECT_EQ(ui()->SceneMap().count(SCENE_WAITING), 0u);

    ui()->OpenScence(SCENE_MAIN, -1, false);
    EXPECT_FALSE(ui()->PendingLoadingEffect());
    ASSERT_EQ(ui()->SceneMap().count(SCENE_WAITING), 1u);
    // The map entry and the scene's child have to agree, because the spinner is looked up in both
    // ways.
    EXPECT_EQ(ui()->SceneMap().at(SCENE_WAITING)->getParent(), ui()->MainSceneScene());
    EXPECT_NE(ui()->MainSceneScene()->getChildByTag(TAG_WAITING), nullptr);
}

TEST_F(CoreTest, SpinnerShowsItsPictureAfterOneSecondAndTurns) {
    startAtHome();
    ui()->ShowLoadingEffect();
    auto* spinner = dynamic_cast<loadingEffect*>(ui()->SceneMap().at(SCENE_WAITING));
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->getLocalZOrder(), kZOrderWaiting);
    // The picture is the second child, so the count is asserted before it is indexed.
    ASSERT_EQ(spinner->getChildrenCount(), 2u);
    lw::Node* picture = spinner->getChildren()[1];
    EXPECT_FALSE(picture->isVisible());
    frames(55);  // under a second of frames
    EXPECT_FALSE(picture->isVisible());
    // 65 frames in all, now past the second after which the picture shows.
    frames(10);
    EXPECT_TRUE(picture->isVisible());
    const float angle = picture->getRotation();
    // The angle is read only once the picture is visible, and a quarter of the earlier run of
    // frames is enough to see it change.
    frames(15);
    EXPECT_NE(picture->getRotation(), angle) << "it turns";
}

TEST_F(CoreTest, SpinnerMovesWithASwitchAndGetsANewTimeout) {
    startAtHome();
    ui()->ShowLoadingEffect();
    auto* first = dynamic_cast<loadingEffect*>(ui()->SceneMap().at(SCENE_WAITING));
    ASSERT_NE(first, nullptr);
    ui()->ShowLoadingEffect();  // a second request shares the first spinner
    EXPECT_EQ(ui()->SceneMap().at(SCENE_WAITING), first);

    // Three seconds pass on the first spinner, so a start time carried over would differ from the
    // present time.
    advanceMs(3000);
    frames(2);
    ui()->OpenScence(SCENE_PICK, -1, false);
    EXPECT_EQ(ui()->MainSceneScene()->getChildByTag(TAG_WAITING), nullptr);
    // The old scene has lost its spinner and the new one has its own. The map has to follow, or
    // RemoveLoadingEffect below would not find the one on screen.
    auto* moved = dynamic_cast<loadingEffect*>(ui()->PickScene()->getChildByTag(TAG_WAITING));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(ui()->SceneMap().at(SCENE_WAITING), moved);
    // The timeout starts again at the switch: the spinner counts from now and not from three
    // seconds ago.
    EXPECT_FLOAT_EQ(moved->StartTime(), QRTV::syncTimer.totalSeconds);

    ui()->RemoveLoadingEffect();
    EXPECT_EQ(ui()->PickScene()->getChildByTag(TAG_WAITING), nullptr);
    EXPECT_EQ(ui()->SceneMap().count(SCENE_WAITING), 0u);
}

TEST_F(CoreTest, SpinnerTimesOutJustAfterFiveSecondsIntoTheConnectionDialog) {
    startAtHome();
    // Brings the game clock up to date before the spinner takes its start time from it.
    frame();
    ui()->ShowLoadingEffect();
    // The limit is strict: at exactly 5000 ms the spinner stays, and one more millisecond brings
    // up the dialog. The calls to frames run frames without moving this clock.
    advanceMs(5000);
    frames(3);  // the clock now reads exactly 5 s after the spinner
    EXPECT_EQ(ui()->SceneMap().count(SCENE_WAITING), 1u);
    EXPECT_EQ(ui()->ShownTipType(), TIP_NONE);

    advanceMs(1);
    frames(2);
    EXPECT_EQ(ui()->ShownTipType(), TIP_NET_ERROR);
    EXPECT_EQ(ui()->SceneMap().count(SCENE_WAITING), 0u) << "the dialog removes the spinner";
    EXPECT_EQ(ui()->MainSceneScene()->getChildByTag(TAG_WAITING), nullptr);
    // The timeout also gives up the link, so a reconnect starts from a closed connection.
    EXPECT_TRUE(netWork::getInstance()->closeRequested());
}

TEST_F(CoreTest, IdleCheckFiresOnlyAfterMoreThan1000Seconds) {
    startAtHome();
    frame();
    const float start = QRTV::syncTimer.totalSeconds;
    // The last touch and the clock both stand at 0, so the time advanced below is exactly the idle
    // time.
    ASSERT_FLOAT_EQ(ui()->LastTouchTime(), 0.f);
    ASSERT_FLOAT_EQ(start, 0.f);

    advanceMs(1'000'000);  // exactly 1000 s
    frames(3);
    EXPECT_FALSE(ui()->isCurExist(TIP_NET_ERROR));
    EXPECT_EQ(ui()->ShownTipType(), TIP_NONE);

    // One millisecond over the limit. Near 1000 a float still has steps of about 0.00006, so
    // 1000.001 compares as greater.
    advanceMs(1);
    frames(2);
    EXPECT_TRUE(ui()->isCurExist(TIP_NET_ERROR));
    frame();
    EXPECT_EQ(ui()->ShownTipType(), TIP_NET_ERROR);
    // Firing also restarts the idle time; without that the dialog would come back on the frames
    // after it is closed.
    EXPECT_GT(ui()->LastTouchTime(), 1000.f);

    // Closed, it comes back only after another 1000 s.
    ui()->RemoveTip();
    // About 999 s since the check last fired, still under the limit. The 2 s below make it about
    // 1001 s.
    advanceMs(999'000);
    frames(3);
    EXPECT_FALSE(ui()->isCurExist(TIP_NET_ERROR));
    EXPECT_EQ(ui()->ShownTipType(), TIP_NONE);
    advanceMs(2'000);
    frames(3);
    EXPECT_EQ(ui()->ShownTipType(), TIP_NET_ERROR);
}

TEST_F(CoreTest, OnlyTouchesThatNothingSwallowsResetTheIdleTime) {
    startAtHome();
    frame();
    // Moves the clock away from 0, so that a touch that counts can be told from one that does not.
    advanceMs(10'000);
    frames(2);
    lw::EventDispatcher* events = lw::Director::getInstance()->getEventDispatcher();

    ui()->ShowLoadingEffect();  // swallows every touch
    events->dispatchTouch(lw::EventTouch::EventCode::BEGAN, 0, lw::Vec2(400, 700));
    events->dispatchTouch(lw::EventTouch::EventCode::ENDED, 0, lw::Vec2(400, 700));
    // Still 0: the spinner swallowed the touch before the manager's own listener could record it.
    EXPECT_FLOAT_EQ(ui()->LastTouchTime(), 0.f);

    ui()->RemoveLoadingEffect();
    frame();
    events->dispatchTouch(lw::EventTouch::EventCode::BEGAN, 1, lw::Vec2(400, 700));
    events->dispatchTouch(lw::EventTouch::EventCode::ENDED, 1, lw::Vec2(400, 700));
    EXPECT_FLOAT_EQ(ui()->LastTouchTime(), QRTV::syncTimer.totalSeconds);
    // Rules out that the equality above holds only because both sides are 0.
    EXPECT_GE(ui()->LastTouchTime(), 10.f);
}

TEST_F(CoreTest, BackgroundDropsTheConnectionUnlessTheAppLeftForItsOwnAd) {
    startAtHome();
    netWork* net = netWork::getInstance();
    lw::Director* director = lw::Director::getInstance();

    // Marks that the app is leaving for its own ad, which makes the next move to the background
    // keep the connection.
    ui()->IsSHowAb(true);
    director->raiseComeToBackground();
    EXPECT_TRUE(ui()->IsInBackground());
    EXPECT_FALSE(net->closeRequested());

    net->markConnected();  // the purchase kept the link
    director->raiseComeToForeground();
    EXPECT_FALSE(ui()->IsInBackground());
    EXPECT_TRUE(net->getConnected());
    // Coming back with the link up starts nothing; the next test covers the return with the link
    // down.
    EXPECT_FALSE(net->isRunning()) << "no reconnect while the link is up";

    director->raiseComeToBackground();  // IsSHowAb was cleared on return
    // The same event as before, now without the flag, so the link is closed.
    EXPECT_TRUE(net->closeRequested());
    EXPECT_FALSE(net->getConnected());
}

TEST_F(CoreTest, ForegroundWithTheLinkDownClosesTheDialogAndReconnects) {
    startAtHome();
    netWork* net = netWork::getInstance();
    lw::Director* director = lw::Director::getInstance();

    director->raiseComeToForeground();  // no background before it: nothing
    EXPECT_FALSE(net->isRunning());

    ui()->ShowTip(nullptr, TIP_MESSAGE, 3, "", false);
    frame();
    ASSERT_EQ(ui()->ShownTipType(), TIP_MESSAGE);
    // Set so that the reset to false can be seen: after a reconnect the account data has to be
    // loaded again.
    ui()->DataLoadingOver(true);
    director->raiseComeToBackground();
    director->raiseComeToForeground();
    EXPECT_EQ(ui()->ShownTipType(), TIP_NONE);
    EXPECT_EQ(ui()->SceneMap().count(SCENE_TIP), 0u);
    EXPECT_TRUE(net->isRunning());
    EXPECT_FALSE(ui()->DataLoadingOver());
    // A spinner covers the scene while the connection is being made again.
    EXPECT_EQ(ui()->SceneMap().count(SCENE_WAITING), 1u);
    // The home layer is made ready for a new login, as after a first connection.
    EXPECT_EQ(homeLayer()->LoadOver(), 0);
    EXPECT_TRUE(homeLayer()->InitIsOver());
}

TEST_F(CoreTest, QuitReleasesEachSceneOnceAndStopsTheAdThreadOnlyWhenStarted) {
    // Both cases run in one test. Each pass quits the whole game, so each has to build its scenes
    // and manager again.
    for (bool adThread : {false, true}) {
        SCOPED_TRACE(adThread);
        installScenes();
        // Taken before the quit, because the manager that hands them out is gone afterwards.
        lw::Scene* scenes[] = {ui()->GamePlayScene(), ui()->MainSceneScene(), ui()->PickScene()};
        for (lw::Scene* s : scenes) s->retain();  // the test's own hold
        ui()->SetResAdThreadIsRunning(adThread);
        frame();  // drains the new scenes' deferred releases
        std::vector<unsigned> before;
        for (lw::Scene* s : scenes) before.push_back(s->getReferenceCount());
        // Only the calls made by the quit itself are to be compared.
        calls_.clear();

        ui()->QuitGame();
        EXPECT_FALSE(UiManager::hasInstance());
        // Exactly one less. A scene released twice would show two less, and a forgotten one no
        // change; the test's own hold keeps the count readable.
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(scenes[i]->getReferenceCount(), before[i] - 1);
        // The 0 asks the ad thread to stop. If the thread was never started, there must be no call
        // at all.
        EXPECT_EQ(intCalls("SetAbThreadRun"), adThread ? std::vector<int>{0} : std::vector<int>{});
        EXPECT_TRUE(lw::Director::getInstance()->isEnded());
        // Gives back the test's hold while the director still exists.
        for (lw::Scene* s : scenes) s->release();
        // The director has ended by now, so it is removed and the next pass starts with a new one.
        lw::Director::destroyInstance();
    }
}

}  // namespace
}  // namespace core_test
