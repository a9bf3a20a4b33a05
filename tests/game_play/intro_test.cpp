// The wheel intro at a level start, the how-to-play pages of the first play and the rating
// prompt, run through the engine's frame loop.
#include <gtest/gtest.h>

#include <ostream>

#include "TutorialLayer.h"
#include "UiManager.h"
#include "engine/core/Director.h"
#include "engine/render/Sprite.h"
#include "engine/services/UserDefault.h"
#include "tests/game_play/play_env.h"

namespace {

lw::UserDefault* settings() {
    return lw::UserDefault::getInstance();
}

// Either query naming TIP_RATE_US counts as asked, so a prompt left from an earlier start would
// count too. Tests that start a level twice call clearTips in between.
bool rateAsked() {
    UiManager* m = UiManager::getInstance();
    return m->isCurExist(TIP_RATE_US) || m->ShownTipType() == TIP_RATE_US;
}

// Half a unit of slack on each axis takes up the rounding of the moving actions; the text in what
// tells failures of several nodes apart.
void expectAt(const lw::Node* node, const lw::Vec2& at, const char* what) {
    EXPECT_NEAR(node->getPosition().x, at.x, 0.5f) << what;
    EXPECT_NEAR(node->getPosition().y, at.y, 0.5f) << what;
}

class Intro : public gp::PlayTest {
protected:
    // Deleting the keys makes integer reads fall back to 0, which the checks of
    // first_login_help_layer rely on. Tutorial pages left on the play layer would be mistaken for
    // pages opened by the level start under test, so they go as well.
    void SetUp() override {
        gp::PlayTest::SetUp();
        clearTips();
        settings()->deleteValueForKey("ratenum");
        settings()->deleteValueForKey("beginlevel");
        settings()->deleteValueForKey("first_login_help_layer");
        gp::play()->removeChildByTag(GamePlay::TAG_TUTORIAL);
    }
    // Leaves first_login at 1 and rateushinted at true, so that tests run later meet neither the
    // how-to-play pages nor the rating prompt unless they set the keys themselves.
    void TearDown() override {
        clearTips();
        gp::play()->removeChildByTag(GamePlay::TAG_TUTORIAL);
        settings()->setIntegerForKey("first_login", 1);
        settings()->setBoolForKey("rateushinted", true);
        gp::PlayTest::TearDown();
    }
    static void clearTips() {
        UiManager::getInstance()->ClearShowTip();
        UiManager::getInstance()->RemoveTip();
    }
};

// The window is 870 x 1430 and the plate 480 x 480 in the fixture.
TEST_F(Intro, PointsFollowTheWindowAndPlateSize) {
    gp::open(gp::kCat);
    GamePlay* p = gp::play();
    const float ww = 870.f, wh = 1430.f, pw = gp::kPlateSize, ph = gp::kPlateSize;
    // With these sizes the plate goes from (1350, -480) to (435, 386.1). The hand starts at (1566,
    // -696), further out on the same side, and aims at (651, 170.1), which is 216 right of and
    // below the resting plate's centre.
    struct Case {
        const char* name;
        lw::Vec2 got, want;
    } cases[] = {
        {"start", p->IntroStart(), {ww + pw, -ph}},
        {"hand start", p->IntroHandStart(), {ww + 1.45f * pw, -1.45f * ph}},
        {"rest", p->IntroRest(), {ww / 2, 0.27f * wh}},
        {"hand target", p->IntroHandTarget(), {ww / 2 + 0.45f * pw, 0.27f * wh - 0.45f * ph}},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.got.x, c.want.x) << c.name;
        EXPECT_FLOAT_EQ(c.got.y, c.want.y) << c.name;
    }
}

