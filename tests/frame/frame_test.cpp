// The real game's frames drawn only where they changed since the frame before, each compared
// byte for byte with the same frame drawn whole: the home scene, the play scene mid-swipe
// and the pause dialog opening over it. A frame in which nothing moved redraws nothing, and
// a frame in which only the swipe line grows redraws a small part of the screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AssetNames.h"
#include "GamePlay.h"
#include "MainScene.h"
#include "UiManager.h"
#include "csvreader/CsvReader.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/GLView.h"
#include "engine/core/Scene.h"
#include "engine/render/DamageRedraw.h"
#include "engine/render/Label.h"
#include "engine/render/Raster.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"
#include "engine/services/FileUtils.h"
#include "engine/services/Random.h"
#include "engine/services/UserDefault.h"
#include "tests/support/GameHarness.h"

using Code = lw::EventTouch::EventCode;

namespace {

constexpr int kW = 435, kH = 715;  // the window's default size
const lw::Color4B kBlack(0, 0, 0, 255);

// What one stretch of frames did.
struct Stretch {
    int frames = 0;
    int whole = 0;      // drawn whole
    int unchanged = 0;  // nothing redrawn
    int partial = 0;    // a part redrawn
    uint64_t mostPartialPixels = 0;
};

class FrameTest : public ::testing::Test, protected lwtest::GameHarness {
protected:
    void SetUp() override {
        start(Config("lw-frame").realClock());
        lw::setRandomSeed(11);
        lwtest::openWindow(lw::Size(kW, kH));
        ASSERT_TRUE(lwtest::loadShippedSheets());
        // A returning player: the first play's how-to-play pages and the rating prompt stay
        // shut.
        store()->setIntegerForKey("first_login", 1);
        store()->setBoolForKey("rateushinted", true);
        UiManager* manager = UiManager::getInstance();
        manager->PlayerLevel(3);
        home_ = MainScene::createScene();
        ASSERT_NE(home_, nullptr);
        home_->retain();
        manager->MainSceneScene(home_);
        play_ = GamePlay::createScene(3);
        ASSERT_NE(play_, nullptr);
        play_->retain();
        manager->GamePlayScene(play_);
        damaged_.resize(kW, kH);
        whole_.resize(kW, kH);
    }
    void TearDown() override { stop(); }

    GamePlay* playLayer() { return lwtest::playLayer(); }
    void openPlay() {
        UiManager::getInstance()->OpenScence(SCENE_GAME, 3, false);
        GamePlay* layer = playLayer();
        ASSERT_NE(layer, nullptr);
        ASSERT_TRUE(lwtest::waitForIntro(layer, 300));
    }

    // Runs `n` frames: `input` (may be empty) then the engine's step; each frame is drawn
    // where it changed and compared with the same frame drawn whole.
    Stretch run(int n, const std::function<void(int)>& input = {}) {
        Stretch s;
        auto* director = lw::Director::getInstance();
        for (int i = 0; i < n; ++i) {
            if (input) input(i);
            director->mainLoop(1.f / 60.f);
            const std::vector<lw::raster::ClipRect>& rects = redraw_.draw(damaged_, kBlack);
            whole_.clear(kBlack.r, kBlack.g, kBlack.b, kBlack.a);
            lw::Renderer renderer(whole_);
            director->drawScene(renderer);
            ++s.frames;
            if (redraw_.lastWasWhole())
                ++s.whole;
            else if (redraw_.lastPixels() == 0)
                ++s.unchanged;
            else {
                ++s.partial;
                s.mostPartialPixels = std::max(s.mostPartialPixels, redraw_.lastPixels());
            }
            if (std::memcmp(damaged_.data(), whole_.data(), static_cast<size_t>(kW) * kH * 4) !=
                0) {
                ADD_FAILURE() << "frame " << i << " differs from the frame drawn whole at "
                              << firstDifference() << "; rows redrawn:" << rows(rects);
                return s;
            }
        }
        return s;
    }
    static std::string rows(const std::vector<lw::raster::ClipRect>& rects) {
        std::string out;
        for (const auto& r : rects) out += " " + std::to_string(r.y0) + "-" + std::to_string(r.y1);
        return out;
    }
    std::string firstDifference() const {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (std::memcmp(damaged_.pixel(x, y), whole_.pixel(x, y), 4) != 0)
                    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        return "nowhere";
    }

