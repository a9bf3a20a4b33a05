// The game clock's time-outs after a long process life and after a long stay in the
// background, with the wall clock injected: the spinner's reply time-out, the idle check, the
// play scene's effect time-out that holds the level-complete popup back, and the connect
// time-out of the network thread. Each must come on the first frame after its span, to within
// a frame, however long the process has run.

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/Event.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/TimeSource.h"
#include "engine/render/Sprite.h"
#include "net/SyncTimer.h"
#include "tests/game_net/game_frames.h"

namespace net_test {
namespace {

constexpr long long kDay = 86400LL * 1000000;  // microseconds
constexpr long long kFrame = 16667;            // one frame of 1/60 s, in microseconds
constexpr double kFrameSeconds = 1.0 / 60;

/// How long the process has run before the span is measured.
struct UptimeCase {
    const char* name;
    long long uptime;  // microseconds
};

void PrintTo(const UptimeCase& c, std::ostream* os) {
    *os << c.name;
}

const auto kUptimes = ::testing::Values(
    UptimeCase{"FreshProcess", 0}, UptimeCase{"AfterOneDay", kDay},
    UptimeCase{"AfterThreeDays", 3 * kDay}, UptimeCase{"AfterThirtyDays", 30 * kDay});

std::string uptimeName(const ::testing::TestParamInfo<UptimeCase>& info) {
    return info.param.name;
}

/// The engine side on an injected wall clock that moves only when the test moves it.
class ClockTest : public FramesTest {
protected:
    void SetUp() override {
        lw::TimeSource::setProvider([this](long& s, long& us) {
            s = static_cast<long>(wallUs_ / 1000000);
            us = static_cast<long>(wallUs_ % 1000000);
        });
        QRTV::syncTimer.reset();
        closed_ = std::make_unique<LoopbackPeer>(0, false);  // bound, never listening
        ASSERT_TRUE(closed_->ok());
        FramesTest::SetUp();
        // Any connect this test makes is refused at once; nothing reaches a real server.
        pointAt(net_, closed_->address());
    }
    void TearDown() override {
        FramesTest::TearDown();
        UiManager::getInstance()->IsSHowAb(false);
        lw::TimeSource::setProvider({});
        QRTV::syncTimer.reset();
    }

    /// One frame after `us` more of wall time.
    void frameAfter(long long us) {
        wallUs_ += us;
        tick();
    }
    /// A process that has run `uptime`, in frames a day apart at most (the clock takes each
    /// gap in at once; its steps are 32-bit milliseconds), with the player touching an empty
    /// part of the home scene before every frame.
    void liveFor(long long uptime) {
        for (long long left = uptime; left > 0; left -= kDay) {
            touchEmptySpot();
            frameAfter(std::min(left, kDay));
        }
        touchEmptySpot();
        frameAfter(kFrame);
        UiManager* ui = UiManager::getInstance();
        ASSERT_EQ(shownDialog(), nullptr);
        ASSERT_FALSE(ui->isCurExist(TIP_NET_ERROR));
        touchEmptySpot();
    }
    void touchEmptySpot() {
        const double before = QRTV::syncTimer.seconds();
        lw::EventDispatcher* events = lw::Director::getInstance()->getEventDispatcher();
        const lw::Vec2 spot(20.f, 700.f);
        events->dispatchTouch(lw::EventTouch::EventCode::BEGAN, 1, spot);
        events->dispatchTouch(lw::EventTouch::EventCode::ENDED, 1, spot);
        ASSERT_FLOAT_EQ(UiManager::getInstance()->LastTouchTime(), static_cast<float>(before))
            << "the touch reached the catch-all listener";
    }

    /// Wall-clock seconds from `startUs` to now: the truth the game clock must follow.
    double wallSince(long long startUs) const { return (wallUs_ - startUs) * 1e-6; }

    /// Runs frames of 1/60 s until the connection-lost dialog is asked for or shows; the
    /// wall-clock seconds from `startUs` at that frame, or -1 when none came within `limit`
    /// seconds. A check reads the clock of the frame before, so a time-out of T seconds
    /// arrives at most two frames after T.
    double secondsUntilConnectionDialog(long long startUs, double limit) {
        UiManager* ui = UiManager::getInstance();
        for (int i = 0; i < static_cast<int>(limit / kFrameSeconds); ++i) {
            frameAfter(kFrame);
            if (shownDialog() || ui->isCurExist(TIP_NET_ERROR)) return wallSince(startUs);
        }
        return -1;
    }