TEST_F(Intro, PlatesArriveAfterOneSecondAndTheHandEndsTheIntroAt2_4s) {
    // With false as the third argument the level is left at the first moment of the intro, so the
    // frames below can step through it.
    gp::open(gp::kCat, false, false);
    GamePlay* p = gp::play();
    ASSERT_TRUE(p->IntroRunning());
    expectAt(p->wheelPlate, p->IntroStart(), "plate at the start");
    expectAt(p->wheelShadow, p->IntroStart(), "shadow at the start");
    expectAt(p->introHand, p->IntroHandStart(), "hand at its start");

    frames(30);  // about half way, on the straight line from the corner to the rest
    const lw::Vec2 from = p->IntroStart(), to = p->IntroRest(), at = p->wheelPlate->getPosition();
    // The share travelled is taken from x alone, and y must then match the same share. This checks
    // the straight line whatever the easing: at a share of 0.5 the plate stands at x 892.5 and y
    // about -47.
    const float share = (from.x - at.x) / (from.x - to.x);
    EXPECT_GT(share, 0.4f);
    EXPECT_LT(share, 0.6f);
    EXPECT_NEAR(at.y, from.y + share * (to.y - from.y), 0.5f);

    frames(31);  // just past 1 s
    expectAt(p->wheelPlate, p->IntroRest(), "plate at rest");
    expectAt(p->wheelShadow, p->IntroRest(), "shadow at rest");
    EXPECT_NEAR(p->introHand->getPosition().x, p->IntroHandTarget().x, 0.5f);
    EXPECT_TRUE(p->IntroRunning());

    // 30 + 31 + 80 frames make 141, or 2.35 s at 60 frames a second. The two strict bounds on x
    // show that the hand has left its target and has not yet reached its start.
    frames(80);  // 2.35 s: the hand is still on its way back
    EXPECT_TRUE(p->IntroRunning());
    EXPECT_GT(p->introHand->getPosition().x, p->IntroHandTarget().x);
    EXPECT_LT(p->introHand->getPosition().x, p->IntroHandStart().x - 1.f);

    frames(5);  // past 2.4 s
    EXPECT_FALSE(p->IntroRunning());
    expectAt(p->introHand, p->IntroHandStart(), "hand back off the screen");
    expectAt(p->wheelPlate, p->IntroRest(), "plate at rest at the end");
}

TEST_F(Intro, ALevelStartDuringTheIntroRestartsTheSlideFromTheCorner) {
    gp::open(gp::kCat, false, false);
    GamePlay* p = gp::play();
    frames(40);
    // Guards the test's premise: unless the plate has left the corner, finding it there after the
    // second start would prove nothing.
    ASSERT_LT(p->wheelPlate->getPosition().x, p->IntroStart().x - 1.f);
    gp::open(gp::kApple, false, false);
    expectAt(p->wheelPlate, p->IntroStart(), "plate back at the start");
    expectAt(p->introHand, p->IntroHandStart(), "hand back at its start");
    frames(40);  // the first intro's end would fall here; this one is still running
    EXPECT_TRUE(p->IntroRunning());
    // 80 frames after the first start, the first slide of one second would have put the plate at
    // rest. Still being short of it shows that the second slide alone moves the plate.
    EXPECT_GT(p->wheelPlate->getPosition().x, p->IntroRest().x + 1.f);
    // 40 + 110 frames are 2.5 s after the second start, just past the 2.4 s the intro lasts.
    frames(110);
    EXPECT_FALSE(p->IntroRunning());
    expectAt(p->wheelPlate, p->IntroRest(), "plate at rest");
}

TEST_F(Intro, LettersSwipedAfterTheIntroFindTheWord) {
    gp::open(gp::kCat);
    gp::swipe("cat");
    EXPECT_EQ(gp::shown("cat"), "cat");
}

// The first-play and rating rules, checked once the intro would be over.
struct StartCase {
    const char* name;
    int firstLogin;
    bool rateHinted;
    // In the rows that expect the prompt, beginLevel plus rateNum equals playerLevel: 2 + 10 = 12
    // and 0 + 1 = 1. PlayerPastTheCount has 14 against 12 and expects none.
    int beginLevel, rateNum, playerLevel, level;
    bool event;
    // Expected results. In the table tutorial and slides are opposites: a start that opens the
    // how-to-play pages puts the plate at rest at once.
    bool tutorial, slides, rate;
};

// GoogleTest finds this overload through the argument's type and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class IntroRules : public Intro, public ::testing::WithParamInterface<StartCase> {};

