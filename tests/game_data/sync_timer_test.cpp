// The game clock: steps follow the injected time of day, a clock set back restarts it.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/TimeSource.h"
#include "net/SyncTimer.h"

namespace {

class GameClock : public ::testing::Test {
protected:
    void SetUp() override {
        lw::TimeSource::setProvider([this](long& seconds, long& microseconds) {
            seconds = static_cast<long>(nowMs_ / 1000);
            microseconds = static_cast<long>((nowMs_ % 1000) * 1000);
        });
    }
    void TearDown() override { lw::TimeSource::setProvider({}); }

    void setNow(int64_t ms) { nowMs_ = ms; }
    void advance(int64_t ms) { nowMs_ += ms; }

    int64_t nowMs_ = 1'700'000'000'123;  // an ordinary time of day, in milliseconds
};

TEST_F(GameClock, TicksAreTimeOfDayMillisecondsIn32Bits) {
    setNow(1'700'000'000'123);
    EXPECT_EQ(QRTV::getTicks(), static_cast<int32_t>(static_cast<uint32_t>(1'700'000'000'123)));
    setNow(5'250);
    EXPECT_EQ(QRTV::getTicks(), 5250);
}

TEST_F(GameClock, StandsStillUntilUpdatedAndStartsAtZero) {
    QRTV::SyncTimer clock;
    EXPECT_EQ(clock.totalSeconds, 0.0f);
    EXPECT_EQ(clock.timeScale, 1.0f);
    advance(5'000);
    EXPECT_EQ(clock.totalSeconds, 0.0f);  // nothing happens without an update
    clock.update();
    EXPECT_EQ(clock.totalSeconds, 0.0f);  // the first update adds nothing
    EXPECT_EQ(clock.startTicks, QRTV::getTicks());
}

TEST_F(GameClock, UpdatesAddTheWallTimeBetweenThem) {
    struct Step {
        int64_t advanceMs;
        float totalSeconds;
        int32_t totalMs;
    };
    // 250 ms, a frame, a minute in the background, and an update with no time passed.
    const Step steps[] = {
        {250, 0.25f, 250}, {16, 0.266f, 266}, {60'000, 60.266f, 60'266}, {0, 60.266f, 60'266}};
    QRTV::SyncTimer clock;
    clock.update();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.advanceMs);
        advance(s.advanceMs);
        clock.update();
        EXPECT_NEAR(clock.totalSeconds, s.totalSeconds, 1e-4);
        EXPECT_EQ(clock.totalMilliseconds, s.totalMs);
        EXPECT_EQ(clock.elapsedMilliseconds, static_cast<uint32_t>(s.totalMs));
        EXPECT_NEAR(clock.elapsedSeconds, s.totalSeconds, 1e-4);
    }
}

TEST_F(GameClock, ClockSetBackRestartsFromZero) {
    QRTV::SyncTimer clock;
    clock.update();
    advance(10'000);
    clock.update();
    ASSERT_NEAR(clock.totalSeconds, 10.0f, 1e-4);

    advance(-3'600'000);  // the wall clock goes back one hour
    clock.update();
    EXPECT_EQ(clock.totalSeconds, 0.0f);
    EXPECT_EQ(clock.totalMilliseconds, 0);
    EXPECT_EQ(clock.elapsedMilliseconds, 0u);
    EXPECT_EQ(clock.startTicks, QRTV::getTicks());

    advance(500);
    clock.update();
    EXPECT_NEAR(clock.totalSeconds, 0.5f, 1e-4);
    EXPECT_EQ(clock.totalMilliseconds, 500);
}

TEST_F(GameClock, TimeScaleScalesTheTotalsButNotTheElapsedTime) {
    QRTV::SyncTimer clock;
    clock.timeScale = 2.0f;
    clock.update();
    advance(100);
    clock.update();
    EXPECT_EQ(clock.totalMilliseconds, 200);
    EXPECT_NEAR(clock.totalSeconds, 0.2f, 1e-5);
    EXPECT_EQ(clock.elapsedMilliseconds, 100u);
    EXPECT_NEAR(clock.elapsedSeconds, 0.1f, 1e-5);

    clock.timeScale = 0.5f;
    advance(3);
    clock.update();
    EXPECT_EQ(clock.totalMilliseconds, 201);  // the integer part of 1.5
    EXPECT_NEAR(clock.totalSeconds, 0.2015f, 1e-5);
}

TEST_F(GameClock, StepAcrossTheTickWrapIsTheTrueDifference) {
    // Times of day whose millisecond count passes 2^31 and 2^32 between two updates.
    const int64_t wraps[] = {(int64_t{1} << 31) - 100, (int64_t{1} << 32) - 100,
                             (int64_t{3} << 32) - 7};
    for (int64_t before : wraps) {
        SCOPED_TRACE(before);
        setNow(before);
        QRTV::SyncTimer clock;
        clock.update();
        advance(250);
        clock.update();
        EXPECT_EQ(clock.totalMilliseconds, 250);
        EXPECT_NEAR(clock.totalSeconds, 0.25f, 1e-5);
        advance(1'000);
        clock.update();
        EXPECT_EQ(clock.totalMilliseconds, 1'250);
    }
}

TEST_F(GameClock, ResetStartsAgain) {
    QRTV::SyncTimer clock;
    clock.timeScale = 3.0f;
    clock.update();
    advance(400);
    clock.update();
    clock.reset();
    EXPECT_EQ(clock.totalSeconds, 0.0f);
    EXPECT_EQ(clock.totalMilliseconds, 0);
    EXPECT_EQ(clock.timeScale, 1.0f);
    EXPECT_EQ(clock.elapsedMilliseconds, 0u);
    EXPECT_EQ(clock.startTicks, 0);
    advance(400);
    clock.update();  // a fresh start: adds nothing
    EXPECT_EQ(clock.totalMilliseconds, 0);
}

// The game's one clock behaves as any other; that the manager's frames update it is tested
// with the game (game_core: EachFrameUpdatesTheGameClockAfterThePacketPump).
TEST_F(GameClock, GlobalClockAddsTheTimeBetweenItsUpdates) {
    QRTV::syncTimer.reset();
    QRTV::syncTimer.update();
    advance(1'500);
    QRTV::syncTimer.update();
    EXPECT_NEAR(QRTV::syncTimer.totalSeconds, 1.5f, 1e-4);
    QRTV::syncTimer.reset();
}

}  // namespace