    static constexpr uint64_t kFramePixels = static_cast<uint64_t>(kW) * kH;
    lw::Scene* home_ = nullptr;
    lw::Scene* play_ = nullptr;
    lw::DamageRedraw redraw_;
    lw::Framebuffer damaged_, whole_;
};

TEST_F(FrameTest, HomeSceneDrawnWhereItChangedEqualsItDrawnWhole) {
    UiManager::getInstance()->OpenScence(SCENE_MAIN, -1, false);
    ASSERT_EQ(lw::Director::getInstance()->getRunningScene(), home_);
    const Stretch s = run(240);
    EXPECT_EQ(s.whole, 1) << "only the first frame is drawn whole";
    EXPECT_EQ(s.unchanged + s.partial, 239);
    EXPECT_GT(s.unchanged, 60) << "frames between the home animation's steps redraw nothing";
}

TEST_F(FrameTest, PlaySceneMidSwipeRedrawsOnlyAroundTheLine) {
    openPlay();
    GamePlay* layer = playLayer();
    ASSERT_FALSE(layer->wheelLabels.empty());
    std::vector<lw::Vec2> centres;
    for (const auto& entry : layer->wheelLabels)
        centres.push_back(layer->wheelPlate->convertToWorldSpace(entry.first->getPosition()));
    // At rest the scene is still: nothing is redrawn.
    const Stretch rest = run(30);
    EXPECT_EQ(rest.whole, 1);
    EXPECT_EQ(rest.unchanged, 29) << "a still play scene redraws nothing";

    auto* events = lw::Director::getInstance()->getEventDispatcher();
    events->dispatchTouch(Code::BEGAN, 1, centres[0]);
    const lw::Vec2 from = centres[0], to = centres[1];
    const Stretch swipe = run(24, [&](int i) {
        const float t = static_cast<float>(i + 1) / 24.f;
        events->dispatchTouch(Code::MOVED, 1, from + (to - from) * t);
    });
    EXPECT_EQ(swipe.whole, 0);
    EXPECT_GE(swipe.partial, 5) << "the line grew";
    EXPECT_LT(swipe.mostPartialPixels, kFramePixels / 3)
        << "a frame where the line grows redraws a part of the screen";
    EXPECT_GE(layer->currentWord.size(), 2u) << "the swipe reached the second letter";
    // The finger rests on the letter: once the letter's bounce is over nothing changes.
    const Stretch still = run(60);
    EXPECT_GE(still.unchanged, 50);
    events->dispatchTouch(Code::ENDED, 1, to);
    run(90);
}

TEST_F(FrameTest, PauseDialogOpeningDrawnWhereItChangedEqualsItDrawnWhole) {
    openPlay();
    run(10);
    GamePlay* layer = playLayer();
    layer->BackBtnCallback();  // the pause button
    ASSERT_NE(play_->getChildByTag(TAG_PAUSED), nullptr);
    // The dialog captures the screen into a render target, which draws the next frame
    // whole; its panel then scales in.
    const Stretch opening = run(90);
    EXPECT_GE(opening.whole, 1);
    EXPECT_GT(opening.unchanged, 30) << "the open dialog at rest redraws nothing";
}

}  // namespace

// A label whose new text has the same size gets a new picture of the same size: the frame
// shows the new text.
TEST_F(FrameTest, ALabelsNewTextOfTheSameSizeIsRedrawn) {
    lw::Scene* scene = lw::Scene::create();
    lw::Director::getInstance()->replaceScene(scene);
    lw::Label* label = lw::Label::createWithTTF("10", kFont, 60);
    ASSERT_NE(label, nullptr);
    label->setPosition(435.f, 715.f);
    scene->addChild(label);
    const lw::Size size = label->getContentSize();
    int changed = 0;
    const Stretch s = run(20, [&](int i) {
        label->setString(std::to_string(10 + (i % 2 ? 1 : 0) + 2 * (i / 2) % 8));
        if (label->getContentSize() == size) ++changed;
    });
    EXPECT_GT(changed, 5) << "some new texts had the same size";
    EXPECT_EQ(s.whole, 1);
}
