#pragma once
// A headless game opened on the level select, over fixture tables of known content: 40 normal
// levels (3 pages), two page rows with their own button places and a tipConfig row 1 that
// holds a "#". Each test gets a fresh manager, scenes and settings, a wall clock it moves by
// hand, and the app side's analytics and the click sounds recorded.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PickScnene.h"
#include "UiManager.h"
#include "engine/core/Event.h"
#include "engine/core/Geometry.h"
#include "engine/core/Scene.h"
#include "engine/render/Menu.h"
#include "engine/services/SimpleAudio.h"
#include "tests/support/GameHarness.h"

namespace lw {
class Sprite;
}

namespace pick_test {

inline constexpr int kLevels = 40;  // rows of the fixture "Stage/StageLevel"
inline constexpr int kPages = 3;
inline constexpr float kW = 870.f;
inline constexpr float kH = 1430.f;

/// Text of "tip/tipConfig" row 1 in the fixture ("#" stays as it is).
inline constexpr const char* kEdgeTextEnglish = "Top of the map#no more pages";
inline constexpr const char* kEdgeTextChinese = "zh top#page";

/// Bonus words of the fixture levels: "at|sat" for levels 2-5, none for the others.
inline constexpr const char* kBonusWords = "at|sat";

/// True when two points lie within `eps` of each other.
inline ::testing::AssertionResult Near(const lw::Vec2& a, const lw::Vec2& b, float eps = 0.01f) {
    if (std::abs(a.x - b.x) <= eps && std::abs(a.y - b.y) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << a.x << ", " << a.y << ") vs (" << b.x << ", " << b.y << ")";
}

/// The place of slot j (1-15) on a page of "box/PicMap" row r (0 or 1).
lw::Vec2 buttonPlace(int row, int slot);

/// Records the effects played.
class SoundLog : public lw::AudioBackend {
public:
    void preloadMusic(const std::string&) override {}
    void playMusic(const std::string&, bool) override {}
    void stopMusic() override {}
    void pauseMusic() override {}
    void resumeMusic() override {}
    void preloadEffect(const std::string&) override {}
    void playEffect(unsigned int, const std::string& path, bool, float, float, float) override {
        effects.push_back(path);
    }
    void stopEffect(unsigned int) override {}
    void stopAllEffects() override {}
    void shutdown() override {}
    std::vector<std::string> effects;
};

struct Analytics {
    std::string category, action, label;
    bool operator==(const Analytics&) const = default;
};

class PickTest : public ::testing::Test, protected lwtest::GameHarness {
protected:
    /// The window's frame in pixels; a frame taller or wider than 870 x 1430 crops the
    /// visible area (no-border policy).
    virtual lw::Size frameSize() const { return lw::Size(kW, kH); }

    void SetUp() override;
    void TearDown() override;

    PickScnene* pick() const;
    /// Opens the level select through the manager, as the game does, and runs one frame.
    void openPick();
    void openHome();

    /// Moves the wall clock by `ms` and runs one frame (the game clock follows).
    void advance(long long ms);

    // ---- injected input ----
    void touch(lw::EventTouch::EventCode code, const lw::Vec2& at);
    void tap(const lw::Vec2& at);
    /// A one-finger drag from `from` by `steps` moves of `step` each, then the lift.
    void drag(const lw::Vec2& from, const lw::Vec2& step, int steps);
    void keyReleased(int code);

    // ---- what the level select shows ----
    /// The cell in use for `page`, or null when it is not in view.
    lw::TableViewCell* cell(int page) const;
    /// The button of slot j (1-15) on a page in view, or null.
    lw::Sprite* button(int page, int slot) const;
    /// Where a button is drawn, in world coordinates.
    static lw::Vec2 drawnAt(lw::Node* node);
    float offsetY() const;
    /// The toast on the level-select layer (child tag 101), or null.
    lw::Node* toast() const;
    std::string toastText() const;

    std::vector<Analytics> analytics_;
    SoundLog sounds_;
};

}  // namespace pick_test
