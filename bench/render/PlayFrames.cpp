/*
 * Builds the game's play scene once per requested size, drives it with fixed time steps and
 * synthetic touches, and captures the renderer's draw calls at three moments. Each capture copies
 * the pictures its calls read and points the calls at the copies, so a frame can be replayed
 * without the scene or the texture cache. The order of the setup counts: paths, settings and
 * sprite sheets come before the first scene, and the view's size before each scene. Replaying
 * needs none of those singletons, only a recorded frame and a framebuffer.
 */
#include "bench/render/PlayFrames.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "GamePlay.h"
#include "UiManager.h"
#include "csvreader/CsvReader.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/GLView.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"
#include "engine/services/FileUtils.h"
#include "engine/services/UserDefault.h"

namespace lw_bench {

namespace fs = std::filesystem;
using Code = lw::EventTouch::EventCode;

size_t RecordedFrame::imageCalls() const {
    size_t n = 0;
    for (const lw::DrawCall& c : calls) n += c.kind == lw::DrawCall::Kind::Image;
    return n;
}

namespace {

// A fixed step of 1/60 s, not the clock, moves the game on, so 240 steps are four game seconds on
// a machine of any speed.
void frames(int n) {
    for (int i = 0; i < n; ++i) lw::Director::getInstance()->mainLoop(1.f / 60.f);
}

// The first shipped level with seven wheel letters.
int sevenLetterLevel() {
    HCSVFile* table = CsvReader::getInstance()->getCSVFileByName("Stage/StageLevel");
    // Level ids count from 1 and rows from 0, so a match in row 0 returns level 1.
    for (int id = 0; id < table->getDataSize(); ++id) {
        if (UiManager::split(table->getRowData(id)["Letter"].asString(), "|").size() == 7)
            return id + 1;
    }
    std::abort();
}

// The calls of the director's next drawing, with private copies of every picture they read.
RecordedFrame record(const std::string& name, int w, int h) {
    RecordedFrame f;
    f.name = name;
    f.width = w;
    f.height = h;
    lw::Framebuffer fb(w, h);
    lw::Renderer renderer(fb);
    renderer.setRecorder(&f.calls);
    // Cleared after the recorder is set, so that the clear is the first recorded call.
    renderer.clear(lw::Color4B(0, 0, 0, 255));
    lw::Director::getInstance()->drawScene(renderer);
    renderer.setRecorder(nullptr);
    // Original pixels to their copy: a picture read by many calls is copied once, and those calls
    // go on sharing one pointer, which the replays use as a key.
    std::map<const uint8_t*, const uint8_t*> copies;
    for (lw::DrawCall& c : f.calls) {
        if (c.kind != lw::DrawCall::Kind::Image) continue;
        auto it = copies.find(c.source.pixels);
        if (it == copies.end()) {
            const size_t bytes = static_cast<size_t>(c.source.width) * c.source.height * 4;
            auto copy =
                std::make_shared<std::vector<uint8_t>>(c.source.pixels, c.source.pixels + bytes);
            // The frame owns the copy. When `pictures` grows only the shared pointers move, so the
            // raw pointers held by the calls stay valid.
            f.pictures.push_back(copy);
            it = copies.emplace(c.source.pixels, copy->data()).first;
        }
        c.source.pixels = it->second;
    }
    return f;
}

}  // namespace

std::vector<RecordedFrame> recordPlayFrames(const std::string& resDir,
                                            const std::vector<FrameSize>& sizes) {
    // mkdtemp writes the real name over the six X's, so the string must be writable and the path
    // is taken from it afterwards.
    std::string pattern = (fs::temp_directory_path() / "lw-render-frames-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    const fs::path data = pattern;
    lw::FileUtils::getInstance()->setSearchPaths({resDir});
    lw::FileUtils::getInstance()->setWritablePath(data.string());
    // A returning player: no how-to-play pages, no rating prompt.
    lw::UserDefault* settings = lw::UserDefault::getInstance();
    settings->setIntegerForKey("first_login", 1);
    settings->setBoolForKey("rateushinted", true);

    auto* director = lw::Director::getInstance();
    lw::GLView* view = lw::GLView::create("Lorwick");
    director->setOpenGLView(view);
    HCSVFile* sheets = CsvReader::getInstance()->getCSVFileByName("Loading/LoadingListImage");
    for (int i = 0; i < sheets->getDataSize(); ++i) {
        CsvRow row = sheets->getRowData(i);
        lw::Texture* texture = lw::TextureCache::getInstance()->addImage(row["path"].asString());
        if (texture)
            lw::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(
                row["plistname"].asString(), texture);
    }
    const int level = sevenLetterLevel();
    UiManager* manager = UiManager::getInstance();
    manager->PlayerLevel(level);

    std::vector<RecordedFrame> out;
    for (const FrameSize& size : sizes) {
        view->setFrameSize(static_cast<float>(size.width), static_cast<float>(size.height));
        view->setDesignResolutionSize(870, 1430, lw::ResolutionPolicy::NO_BORDER);
        lw::Scene* scene = lw::Scene::create();
        GamePlay* play = GamePlay::create();
        if (!scene || !play) std::abort();
        scene->addChild(play, 2, GamePlay::TAG_GAMEPLAY_LAYER);
        manager->GamePlayScene(scene);
        manager->OpenScence(SCENE_GAME, level, false);
        // Switches scenes only when the call above has not already made this one the running
        // scene.
        if (director->getRunningScene() != scene) manager->GoToScene(scene, SCENE_GAME);
        if (director->getRunningScene() != scene || play->wheelLabels.size() != 7) std::abort();
        frames(240);  // the wheel's intro and the hand are over
        out.push_back(record("play", size.width, size.height));

        // Half way along a swipe: three letters joined, the line on its way to the fourth.
        std::vector<lw::Vec2> centres;
        // Touches are dispatched in world coordinates, while the letters' positions are relative
        // to the wheel plate.
        for (const auto& entry : play->wheelLabels)
            centres.push_back(play->wheelPlate->convertToWorldSpace(entry.first->getPosition()));
        auto* events = director->getEventDispatcher();
        events->dispatchTouch(Code::BEGAN, 1, centres[0]);
        lw::Vec2 at = centres[0];
        for (size_t leg = 1; leg <= 3; ++leg) {
            const lw::Vec2 a = centres[leg - 1], b = centres[leg];
            // Two full legs of eight steps, then four of eight: the finger stops at 4/8 of the way
            // from the third letter to the fourth, after 20 moves.
            const int steps = leg == 3 ? 4 : 8;
            for (int s = 1; s <= steps; ++s) {
                at = a + (b - a) * (static_cast<float>(s) / 8.f);
                events->dispatchTouch(Code::MOVED, 1, at);
                frames(1);
            }
        }
        // A shorter word means the touches did not join the first three letters, and the frame
        // would not show a swipe.
        if (play->currentWord.size() < 3) std::abort();
        out.push_back(record("swipe", size.width, size.height));
        events->dispatchTouch(Code::CANCELLED, 1, at);
        play->ChangeNomal();
        frames(2);

        // The pause dialog, slid in over its grey mask.
        play->BackBtnCallback();
        frames(60);
        out.push_back(record("paused", size.width, size.height));
        manager->IsPausedLayerOpened(false);
    }
    // With an error code the removal does not throw, so a leftover directory cannot lose the
    // recorded frames.
    std::error_code ignored;
    fs::remove_all(data, ignored);
    return out;
}

void replay(const RecordedFrame& frame, lw::Framebuffer& fb) {
    if (fb.width() != frame.width || fb.height() != frame.height)
        fb.resize(frame.width, frame.height);
    // As the renderer does: a clear waits for the next call and is skipped when that call
    // sets every pixel.
    const lw::DrawCall* owed = nullptr;
    // Carries out the waiting clear, if there is one, and forgets it; with nothing owed it does
    // nothing.
    auto settle = [&] {
        if (owed) fb.clear(owed->mod.r, owed->mod.g, owed->mod.b, owed->mod.a);
        owed = nullptr;
    };
    for (const lw::DrawCall& c : frame.calls) {
        switch (c.kind) {
            case lw::DrawCall::Kind::Clear:
                owed = &c;
                break;
            case lw::DrawCall::Kind::Image:
                // A picture that covers the target cancels the clear; settle then finds nothing to
                // do. For other pictures the clear runs first, so it cannot wipe what they draw.
                if (owed && lw::Renderer::coversTarget(fb, c)) owed = nullptr;
                settle();
                lw::raster::drawImage(fb, c.clip, c.source, c.sx, c.sy, c.sw, c.sh, c.toFb, c.mod);
                break;
            case lw::DrawCall::Kind::Fill:
                settle();
                lw::raster::fillQuad(fb, c.clip, c.w, c.h, c.toFb, c.mod.r, c.mod.g, c.mod.b,
                                     c.mod.a);
                break;
        }
    }
    // A clear with no call after it still has to reach the framebuffer.
    settle();
}

}  // namespace lw_bench