TEST_P(IntroRules, Start) {
    const StartCase& c = GetParam();
    // The settings and the player level have to be in place before gp::open, because the level
    // start decides from them.
    settings()->setIntegerForKey("first_login", c.firstLogin);
    settings()->setBoolForKey("rateushinted", c.rateHinted);
    settings()->setIntegerForKey("beginlevel", c.beginLevel);
    settings()->setIntegerForKey("ratenum", c.rateNum);
    setPlayerLevel(c.playerLevel);
    gp::open(c.level, c.event, false);
    GamePlay* p = gp::play();
    const bool atStart = p->wheelPlate->getPosition().x > p->IntroRest().x + 1.f;
    EXPECT_EQ(atStart, c.slides);
    EXPECT_EQ(p->getChildByTag(GamePlay::TAG_TUTORIAL) != nullptr, c.tutorial) << "at the start";
    // 150 frames are 2.5 s, longer than the intro, so the plate must be at rest whether or not it
    // slid.
    frames(150);
    // An assertion rather than an expectation, since the branch below dereferences the child.
    ASSERT_EQ(p->getChildByTag(GamePlay::TAG_TUTORIAL) != nullptr, c.tutorial);
    if (c.tutorial) {
        EXPECT_EQ(p->getChildByTag(GamePlay::TAG_TUTORIAL)->getLocalZOrder(), TutorialLayer::kZ);
        EXPECT_EQ(settings()->getIntegerForKey("first_login_help_layer"), 1);
    } else {
        EXPECT_EQ(settings()->getIntegerForKey("first_login_help_layer"), 0);
    }
    // Holds for the first-play rows too, which begin with 0: the start itself marks the first play
    // as done.
    EXPECT_EQ(settings()->getIntegerForKey("first_login"), 1);
    expectAt(p->wheelPlate, p->IntroRest(), "plate at rest");
    EXPECT_EQ(rateAsked(), c.rate);
    // The flag turns true only together with the prompt. A start that does not ask leaves it as it
    // was, so the prompt can still come later.
    EXPECT_EQ(settings()->getBoolForKey("rateushinted"), c.rateHinted || c.rate);
}

// FirstPlayOnTheRatingLevel meets the same count as RatingLevel, 2 + 10 = 12, yet expects no
// prompt: the how-to-play pages take precedence.
INSTANTIATE_TEST_SUITE_P(
    Rules, IntroRules,
    ::testing::Values(
        // name, first_login, rateushinted, beginlevel, ratenum, player, level, event,
        // tutorial, slides, rate
        StartCase{"FirstPlay", 0, false, 0, 0, 21, gp::kCat, false, true, false, false},
        StartCase{"FirstPlayOnTheRatingLevel", 0, false, 2, 10, 12, 12, false, true, false, false},
        StartCase{"PlayedBefore", 1, false, 0, 0, 21, gp::kCat, false, false, true, false},
        StartCase{"RatingLevel", 1, false, 2, 10, 12, 12, false, false, true, true},
        StartCase{"RatingAlreadyAsked", 1, true, 2, 10, 12, 12, false, false, true, false},
        StartCase{"ReplayOfAnEarlierLevel", 1, false, 2, 10, 12, 1, false, false, true, false},
        StartCase{"PlayerPastTheCount", 1, false, 2, 10, 14, 14, false, false, true, false},
        StartCase{"EventLevelNumberedLikeThePlayer", 1, false, 0, 1, 1, gp::kSun, true, false, true,
                  true}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

TEST_F(Intro, TheRatingLevelAsksOnlyOnce) {
    settings()->setBoolForKey("rateushinted", false);
    settings()->setIntegerForKey("beginlevel", 2);
    settings()->setIntegerForKey("ratenum", 10);
    setPlayerLevel(gp::kApple);
    gp::open(gp::kApple);
    ASSERT_TRUE(rateAsked());
    // Takes the first prompt away while keeping the settings, so that only the stored flag can
    // hold back the second one.
    clearTips();
    gp::open(gp::kApple);
    EXPECT_FALSE(rateAsked());
    gp::open(gp::kCat);
    EXPECT_FALSE(rateAsked());
}

TEST_F(Intro, TheHowToPlayPagesOpenOnlyOnTheFirstPlay) {
    settings()->setIntegerForKey("first_login", 0);
    gp::open(gp::kCat, false, false);
    GamePlay* p = gp::play();
    ASSERT_NE(p->getChildByTag(GamePlay::TAG_TUTORIAL), nullptr);
    expectAt(p->wheelPlate, p->IntroRest(), "plate at rest at once");
    expectAt(p->introHand, p->IntroHandStart(), "hand off the screen");
    // Undoes both traces of the first opening, the layer and its flag, so the checks after the
    // next start can see whether it sets them again.
    p->removeChildByTag(GamePlay::TAG_TUTORIAL);
    settings()->deleteValueForKey("first_login_help_layer");

    gp::open(gp::kApple);
    EXPECT_EQ(p->getChildByTag(GamePlay::TAG_TUTORIAL), nullptr);
    EXPECT_EQ(settings()->getIntegerForKey("first_login_help_layer"), 0);
}

}  // namespace
