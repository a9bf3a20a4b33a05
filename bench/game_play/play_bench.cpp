// Frames of the real game on the shipped tables and art, as a returning player (the first
// play's how-to-play pages would take every touch): a swipe over seven wheel letters (touch,
// update and render), the same without drawing, idle frames of the play and home scenes, and
// one level start. The swipe and the idle frames are drawn two ways in the same run: whole
// (the framebuffer cleared and every node drawn) and "Damaged" (only the rows that changed
// since the frame before, as the window does); "redrawn" is the share of the frame's pixels
// the damaged drawing redrew, on average.
//
// Heap allocations are counted with a replaced global operator new (tests/support/AllocCount.h):
//   "move_allocs"   - per touch-moved event, the whole dispatch (engine and play layer);
//   "frame_allocs"  - per swipe frame: the move, the engine's step and the drawing;
//   "letter_allocs" - per swipe frame that added a letter to the word (the sound, the
//                     preview bubble and the letter's bounce included);
//   "idle_allocs"   - per frame with no input: the engine's step and the drawing.
// A benchmark fails (SkipWithError) when it did not do what it is named for: a swipe that
// added no letter, or an idle scene that is not the one named.
//
// Set LW_BENCH_ALLOC_TRACE=1 to print the call stack of every allocation counted.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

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
#include "engine/services/UserDefault.h"
#include "tests/support/AllocCount.h"

namespace {

namespace fs = std::filesystem;

// The allocations of every thread while it lives, each one's call stack printed when
// LW_BENCH_ALLOC_TRACE is set.
class AllocWindow : public lwtest::AllocWindow {
public:
    AllocWindow() : lwtest::AllocWindow(std::getenv("LW_BENCH_ALLOC_TRACE") != nullptr) {}
};

using Code = lw::EventTouch::EventCode;
constexpr int kFrameW = 720, kFrameH = 1280;

// The first shipped level with seven wheel letters.
int sevenLetterLevel() {
    HCSVFile* table = CsvReader::getInstance()->getCSVFileByName("Stage/StageLevel");
    for (int id = 0; id < table->getDataSize(); ++id) {
        if (UiManager::split(table->getRowData(id)["Letter"].asString(), "|").size() == 7)
            return id + 1;
    }
    std::abort();
}

struct World {
    World() {
        std::string pattern = (fs::temp_directory_path() / "lw-play-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        data = pattern;
        lw::FileUtils::getInstance()->setSearchPaths({LW_RES_DIR});
        lw::FileUtils::getInstance()->setWritablePath(data.string());
        lw::GLView* view = lw::GLView::create("Lorwick");
        view->setFrameSize(kFrameW, kFrameH);
        view->setDesignResolutionSize(870, 1430, lw::ResolutionPolicy::NO_BORDER);
        lw::Director::getInstance()->setOpenGLView(view);
        HCSVFile* sheets = CsvReader::getInstance()->getCSVFileByName("Loading/LoadingListImage");
        for (int i = 0; i < sheets->getDataSize(); ++i) {
            CsvRow row = sheets->getRowData(i);
            lw::Texture* texture =
                lw::TextureCache::getInstance()->addImage(row["path"].asString());
            if (texture)
                lw::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(
                    row["plistname"].asString(), texture);
        }
        // A returning player: the first play's how-to-play pages and the rating prompt stay
        // shut, so the touches reach the wheel.
        lw::UserDefault::getInstance()->setIntegerForKey("first_login", 1);
        lw::UserDefault::getInstance()->setBoolForKey("rateushinted", true);
        level = sevenLetterLevel();
        UiManager* manager = UiManager::getInstance();
        manager->PlayerLevel(level);
        home = MainScene::createScene();
        home->retain();
        manager->MainSceneScene(home);
        scene = GamePlay::createScene(level);
        scene->retain();
        manager->GamePlayScene(scene);
        openPlay();
        fb.resize(kFrameW, kFrameH);
    }
    ~World() {
        std::error_code ignored;
        fs::remove_all(data, ignored);
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) lw::Director::getInstance()->mainLoop(1.f / 60.f);
    }
    // The scene at rest: the intro's slide (2.4 s) is over.
    void openPlay() {
        UiManager::getInstance()->OpenScence(SCENE_GAME, level, false);
        play = static_cast<GamePlay*>(scene->getChildByTag(GamePlay::TAG_GAMEPLAY_LAYER));
        frames(180);
    }
    void openHome() {
        UiManager::getInstance()->OpenScence(SCENE_MAIN, -1, false);
        frames(180);
    }
    // Whole, or only where the frame changed; returns the pixels drawn.
    uint64_t draw(bool damaged = false) {
        if (damaged) {
            redraw.draw(fb, lw::Color4B(0, 0, 0, 255));
            return redraw.lastPixels();
        }
        fb.clear(0, 0, 0, 255);
        lw::Renderer renderer(fb);
        lw::Director::getInstance()->drawScene(renderer);
        return static_cast<uint64_t>(kFrameW) * kFrameH;
    }

