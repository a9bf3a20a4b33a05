// One frame of the play scene during a swipe over seven wheel letters (touch, update and
// render), and one level start, on the shipped tables and art.
//
// Heap allocations are counted with a replaced global operator new: "swipe_allocs" counts
// those made by the play layer's move handler (line dots come from pools, so the target is
// none); "dispatch_allocs" those of the whole touch dispatch, the engine's part included;
// "frame_allocs" everything in the frame, the engine's step and rendering included.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>

#include "GamePlay.h"
#include "SoundManager.h"
#include "UiManager.h"
#include "csvreader/CsvReader.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/GLView.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/render/Raster.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/services/FileUtils.h"
#include "engine/services/SpriteFrameCache.h"
#include "engine/services/TextureCache.h"

namespace {
std::atomic<unsigned long long> g_allocations{0};
}

// The replaced operators pair malloc with free; GCC cannot see that through inlined new
// expressions in this file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

namespace fs = std::filesystem;
using Code = lw::EventTouch::EventCode;

// The first shipped level with seven wheel letters.
int sevenLetterLevel() {
    HCSVFile* table = CsvReader::getInstance()->getCSVFileByName("Stage/StageLevel");
    for (int id = 0; id < table->getDataSize(); ++id) {
        if (UiManager::split(table->getRowData(id)["Letter"].asString(), "|").size() == 7)
            return id + 1;
    }
    std::abort();
}

// The play layer with its move handler metered: allocations made by the layer itself while it
// handles a move, apart from the engine's dispatch around it.
class MeteredPlay : public GamePlay {
public:
    static MeteredPlay* make() {
        auto* p = new MeteredPlay();
        if (!p->init()) std::abort();
        p->autorelease();
        return p;
    }
    void onTouchesMoved(const std::vector<lw::Touch*>& touches, lw::Event* event) override {
        const size_t letters = currentWord.size();
        const unsigned long long before = g_allocations.load(std::memory_order_relaxed);
        GamePlay::onTouchesMoved(touches, event);
        const unsigned long long made = g_allocations.load(std::memory_order_relaxed) - before;
        handlerAllocs += made;
        if (currentWord.size() == letters) {
            lineOnlyAllocs += made;
            ++lineOnlyMoves;
        }
        mostLetters = std::max(mostLetters, currentWord.size());
    }
    unsigned long long handlerAllocs = 0;
    unsigned long long lineOnlyAllocs = 0;  // moves that appended no letter: only the line
    unsigned long long lineOnlyMoves = 0;
    size_t mostLetters = 0;
};

