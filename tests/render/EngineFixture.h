#pragma once
// A fixture with a fresh director, search paths and writable folder in a temporary folder,
// a running scene, and helpers to draw trees and inject touches.
#include <gtest/gtest.h>

#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Scene.h"
#include "engine/render/NodeReader.h"
#include "engine/render/Raster.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteFrameCache.h"
#include "engine/render/TextureCache.h"
#include "engine/services/FileUtils.h"
#include "tests/render/TestSupport.h"

namespace lw::test {

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        FileUtils::getInstance()->setSearchPaths({dir.path()});
        FileUtils::getInstance()->setWritablePath(dir.file("writable"));
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
    }
    void TearDown() override {
        TextureCache::destroyInstance();
        SpriteFrameCache::destroyInstance();
        NodeReader::clearCache();
        Director::destroyInstance();
        AutoreleasePool::getInstance().clear();
    }

    // Writes a picture into the search folder and returns its name.
    std::string picture(const std::string& name, const Image& img) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
        EXPECT_TRUE(writePng(dir.file(name), img));
        return name;
    }
    void text(const std::string& name, const std::string& content) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
        std::ofstream(dir.file(name), std::ios::binary) << content;
    }

    static void frame(float dt = 1.f / 60.f) { Director::getInstance()->mainLoop(dt); }
    static void touch(EventTouch::EventCode code, int id, Vec2 p) {
        Director::getInstance()->getEventDispatcher()->dispatchTouch(code, id, p);
    }
    static void tap(Vec2 p, int id = 1) {
        touch(EventTouch::EventCode::BEGAN, id, p);
        touch(EventTouch::EventCode::ENDED, id, p);
    }

    // Draws a tree into a w x h framebuffer (world point = pixel, y up).
    static Framebuffer draw(Node* root, int w, int h) {
        Framebuffer fb(w, h);
        Renderer r(fb);
        root->visit(r, AffineTransform::IDENTITY, 255);
        return fb;
    }

    TempDir dir;
    Scene* scene = nullptr;
};

struct Px {
    int r, g, b, a;
    bool operator==(const Px& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

inline std::ostream& operator<<(std::ostream& os, const Px& p) {
    return os << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

// The pixel at world point (x + 0.5, y + 0.5) of a framebuffer drawn by draw().
inline Px worldPixel(const Framebuffer& fb, int x, int y) {
    const uint8_t* p = fb.pixel(x, fb.height() - 1 - y);
    return {p[0], p[1], p[2], p[3]};
}

inline constexpr Px kRed{255, 0, 0, 255};
inline constexpr Px kGreen{0, 255, 0, 255};
inline constexpr Px kBlue{0, 0, 255, 255};
inline constexpr Px kWhite{255, 255, 255, 255};
inline constexpr Px kNone{0, 0, 0, 0};

}  // namespace lw::test