    long long wallUs_ = 1'800'000'000LL * 1000000;
    std::unique_ptr<LoopbackPeer> closed_;
};

// ---- the clock itself ----

class ClockSpanTest : public ClockTest, public ::testing::WithParamInterface<UptimeCase> {};

TEST_P(ClockSpanTest, FramesAddUpToTheWallClockHoweverLongTheProcessRan) {
    QRTV::SyncTimer clock;
    clock.update();
    for (long long left = GetParam().uptime; left > 0; left -= kDay) {
        wallUs_ += std::min(left, kDay);
        clock.update();
    }
    const double start = clock.seconds();
    for (int i = 0; i < 306; ++i) {  // 5.1 s of frames
        wallUs_ += kFrame;
        clock.update();
    }
    // getTicks counts whole milliseconds: 306 frames of 16.667 ms read as 5.100 s.
    EXPECT_NEAR(clock.seconds() - start, 5.1, 0.001);
    EXPECT_NEAR(clock.seconds(), GetParam().uptime * 1e-6 + 5.1, 0.001);
    // The float total is the precise one rounded, whatever the steps it was made of.
    EXPECT_EQ(clock.totalSeconds, static_cast<float>(clock.seconds()));
}

INSTANTIATE_TEST_SUITE_P(Uptimes, ClockSpanTest, kUptimes, uptimeName);

// ---- the spinner's reply time-out ----

class SpinnerTimeoutTest : public ClockTest, public ::testing::WithParamInterface<UptimeCase> {};

TEST_P(SpinnerTimeoutTest, RaisesTheConnectionDialogOnTheFirstFrameAfterFiveSeconds) {
    liveFor(GetParam().uptime);
    UiManager* ui = UiManager::getInstance();
    ui->ShowLoadingEffect();
    ASSERT_EQ(ui->SceneMap().count(SCENE_WAITING), 1u);
    const long long start = wallUs_;  // the clock's reading: its last update

    const double at = secondsUntilConnectionDialog(start, 10);
    ASSERT_GT(at, 0) << "the spinner never timed out";
    EXPECT_GT(at, 5.0);
    EXPECT_LE(at, 5.0 + 2 * kFrameSeconds + 1e-3);
    // The spinner runs before the manager's pump, which shows the dialog in the same frame.
    EXPECT_EQ(ui->ShownTipType(), TIP_NET_ERROR);
    EXPECT_EQ(ui->SceneMap().count(SCENE_WAITING), 0u);
}

INSTANTIATE_TEST_SUITE_P(Uptimes, SpinnerTimeoutTest, kUptimes, uptimeName);

// ---- the idle check ----

class IdleTest : public ClockTest, public ::testing::WithParamInterface<UptimeCase> {};

TEST_P(IdleTest, RaisesTheConnectionDialogOnTheFirstFrameAfterThousandSecondsWithoutATouch) {
    liveFor(GetParam().uptime);
    const long long touched = wallUs_;
    // Most of the span in one go, the last seconds frame by frame.
    frameAfter(995LL * 1000000);
    ASSERT_EQ(shownDialog(), nullptr);
    const double at = secondsUntilConnectionDialog(touched, 1010 - 995);
    ASSERT_GT(at, 0) << "the idle check never fired";
    EXPECT_GT(at, 1000.0);
    EXPECT_LE(at, 1000.0 + 2 * kFrameSeconds + 1e-3);
    frameAfter(kFrame);
    EXPECT_EQ(UiManager::getInstance()->ShownTipType(), TIP_NET_ERROR);
}

INSTANTIATE_TEST_SUITE_P(Uptimes, IdleTest, kUptimes, uptimeName);

// ---- the effect time-out that holds the level-complete popup back ----

class EffectTimeoutTest : public ClockTest, public ::testing::WithParamInterface<UptimeCase> {};

TEST_P(EffectTimeoutTest, AWordEffectThatNeverEndsStopsHoldingThePopupAfterTwoSeconds) {
    UiManager* ui = UiManager::getInstance();
    liveFor(GetParam().uptime);
    ui->OpenScence(SCENE_GAME, 1, false);
    ASSERT_EQ(ui->CurentScene(), SCENE_GAME);
    auto* play = dynamic_cast<GamePlay*>(ui->GamePlayScene()->getChildByTag(TAG_GAMEPLAY_LAYER));
    ASSERT_NE(play, nullptr);

    // A box chain cut short: its end never reports, only the time-out ends the effect.
    lw::Sprite* box = lw::Sprite::create("Common/grayMask.png");
    play->addChild(box);
    play->PlayVicAni({box}, false);
    box->stopAllActions();
    ASSERT_TRUE(play->IsPlayEffect());
    const long long start = wallUs_;
    double endedAt = -1;
    for (int i = 0; i < 240 && endedAt < 0; ++i) {
        frameAfter(kFrame);
        if (!play->IsPlayEffect()) endedAt = wallSince(start);
    }
    ASSERT_GT(endedAt, 0) << "the effect never timed out";
    EXPECT_GT(endedAt, 2.0);
    EXPECT_LE(endedAt, 2.0 + 2 * kFrameSeconds + 1e-3);
    box->removeFromParent();
    ui->OpenScence(SCENE_MAIN, -1, false);
}

INSTANTIATE_TEST_SUITE_P(Uptimes, EffectTimeoutTest, kUptimes, uptimeName);

// ---- coming back from the background ----

/// How long the app stays in the background, and whether the link stays up meanwhile (a
/// store purchase in front keeps it).
struct AwayCase {
    const char* name;
    long long away;  // microseconds
    bool keepsLink;
};

void PrintTo(const AwayCase& c, std::ostream* os) {
    *os << c.name;
}

class BackgroundTest : public ClockTest, public ::testing::WithParamInterface<AwayCase> {
protected:
    void send(const char* event) {
        lw::Director::getInstance()->getEventDispatcher()->dispatchCustomEvent(event);
    }
};

TEST_P(BackgroundTest, ComingBackCountsNoIdleTimeAndTimesOutExactlyAfterwards) {
    const AwayCase& c = GetParam();
    UiManager* ui = UiManager::getInstance();
    liveFor(kDay);
    LoopbackPeer peer;
    if (c.keepsLink) {
        ASSERT_TRUE(peer.ok());
        pointAt(net_, peer.address());
        net_->connect();
        net_->SetStartOpenConnect(true);
        ASSERT_TRUE(peer.accept());
        ASSERT_TRUE(framesUntil([this]() { return net_->getConnected(); }));
        // The login went out; its spinner is not what this test is about.
        ui->RemoveLoadingEffect();
        ui->IsSHowAb(true);
    }
    touchEmptySpot();

    send(lw::EVENT_COME_TO_BACKGROUND);
    ASSERT_EQ(net_->getConnected(), c.keepsLink);
    wallUs_ += c.away;  // no frames run in the background
    send(lw::EVENT_COME_TO_FOREGROUND);
    const double back = QRTV::syncTimer.seconds();
    const long long backUs = wallUs_;

    if (c.keepsLink) {
        // The link stayed: no login, no spinner, and no idle dialog for the time away.
        frameAfter(kFrame);  // the clock takes the time away in
        const long long returned = wallUs_;
        for (int i = 0; i < 10; ++i) frameAfter(kFrame);
        EXPECT_EQ(shownDialog(), nullptr) << "the time away counted as idle time";
        EXPECT_FALSE(ui->isCurExist(TIP_NET_ERROR));
        EXPECT_TRUE(net_->getConnected());
        // The idle check counts again from the return.
        frameAfter(995LL * 1000000);
        ASSERT_EQ(shownDialog(), nullptr);
        const double at = secondsUntilConnectionDialog(returned, 1010 - 995);
        ASSERT_GT(at, 0) << "the idle check never fired";
        EXPECT_GT(at, 1000.0);
        EXPECT_LE(at, 1000.0 + 2 * kFrameSeconds + 1e-3);
        return;
    }

    // The link was dropped: coming back logs in again under a new spinner. The clock took the
    // time away in, and the idle check does not count it.
    EXPECT_NEAR(back, 86400.0 + c.away * 1e-6, 0.1);
    EXPECT_TRUE(net_->isRunning()) << "the connection is being made again";
    EXPECT_EQ(ui->SceneMap().count(SCENE_WAITING), 1u);
    // The refused connects and the spinner end in the connection dialog 5 s later, to within a
    // frame, not at once.
    const double at = secondsUntilConnectionDialog(backUs, 10);
    ASSERT_GT(at, 0) << "nothing timed out";
    EXPECT_GT(at, 5.0);
    EXPECT_LE(at, 5.0 + 2 * kFrameSeconds + 1e-3);
    EXPECT_EQ(ui->ShownTipType(), TIP_NET_ERROR);
}

INSTANTIATE_TEST_SUITE_P(
    Stays, BackgroundTest,
    ::testing::Values(AwayCase{"TwentyMinutes", 1200LL * 1000000, false},
                      AwayCase{"SevenDays", 7 * kDay, false},
                      AwayCase{"TwentyMinutesWithTheLinkKept", 1200LL * 1000000, true}),
    [](const ::testing::TestParamInfo<AwayCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace net_test