struct World {
    World() {
        std::string pattern = (fs::temp_directory_path() / "lw-play-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        data = pattern;
        lw::FileUtils::getInstance()->setSearchPaths({LW_RES_DIR});
        lw::FileUtils::getInstance()->setWritablePath(data.string());
        lw::GLView* view = lw::GLView::create("Lorwick");
        view->setFrameSize(720, 1280);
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
        level = sevenLetterLevel();
        UiManager* manager = UiManager::getInstance();
        manager->PlayerLevel(level);
        scene = lw::Scene::create();
        scene->addChild(MeteredPlay::make(), 2, GamePlay::TAG_GAMEPLAY_LAYER);
        scene->retain();
        manager->GamePlayScene(scene);
        manager->OpenScence(SCENE_GAME, level, false);
        play = static_cast<MeteredPlay*>(scene->getChildByTag(GamePlay::TAG_GAMEPLAY_LAYER));
        fb.resize(720, 1280);
        for (int i = 0; i < 150; ++i) lw::Director::getInstance()->mainLoop(1.f / 60.f);
    }
    ~World() {
        std::error_code ignored;
        fs::remove_all(data, ignored);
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
    lw::Scene* scene = nullptr;
    MeteredPlay* play = nullptr;
    lw::Framebuffer fb;
};

World& world() {
    static World* w = new World();
    return *w;
}

void BM_SwipeFrame(benchmark::State& state) {
    World& w = world();
    auto* director = lw::Director::getInstance();
    auto* events = director->getEventDispatcher();
    const std::vector<lw::Vec2> path = w.path();
    size_t step = 0;
    unsigned long long dispatchAllocs = 0, frameAllocs = 0, frames = 0;
    auto restart = [&] {
        events->dispatchTouch(Code::CANCELLED, 1, path[0]);
        w.play->ChangeNomal();
        events->dispatchTouch(Code::BEGAN, 1, path[0]);
        step = 1;
    };
    // One whole swipe first, so that the layer's child list has reached its size.
    restart();
    while (step < path.size()) events->dispatchTouch(Code::MOVED, 1, path[step++]);
    restart();
    const unsigned long long handlerBefore = w.play->handlerAllocs;
    const unsigned long long lineBefore = w.play->lineOnlyAllocs;
    const unsigned long long lineMovesBefore = w.play->lineOnlyMoves;
    for (auto _ : state) {
        if (step == path.size()) {
            state.PauseTiming();
            restart();
            state.ResumeTiming();
        }
        const unsigned long long before = g_allocations.load(std::memory_order_relaxed);
        events->dispatchTouch(Code::MOVED, 1, path[step++]);
        const unsigned long long afterTouch = g_allocations.load(std::memory_order_relaxed);
        director->mainLoop(1.f / 60.f);
        w.fb.clear(0, 0, 0, 255);
        lw::Renderer renderer(w.fb);
        director->drawScene(renderer);
        const unsigned long long after = g_allocations.load(std::memory_order_relaxed);
        dispatchAllocs += afterTouch - before;
        frameAllocs += after - before;
        ++frames;
    }
    state.counters["swipe_allocs"] = benchmark::Counter(
        static_cast<double>(w.play->handlerAllocs - handlerBefore) / static_cast<double>(frames));
    state.counters["dispatch_allocs"] =
        benchmark::Counter(static_cast<double>(dispatchAllocs) / static_cast<double>(frames));
    state.counters["frame_allocs"] =
        benchmark::Counter(static_cast<double>(frameAllocs) / static_cast<double>(frames));
    state.counters["line_dots"] = w.play->lineDotsUsed;
    state.counters["line_only_allocs"] =
        benchmark::Counter(static_cast<double>(w.play->lineOnlyAllocs - lineBefore) /
                           static_cast<double>(std::max<unsigned long long>(
                               1, w.play->lineOnlyMoves - lineMovesBefore)));
    state.counters["word_letters"] = static_cast<double>(w.play->mostLetters);
    // Where the allocations of a letter append come from.
    unsigned long long mark = g_allocations.load(std::memory_order_relaxed);
    SoundManager::playSound("Audio/linkLetterSound.mp3", false);
    state.counters["sound_allocs"] =
        static_cast<double>(g_allocations.load(std::memory_order_relaxed) - mark);
    mark = g_allocations.load(std::memory_order_relaxed);
    w.play->PreViewWord(w.play->currentBubble);
    state.counters["preview_allocs"] =
        static_cast<double>(g_allocations.load(std::memory_order_relaxed) - mark);
    events->dispatchTouch(Code::CANCELLED, 1, path[0]);
}
BENCHMARK(BM_SwipeFrame)->Unit(benchmark::kMicrosecond);

// The same frames without drawing: the touch handling and the engine's step.
void BM_SwipeFrameNoRender(benchmark::State& state) {
    World& w = world();
    auto* director = lw::Director::getInstance();
    auto* events = director->getEventDispatcher();
    const std::vector<lw::Vec2> path = w.path();
    size_t step = path.size();
    for (auto _ : state) {
        if (step == path.size()) {
            state.PauseTiming();
            events->dispatchTouch(Code::CANCELLED, 1, path[0]);
            w.play->ChangeNomal();
            events->dispatchTouch(Code::BEGAN, 1, path[0]);
            step = 1;
            state.ResumeTiming();
        }
        events->dispatchTouch(Code::MOVED, 1, path[step++]);
        director->mainLoop(1.f / 60.f);
    }
    events->dispatchTouch(Code::CANCELLED, 1, path[0]);
}
BENCHMARK(BM_SwipeFrameNoRender)->Unit(benchmark::kMicrosecond);

void BM_LevelStart(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        w.play->InitLevel(w.level);
        benchmark::DoNotOptimize(w.play->wordBoxes.size());
        state.PauseTiming();
        lw::Director::getInstance()->mainLoop(1.f / 60.f);  // lets the released nodes go
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LevelStart)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
