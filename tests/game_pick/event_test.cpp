// The event widgets of the level select: when they show, the countdown on the game clock,
// and the swing and spin that restart at every opening.

#include <cmath>
#include <limits>

#include "MainScene.h"
#include "engine/render/Label.h"
#include "engine/render/Menu.h"
#include "engine/render/Sprite.h"
#include "net/SyncTimer.h"
#include "tests/game_pick/pick_env.h"

namespace pick_test {
namespace {

class EventTest : public PickTest {
protected:
    void SetUp() override {
        PickTest::SetUp();
        ui()->VersionCode(7);
        ui()->ActiveVersion(7);
        setEventText("Independence Day");
    }
    void setEventText(const std::string& text) {
        dynamic_cast<MainScene*>(ui()->MainSceneScene()->getChildByTag(TAG_MAIN_LAYER))
            ->StrActiveText(text);
    }
    /// The event window [start, start + seconds), received at game-clock time `at`.
    void window(float seconds, float at) {
        ui()->StartTime(1'800'000'000LL);
        ui()->EndTime(1'800'000'000LL + static_cast<long long>(seconds));
        ui()->LastSysTime(at);
    }
    /// Shown state of the event button, the glow, the time box and the time label.
    std::string widgets() const {
        std::string s;
        s += pick()->ActivityButton()->isVisible() ? 'B' : '-';
        s += pick()->Glow()->isVisible() ? 'G' : '-';
        s += pick()->TimeBox()->isVisible() ? 'T' : '-';
        s += pick()->TimeLabel()->isVisible() ? 'L' : '-';
        return s;
    }
    std::string timeText() const { return pick()->TimeLabel()->getString(); }
};

struct ShowCase {
    int versionCode, activeVersion;
    const char* text;
    const char* shown;
};

TEST_F(EventTest, TheWidgetsShowForARunningEventOfThisVersion) {
    const ShowCase cases[] = {
        {7, 7, "Independence Day", "BGTL"},
        {8, 7, "Independence Day", "BGTL"},
        {6, 7, "Independence Day", "----"},  // the app is older than the event
        {7, 7, "", "----"},                  // no event text
    };
    window(3600, 0);
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.versionCode << " " << c.activeVersion << " '" << c.text << "'");
        ui()->VersionCode(c.versionCode);
        ui()->ActiveVersion(c.activeVersion);
        setEventText(c.text);
        openPick();
        EXPECT_EQ(widgets(), c.shown);
        openHome();
    }
}

TEST_F(EventTest, TheCountdownReadsTheGameClockEveryFrame) {
    window(3726, 0);
    openPick();  // the clock's first update adds nothing
    EXPECT_EQ(timeText(), "1: 2: 6");
    advance(100);
    EXPECT_EQ(timeText(), "1: 2: 5");  // 3725.9 s
    advance(3'600'000);
    EXPECT_EQ(timeText(), "0: 2: 5");
    advance(125'000);
    EXPECT_EQ(timeText(), "0: 0: 0");  // 0.9 s left
    EXPECT_EQ(widgets(), "BGTL");
    advance(1'000);
    EXPECT_EQ(widgets(), "----") << "hidden at the first frame with no time left";

    // A later window does not bring them back while the scene stays...
    window(100'000, QRTV::syncTimer.totalSeconds);
    frames(3);
    EXPECT_EQ(widgets(), "----");
    // ...the next opening does.
    openHome();
    openPick();
    EXPECT_EQ(widgets(), "BGTL");
    EXPECT_EQ(timeText(), "27: 46: 40");
}

TEST_F(EventTest, TheWindowCountsFromWhenItWasReceived) {
    advance(1'000);   // the clock's first update: it reads 0
    advance(61'000);  // and now 61 s
    window(120, 30);  // received 31 s ago
    openPick();
    EXPECT_EQ(timeText(), "0: 1: 29");
}

TEST_F(EventTest, FarApartServerTimesShowTheLongestCountdown) {
    ui()->StartTime(std::numeric_limits<long long>::min());
    ui()->EndTime(std::numeric_limits<long long>::max());
    ui()->LastSysTime(0);
    openPick();
    EXPECT_EQ(widgets(), "BGTL");
    EXPECT_EQ(timeText(), "2500000056210591: 17: 20");
}

TEST_F(EventTest, TheCountdownRestartsAtEveryOpening) {
    window(1000, 0);
    openPick();
    EXPECT_EQ(timeText(), "0: 16: 40");
    openHome();
    advance(10'000);
    EXPECT_EQ(timeText(), "0: 16: 40") << "the level select's timer stops with its scene";
    openPick();
    advance(5'000);
    EXPECT_EQ(timeText(), "0: 16: 25");
}

TEST_F(EventTest, TheButtonSwingsAndTheGlowSpinsOnceAfterEveryOpening) {
    window(100'000, 0);
    for (int opening = 0; opening < 3; ++opening) {
        SCOPED_TRACE(opening);
        openPick();
        lw::MenuItem* button = pick()->ActivityButton();
        lw::Sprite* glow = pick()->Glow();
        EXPECT_NEAR(button->getRotation(), 20.f, 0.5f);
        const float glowStart = glow->getRotation();
        float lowest = 90.f;
        for (int i = 0; i < 60; ++i) {
            advance(17);
            lowest = std::min(lowest, button->getRotation());
        }
        EXPECT_NEAR(lowest, 0.f, 0.5f) << "swings down to 0 in the first second";
        EXPECT_NEAR(glow->getRotation() - glowStart, 90.f, 5.f) << "90 degrees a second";
        float highest = 0.f;
        for (int i = 0; i < 60; ++i) {
            advance(17);
            highest = std::max(highest, button->getRotation());
        }
        EXPECT_NEAR(highest, 20.f, 0.5f) << "and back up in the next";
        EXPECT_NEAR(glow->getRotation() - glowStart, 180.f, 7.f);
        openHome();
    }
}

}  // namespace
}  // namespace pick_test
