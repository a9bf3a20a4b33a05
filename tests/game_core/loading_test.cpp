// The loading scene on a small table set of its own: the step count, the audio rows, the
// one-per-frame work and the least time on screen.
//
// Tables are cached by name for the life of the process, so every test here uses the same set.

#include "Loading.h"

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/render/TextureCache.h"
#include "engine/services/SimpleAudio.h"
#include "tests/game_core/core_env.h"

namespace core_test {
namespace {

// The UTF-8 byte order mark. Every table written below starts with it, ahead of the column names.
const std::string kBom = "\xEF\xBB\xBF";

// Builds a small resource folder for each test and points the file lookup at it. Each table has
// three heading rows (names, types, captions) before its data, so the sheet table, which has
// nothing else, counts as zero rows.
class LoadingTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        res_ = std::filesystem::path(dataDir_) / "res";
        // One row of each type: type 1 ends up in the preloaded music, type 2 in the preloaded
        // effects, and type 3 in neither, which the first test checks.
        write("config/csv/Audio/AudioConfig.csv",
              kBom +
                  "id,path,type\nint,string,int\nID,path,type\n0,Audio/m.mp3,1\n"
                  "1,Audio/click.wav,2\n2,Audio/skip.wav,3\n");
        write("config/csv/Loading/LoadingImage.csv",
              kBom + "id,path\nint,string\nID,path\n0,pics/a.png\n1,pics/b.png\n");
        write("config/csv/Loading/LoadingEffect.csv",
              kBom + "id,name\nint,string\nID,name\n0,x\n1,y\n2,z\n");
        write("config/csv/Loading/LoadingListImage.csv",
              kBom + "id,path,plistname\nint,string,string\nID,path,sheet\n");
        std::filesystem::create_directories(res_ / "pics");
        for (const char* name : {"a.png", "b.png"}) {
            // Both rows of LoadingImage need a file that really decodes, so one shipped picture is
            // copied twice. copy_file without options fails if the target exists, so the folder
            // must not hold these names yet.
            std::filesystem::copy_file(std::filesystem::path(LW_RES_DIR) / "loading/loading1.png",
                                       res_ / "pics" / name);
        }
        lw::FileUtils::getInstance()->setResourceRoot(res_.string());
        lw::SimpleAudio::getInstance()->end();
    }
    void TearDown() override {
        // The reference taken in open() goes first, so the test does not keep the layer alive
        // through the shutdown that follows. It is null when a test never got the layer.
        if (loading_) loading_->release();
        quitBeforeTheTextureCache();
        CoreTest::TearDown();
    }
    void write(const std::string& relative, const std::string& text) {
        const std::filesystem::path file = res_ / relative;
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete on
        // return. Binary mode keeps the mark and the line ends byte for byte.
        std::ofstream(file, std::ios::binary) << text;
    }

    /// Opens the loading scene and keeps its layer for inspection.
    void open() {
        ui()->OpenScence(SCENE_LOADING, -1, false);
        loading_ = dynamic_cast<Loading*>(
            lw::Director::getInstance()->getRunningScene()->getChildByTag(TAG_LOADING_LAYER));
        ASSERT_NE(loading_, nullptr);
        // The tests read DoneSteps and Percent after home has replaced the loading scene, so the
        // layer has to outlive its scene.
        loading_->retain();
    }
    /// One frame of `ms` milliseconds on both clocks; waits a little while images decode.
    void step(int ms) {
        // The clock moves before the frame runs, so the frame already sees the new time.
        advanceMs(ms);
        frame(static_cast<float>(ms) / 1000.f);
        // Decoding takes real time, which the test clock does not follow. Without the pause a loop
        // could use up its limited number of frames before the pictures are ready.
        if (lw::TextureCache::getInstance()->pendingAsyncCount() > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::filesystem::path res_;
    Loading* loading_ = nullptr;
};

TEST_F(LoadingTest, CountsStepsPreloadsAudioByTypeAndFillsTheBar) {
    open();
    EXPECT_EQ(loading_->TotalSteps(), 8.f) << "0 sheets + 3 effects + 2 images + 3 scenes";
    EXPECT_FALSE(ui()->DataLoadingOver());
    // At most 1000 frames of 10 ms, ten seconds on the test clock: well past the two-second
    // minimum, yet the loop still ends if home never opens.
    for (int i = 0; i < 1000 && ui()->CurentScene() != SCENE_MAIN; ++i) step(10);
    ASSERT_EQ(ui()->CurentScene(), SCENE_MAIN);
    EXPECT_FLOAT_EQ(loading_->DoneSteps(), 8.f);
    EXPECT_FLOAT_EQ(loading_->Percent(), 100.f);
    lw::SimpleAudio* audio = lw::SimpleAudio::getInstance();
    EXPECT_EQ(audio->preloadedMusic(), std::set<std::string>{"Audio/m.mp3"});
    EXPECT_EQ(audio->preloadedEffects(), std::set<std::string>{"Audio/click.wav"});
}

TEST_F(LoadingTest, AudioAndEffectRowsTakeOneFrameEach) {
    open();
    frame();  // fetches the audio table
    // Frames 2 to 4 take the three audio rows. Frame 5 takes the first effect row, which makes one
    // step of eight, or 12.5 percent.
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FLOAT_EQ(loading_->DoneSteps(), 0.f) << "audio rows count no step";
    frame();
    EXPECT_FLOAT_EQ(loading_->DoneSteps(), 1.f) << "one effect row per frame";
    EXPECT_FLOAT_EQ(loading_->Percent(), 100.f / 8.f);
}

TEST_F(LoadingTest, ReadyEarlyWaitsForTheRestOfTwoSeconds) {
    open();
    float readyAt = -1.f;
    float openedAt = -1.f;
    for (int i = 0; i < 400 && openedAt < 0; ++i) {
        step(20);
        // The level select scene existing is the sign that loading is done; only the first frame
        // on which it is seen counts.
        if (readyAt < 0 && ui()->PickScene()) readyAt = QRTV::syncTimer.totalSeconds;
        if (ui()->CurentScene() == SCENE_MAIN) openedAt = QRTV::syncTimer.totalSeconds;
    }
    ASSERT_GT(readyAt, 0.f);
    ASSERT_LT(readyAt, 1.5f) << "the small set loads well within two seconds";
    ASSERT_GT(openedAt, 0.f);
    EXPECT_GE(openedAt, 2.0f);
    // The upper bound leaves room for five 20 ms frames after the two seconds.
    EXPECT_LE(openedAt, 2.1f);
    EXPECT_EQ(lw::Director::getInstance()->getRunningScene(), ui()->MainSceneScene());
}

TEST_F(LoadingTest, ReadyLateOpensHomeOnTheNextFrame) {
    open();
    frame();
    // Only the clock moves here, no frame runs. The two-second minimum is then already over when
    // the scenes are built, so nothing but the frame order delays the opening.
    advanceMs(3000);  // the first frames are slow: three seconds go by
    int builtFrame = -1;
    int openedFrame = -1;
    for (int i = 0; i < 1000 && openedFrame < 0; ++i) {
        step(10);
        if (builtFrame < 0 && ui()->PickScene()) builtFrame = i;
        if (ui()->CurentScene() == SCENE_MAIN) openedFrame = i;
    }
    ASSERT_GE(builtFrame, 0);
    EXPECT_EQ(openedFrame, builtFrame + 1);
    EXPECT_TRUE(netWork::getInstance()->isRunning()) << "the connection starts at the hand-over";
}

}  // namespace
}  // namespace core_test