    // The finger's path: through the seven letters, then round them again (letters already
    // used only redraw the line to the finger), in small steps.
    std::vector<lw::Vec2> path() const {
        std::vector<lw::Vec2> centres;
        for (const auto& entry : play->wheelLabels)
            centres.push_back(play->wheelPlate->convertToWorldSpace(entry.first->getPosition()));
        std::vector<lw::Vec2> out;
        for (int lap = 0; lap < 2; ++lap) {
            for (size_t i = 1; i <= centres.size(); ++i) {
                const lw::Vec2 a = centres[i - 1], b = centres[i % centres.size()];
                for (int s = 0; s < 8; ++s)
                    out.push_back(a + (b - a) * (static_cast<float>(s) / 8.f));
            }
        }
        return out;
    }

    fs::path data;
    int level = 0;
    lw::Scene* home = nullptr;
    lw::Scene* scene = nullptr;
    GamePlay* play = nullptr;
    lw::Framebuffer fb;
    lw::DamageRedraw redraw;
};

World& world() {
    static World* w = new World();
    return *w;
}

bool onPlay(World& w) {
    return lw::Director::getInstance()->getRunningScene() == w.scene;
}

// Lifts the finger, lets the word's judgement and the letters' animations finish, and puts
// the finger down on the first letter again.
void restartSwipe(World& w, const std::vector<lw::Vec2>& path) {
    auto* events = lw::Director::getInstance()->getEventDispatcher();
    events->dispatchTouch(Code::CANCELLED, 1, path[0]);
    w.play->ChangeNomal();
    w.frames(30);
    events->dispatchTouch(Code::BEGAN, 1, path[0]);
}

// One iteration is one whole swipe along the path (a frame per move); the counters are per
// frame.
void swipe(benchmark::State& state, bool damaged) {
    World& w = world();
    if (!onPlay(w)) w.openPlay();
    auto* director = lw::Director::getInstance();
    auto* events = director->getEventDispatcher();
    const std::vector<lw::Vec2> path = w.path();
    // One whole swipe first, so that the pools and lists have reached their size.
    restartSwipe(w, path);
    for (size_t i = 1; i < path.size(); ++i) {
        events->dispatchTouch(Code::MOVED, 1, path[i]);
        director->mainLoop(1.f / 60.f);
        w.draw(damaged);
    }
    w.redraw.invalidate();
    uint64_t drawn = 0;
    unsigned long long moveAllocs = 0, frameAllocs = 0, frames = 0;
    unsigned long long letterAllocs = 0, letterFrames = 0;
    size_t mostLetters = 0;
    for (auto _ : state) {
        state.PauseTiming();
        restartSwipe(w, path);
        state.ResumeTiming();
        for (size_t step = 1; step < path.size(); ++step) {
            const size_t letters = w.play->currentWord.size();
            AllocWindow whole;
            unsigned long long moved = 0;
            {
                AllocWindow move;
                events->dispatchTouch(Code::MOVED, 1, path[step]);
                moved = move.made();
            }
            director->mainLoop(1.f / 60.f);
            drawn += w.draw(damaged);
            const unsigned long long made = whole.made();
            frameAllocs += made;
            moveAllocs += moved;
            ++frames;
            if (w.play->currentWord.size() > letters) {
                letterAllocs += made;
                ++letterFrames;
            }
            mostLetters = std::max(mostLetters, w.play->currentWord.size());
        }
    }
    events->dispatchTouch(Code::CANCELLED, 1, path[0]);
    if (letterFrames == 0 || mostLetters < 7) {
        state.SkipWithError("the swipe did not add the seven letters to the word");
        return;
    }
    auto per = [](unsigned long long n, unsigned long long d) {
        return benchmark::Counter(static_cast<double>(n) / static_cast<double>(d));
    };
    state.counters["frames"] = per(frames, state.iterations());
    state.counters["move_allocs"] = per(moveAllocs, frames);
    state.counters["frame_allocs"] = per(frameAllocs, frames);
    state.counters["letter_allocs"] = per(letterAllocs, letterFrames);
    state.counters["word_letters"] = static_cast<double>(mostLetters);
    state.counters["line_dots"] = w.play->lineDotsUsed;
    state.counters["redrawn"] = benchmark::Counter(
        static_cast<double>(drawn) / (static_cast<double>(frames) * kFrameW * kFrameH));
}

void BM_Swipe(benchmark::State& state) {
    swipe(state, false);
}
BENCHMARK(BM_Swipe)->Unit(benchmark::kMillisecond);

void BM_SwipeDamaged(benchmark::State& state) {
    swipe(state, true);
}
BENCHMARK(BM_SwipeDamaged)->Unit(benchmark::kMillisecond);

// The same swipe without drawing: the touch handling and the engine's step.
void BM_SwipeNoRender(benchmark::State& state) {
    World& w = world();
    if (!onPlay(w)) w.openPlay();
    auto* director = lw::Director::getInstance();
    auto* events = director->getEventDispatcher();
    const std::vector<lw::Vec2> path = w.path();
    size_t mostLetters = 0;
    for (auto _ : state) {
        state.PauseTiming();
        restartSwipe(w, path);
        state.ResumeTiming();
        for (size_t step = 1; step < path.size(); ++step) {
            events->dispatchTouch(Code::MOVED, 1, path[step]);
            director->mainLoop(1.f / 60.f);
        }
        mostLetters = std::max(mostLetters, w.play->currentWord.size());
    }
    events->dispatchTouch(Code::CANCELLED, 1, path[0]);
    if (mostLetters < 7) state.SkipWithError("the swipe did not add the seven letters");
}
BENCHMARK(BM_SwipeNoRender)->Unit(benchmark::kMicrosecond);

// A frame with no input: the engine's step and a full drawing of the scene.
void idleFrames(benchmark::State& state, bool home, bool damaged) {
    World& w = world();
    if (home)
        w.openHome();
    else if (!onPlay(w))
        w.openPlay();
    lw::Scene* wanted = home ? w.home : w.scene;
    auto* director = lw::Director::getInstance();
    w.redraw.invalidate();
    director->mainLoop(1.f / 60.f);
    w.draw(damaged);
    unsigned long long made = 0, frames = 0;
    uint64_t drawn = 0;
    for (auto _ : state) {
        AllocWindow window;
        director->mainLoop(1.f / 60.f);
        drawn += w.draw(damaged);
        made += window.made();
        ++frames;
    }
    if (director->getRunningScene() != wanted) {
        state.SkipWithError("the scene named is not the one running");
        return;
    }
    state.counters["idle_allocs"] =
        benchmark::Counter(static_cast<double>(made) / static_cast<double>(frames));
    state.counters["redrawn"] = benchmark::Counter(
        static_cast<double>(drawn) / (static_cast<double>(frames) * kFrameW * kFrameH));
}

void BM_IdleFramePlay(benchmark::State& state) {
    idleFrames(state, false, false);
}
BENCHMARK(BM_IdleFramePlay)->Unit(benchmark::kMicrosecond);

void BM_IdleFramePlayDamaged(benchmark::State& state) {
    idleFrames(state, false, true);
}
BENCHMARK(BM_IdleFramePlayDamaged)->Unit(benchmark::kMicrosecond);

void BM_IdleFrameHome(benchmark::State& state) {
    idleFrames(state, true, false);
}
BENCHMARK(BM_IdleFrameHome)->Unit(benchmark::kMicrosecond);

void BM_IdleFrameHomeDamaged(benchmark::State& state) {
    idleFrames(state, true, true);
}
BENCHMARK(BM_IdleFrameHomeDamaged)->Unit(benchmark::kMicrosecond);

void BM_LevelStart(benchmark::State& state) {
    World& w = world();
    if (!onPlay(w)) w.openPlay();
    for (auto _ : state) {
        w.play->InitLevel(w.level);
        benchmark::DoNotOptimize(w.play->wordBoxes.size());
        state.PauseTiming();
        lw::Director::getInstance()->mainLoop(1.f / 60.f);  // lets the released nodes go
        state.ResumeTiming();
    }
    if (w.play->wordBoxes.empty()) state.SkipWithError("the level start built no word boxes");
}
BENCHMARK(BM_LevelStart)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
