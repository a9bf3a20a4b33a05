// Start-up through the application object and the loading scene, the entry hook, and sound.

#include <chrono>
#include <thread>

#include "AppDelegate.h"
#include "Loading.h"
#include "SoundManager.h"
#include "csvreader/CsvReader.h"
#include "engine/core/GLView.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"
#include "engine/services/Log.h"
#include "engine/services/SimpleAudio.h"
#include "platform/AppEntry.h"
#include "tests/game_core/core_env.h"

namespace core_test {
namespace {

// Fixture for tests that launch the application for real. It strips the resource search paths
// first, so a launch that fails to add its own cannot find the shipped tables, and it can keep the
// loading layer alive past the scene change.
class StartUpTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Resources are found only through the search path that the launch adds.
        lw::FileUtils* files = lw::FileUtils::getInstance();
        // The root is the parent of the resource directory, because the launch adds the relative
        // path "res" and lookups join the two.
        files->setResourceRoot(std::filesystem::path(LW_RES_DIR).parent_path().string());
        // Must follow the base set-up, so that no path set there can hide a launch that adds none.
        files->setSearchPaths({});
    }
    void TearDown() override {
        // Stays null in tests that never retain the layer, or that stop at an assertion before
        // doing so.
        if (loading_) loading_->release();
        quitBeforeTheTextureCache();
        CoreTest::TearDown();
    }
    // Holds one reference of its own once set, balanced by the release in TearDown.
    Loading* loading_ = nullptr;
};

TEST_F(StartUpTest, LaunchConfiguresTheViewAndOpensTheLoadingScene) {
    GameApp app;
    app.initGLContextAttrs();
    const lw::GLContextAttrs attrs = lw::GLView::getGLContextAttrs();
    EXPECT_EQ(attrs.redBits, 8);
    EXPECT_EQ(attrs.alphaBits, 8);
    EXPECT_EQ(attrs.depthBits, 24);
    EXPECT_EQ(attrs.stencilBits, 8);

    EXPECT_TRUE(app.applicationDidFinishLaunching());
    lw::Director* director = lw::Director::getInstance();
    ASSERT_NE(director->getOpenGLView(), nullptr);
    EXPECT_EQ(director->getOpenGLView()->getViewName(), "Lorwick");
    EXPECT_EQ(director->getOpenGLView()->getResolutionPolicy(), lw::ResolutionPolicy::NO_BORDER);
    // 870 x 1430 is exactly twice the 435 x 715 default window, so at that size both axes scale by
    // 0.5 and NO_BORDER has nothing to crop.
    EXPECT_EQ(director->getOpenGLView()->getDesignResolutionSize().width, 870.f);
    EXPECT_EQ(director->getOpenGLView()->getDesignResolutionSize().height, 1430.f);
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.f / 60.f);
    EXPECT_FALSE(director->isDisplayStats());
    const auto& paths = lw::FileUtils::getInstance()->getSearchPaths();
    ASSERT_FALSE(paths.empty());
    // Only the last entry is pinned, so the launch may put other paths before it.
    EXPECT_EQ(paths.back(), "res");
    EXPECT_EQ(ui()->CurentScene(), SCENE_LOADING);
    EXPECT_NE(director->getRunningScene()->getChildByTag(TAG_LOADING_LAYER), nullptr);

    // A second launch keeps the view; the loading scene shows already, so asking for it
    // again changes nothing.
    lw::GLView* view = director->getOpenGLView();
    lw::Scene* firstLoading = director->getRunningScene();
    EXPECT_TRUE(app.applicationDidFinishLaunching());
    EXPECT_EQ(director->getOpenGLView(), view);
    EXPECT_EQ(ui()->CurentScene(), SCENE_LOADING);
    EXPECT_EQ(director->getRunningScene(), firstLoading);

    // Background and foreground only stop and restart the frame loop.
    app.applicationDidEnterBackground();
    EXPECT_TRUE(director->isAnimationStopped());
    app.applicationWillEnterForeground();
    EXPECT_FALSE(director->isAnimationStopped());
}

TEST_F(StartUpTest, LoadingBuildsTheThreeScenesAndOpensHomeAfterTwoSeconds) {
    GameApp app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    lw::Director* director = lw::Director::getInstance();
    loading_ =
        dynamic_cast<Loading*>(director->getRunningScene()->getChildByTag(TAG_LOADING_LAYER));
    ASSERT_NE(loading_, nullptr);
    // The hand-over replaces the loading scene, yet Finished and Percent are read afterwards, so
    // the layer needs a reference that outlives its scene.
    loading_->retain();
    // List images + effect rows + images + the 3 scenes, from the shipped tables.
    const float expectedTotal = static_cast<float>(
        CsvReader::getInstance()->getCSVFileByName("Loading/LoadingListImage")->getDataSize() +
        CsvReader::getInstance()->getCSVFileByName("Loading/LoadingEffect")->getDataSize() +
        CsvReader::getInstance()->getCSVFileByName("Loading/LoadingImage")->getDataSize() + 3);
    // Each table row counts as one step: tables of 4, 5 and 6 rows would give 4 + 5 + 6 + 3 = 18.
    // Whole numbers this small are exact in a float, so plain equality is enough.
    EXPECT_EQ(loading_->TotalSteps(), expectedTotal);
    EXPECT_FALSE(ui()->DataLoadingOver());

    int frameCount = 0;
    float handOverClock = -1.f;
    // The cap turns a loader that never finishes into a failed assertion instead of a hang. 3000
    // frames of 10 ms are 30 simulated seconds, against about 200 frames for the two-second
    // minimum.
    for (; frameCount < 3000 && ui()->CurentScene() != SCENE_MAIN; ++frameCount) {
        // The clock step and the frame's delta are the same 10 ms and must be changed together, or
        // the two measures of time drift apart.
        advanceMs(10);
        frame(0.010f);
        // Taken in the very frame that switches scenes, so the value is the time of the hand-over
        // itself.
        if (ui()->CurentScene() == SCENE_MAIN) handOverClock = QRTV::syncTimer.totalSeconds;
        // Simulated time runs faster than real time. While textures are pending, a real
        // millisecond lets the asynchronous loads progress, otherwise the frame cap could be used
        // up before they finish.
        if (lw::TextureCache::getInstance()->pendingAsyncCount() > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_EQ(ui()->CurentScene(), SCENE_MAIN) << "after " << frameCount << " frames";
    EXPECT_TRUE(loading_->Finished());
    EXPECT_FLOAT_EQ(loading_->Percent(), 100.f);
    // The margin below 2 absorbs rounding, since 0.01 has no exact float form and some 200
    // additions of it may not land on 2.
    EXPECT_GE(handOverClock, 1.99f) << "at least 2 s on screen";
    ASSERT_NE(ui()->MainSceneScene(), nullptr);
    ASSERT_NE(ui()->GamePlayScene(), nullptr);
    ASSERT_NE(ui()->PickScene(), nullptr);
    EXPECT_EQ(director->getRunningScene(), ui()->MainSceneScene());
    EXPECT_TRUE(homeLayer()->UpdateIsOver());

    // The connection has been started: the spinner is up on the home scene.
    EXPECT_TRUE(netWork::getInstance()->isRunning());
    EXPECT_NE(ui()->MainSceneScene()->getChildByTag(TAG_WAITING), nullptr);

    // The sheets of "Loading/LoadingListImage" are in the frame cache.
    EXPECT_TRUE(lw::SpriteFrameCache::getInstance()->hasSpriteFrame("Common/huan_cun.png"));
}

TEST_F(CoreTest, EntryHookCreatesOneApplicationObject) {
    std::vector<std::string> lines;
    // Keeps only the tags. The sink refers to a local vector, so it has to be replaced before the
    // test returns.
    lw::setLogSink([&lines](const std::string& tag, const std::string&) { lines.push_back(tag); });
    lorwick_app_init(nullptr);
    lw::Application* first = lw::Application::getInstance();
    lorwick_app_init(nullptr);
    lw::setLogSink({});
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<GameApp*>(first), nullptr);
    EXPECT_EQ(lw::Application::getInstance(), first);
    // Two calls of the hook leave a single "main" line, so the second call neither logs nor
    // replaces the object.
    EXPECT_EQ(lines, std::vector<std::string>{"main"});
}

class SoundTest : public CoreTest {
protected:
    void TearDown() override {
        // Audio is a singleton, so it is shut down here to keep playing music and active effects
        // from reaching the next test.
        lw::SimpleAudio::getInstance()->end();
        CoreTest::TearDown();
    }
    lw::SimpleAudio* audio() { return lw::SimpleAudio::getInstance(); }
};

TEST_F(SoundTest, EffectsFollowTheSoundSwitch) {
    struct Case {
        int setting;
        bool plays;
    };
    // Only 2 silences effects; 0 and 1 both play.
    for (Case c : {Case{0, true}, Case{1, true}, Case{2, false}}) {
        SCOPED_TRACE(c.setting);
        lw::UserDefault::getInstance()->setIntegerForKey("sound_config", c.setting);
        // The check uses the difference from this count, because the counter keeps growing across
        // the three cases.
        const unsigned before = audio()->effectsPlayedCount();
        SoundManager::playSound(kClickSound, false);
        EXPECT_EQ(audio()->effectsPlayedCount(), before + (c.plays ? 1u : 0u));
    }
    const auto& effects = audio()->activeEffects();
    ASSERT_FALSE(effects.empty());
    // The muted case adds nothing, so the entry with the highest key is expected to come from the
    // case with setting 1.
    const auto& last = effects.rbegin()->second;
    EXPECT_EQ(last.path, kClickSound);
    EXPECT_FALSE(last.loop);
    EXPECT_FLOAT_EQ(last.pitch, 1.f);
    EXPECT_FLOAT_EQ(last.pan, 0.f);
    EXPECT_FLOAT_EQ(last.gain, 1.f);
}

TEST_F(SoundTest, MusicIsNotRestartedWhilePlayingAndResumesAfterAPause) {
    SoundManager::playBgm(kBackgroundMusic, true);
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
    EXPECT_TRUE(audio()->isBackgroundMusicLooping());
    // Differs from the running track in both path and loop flag, so the two checks below show that
    // the whole request is ignored, not just the path.
    SoundManager::playBgm("Audio/other.mp3", false);
    EXPECT_EQ(audio()->getBackgroundMusicPath(), kBackgroundMusic);
    EXPECT_TRUE(audio()->isBackgroundMusicLooping());

    SoundManager::pauseBgm();
    EXPECT_EQ(audio()->getMusicState(), lw::SimpleAudio::MusicState::PAUSED);
    SoundManager::resumeMusic();
    EXPECT_EQ(audio()->getMusicState(), lw::SimpleAudio::MusicState::PLAYING);
    EXPECT_EQ(audio()->getBackgroundMusicPath(), kBackgroundMusic);

    // The music switch is its callers' business: off in the settings still plays.
    SoundManager::stopBgm();
    lw::UserDefault::getInstance()->setIntegerForKey("bgm_config", 2);
    // The stop beforehand matters: with the track still running, the check below would pass even
    // if this call did nothing.
    SoundManager::playBgm(kBackgroundMusic, true);
    EXPECT_TRUE(audio()->isBackgroundMusicPlaying());
}

}  // namespace
}  // namespace core_test
