// One full frame like the play screen at the design size 870 x 1430: a full-window
// background, 150 sprites (letter tiles, some tilted or scaled), 20 labels and 400 small
// dots. Measured three ways in the same run:
//   CopyFloor   - copying a framebuffer of that size (nothing can be faster);
//   Lorwick     - the engine's node tree drawn by its rasteriser;
//   SDLSoftware - SDL2's software renderer on an SDL surface, same pictures and places.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/core/Director.h"
#include "engine/core/Scene.h"
#include "engine/render/Font.h"
#include "engine/render/Label.h"
#include "engine/render/Raster.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"

namespace {

constexpr int kW = 870, kH = 1430;

lw::Image makeImage(int w, int h, uint32_t seed, bool round) {
    lw::Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.pixel(x, y);
            p[0] = static_cast<uint8_t>((x * 255) / std::max(1, w - 1));
            p[1] = static_cast<uint8_t>((y * 255) / std::max(1, h - 1));
            p[2] = static_cast<uint8_t>(seed * 37);
            p[3] = 255;
            if (round) {
                float dx = x + 0.5f - w / 2.f, dy = y + 0.5f - h / 2.f;
                float r = std::sqrt(dx * dx + dy * dy) / (w / 2.f);
                p[3] = r >= 1 ? 0 : (r > 0.8f ? static_cast<uint8_t>((1 - r) * 5 * 255) : 255);
            }
        }
    return img;
}

struct Item {
    int pic;  // index into pictures
    float x, y, rotation, scale;
};

struct SceneData {
    std::vector<lw::Image> pictures;  // straight alpha
    std::vector<Item> items;          // background, tiles, dots, labels in draw order
};

SceneData& sceneData() {
    static SceneData d = [] {
        SceneData s;
        s.pictures.push_back(makeImage(kW, kH, 1, false));   // 0: background
        s.pictures.push_back(makeImage(118, 116, 2, true));  // 1: tile
        s.pictures.push_back(makeImage(12, 12, 3, true));    // 2: dot
        // 3..22: label pictures
        lw::TextStyle st;
        st.fontPath = LW_BENCH_FONT;
        st.size = 30;
        for (int i = 0; i < 20; ++i) {
            lw::Image img;
            lw::TextMetrics m;
            lw::renderText("LEVEL " + std::to_string(100 + i * 37), st, img, m);
            // renderText gives premultiplied pixels; keep straight ones here.
            for (size_t k = 0; k + 3 < img.rgba.size(); k += 4) {
                uint32_t a = img.rgba[k + 3];
                if (a && a < 255)
                    for (int c = 0; c < 3; ++c)
                        img.rgba[k + c] = static_cast<uint8_t>(
                            std::min<uint32_t>(255, img.rgba[k + c] * 255 / a));
            }
            s.pictures.push_back(std::move(img));
        }
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> ux(0, kW), uy(0, kH), tilt(-15, 15);
        s.items.push_back({0, kW / 2.f, kH / 2.f, 0, 1});
        for (int i = 0; i < 150; ++i) {
            bool tilted = i % 5 == 0, scaled = i % 7 == 0;
            s.items.push_back({1, ux(rng), uy(rng), tilted ? tilt(rng) : 0, scaled ? 0.8f : 1});
        }
        for (int i = 0; i < 400; ++i) s.items.push_back({2, ux(rng), uy(rng), 0, 1});
        for (int i = 0; i < 20; ++i) s.items.push_back({3 + i, ux(rng), uy(rng), 0, 1});
        return s;
    }();
    return d;
}

void CopyFloor(benchmark::State& state) {
    std::vector<uint8_t> src(static_cast<size_t>(kW) * kH * 4, 7), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyFloor)->Unit(benchmark::kMicrosecond);

void Lorwick(benchmark::State& state) {
    SceneData& d = sceneData();
    lw::Director::getInstance();
    std::vector<lw::Texture*> textures;
    for (const auto& img : d.pictures) {
        lw::Texture* t = lw::Texture::createWithImage(img);
        t->retain();
        textures.push_back(t);
    }
    lw::Scene* scene = lw::Scene::create();
    scene->retain();
    for (const Item& it : d.items) {
        lw::Sprite* s = lw::Sprite::createWithTexture(textures[static_cast<size_t>(it.pic)]);
        s->setPosition(it.x, it.y);
        s->setRotation(it.rotation);
        s->setScale(it.scale);
        scene->addChild(s);
    }
    lw::Framebuffer fb(kW, kH);
    lw::Renderer renderer(fb);
    for (auto _ : state) {
        renderer.clear(lw::Color4B(0, 0, 0, 255));
        scene->visit(renderer, lw::AffineTransform::IDENTITY, 255);
        benchmark::DoNotOptimize(fb.data());
        benchmark::ClobberMemory();
    }
    scene->release();
    for (auto* t : textures) t->release();
    lw::AutoreleasePool::getInstance().clear();
}
BENCHMARK(Lorwick)->Unit(benchmark::kMicrosecond);

void SDLSoftware(benchmark::State& state) {
    SceneData& d = sceneData();
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ABGR8888);
    SDL_Renderer* r = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
    if (!r) {
        state.SkipWithError("SDL software renderer unavailable");
        if (target) SDL_FreeSurface(target);
        return;
    }
    std::vector<SDL_Texture*> textures;
    for (const auto& img : d.pictures) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint8_t*>(img.rgba.data()), img.width, img.height, 32, img.width * 4,
            SDL_PIXELFORMAT_ABGR8888);
        SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_FreeSurface(s);
        textures.push_back(t);
    }
    for (auto _ : state) {
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        for (const Item& it : d.items) {
            const lw::Image& img = d.pictures[static_cast<size_t>(it.pic)];
            float w = img.width * it.scale, h = img.height * it.scale;
            SDL_FRect dst{it.x - w / 2, (kH - it.y) - h / 2, w, h};
            SDL_Texture* t = textures[static_cast<size_t>(it.pic)];
            if (it.rotation != 0)
                SDL_RenderCopyExF(r, t, nullptr, &dst, it.rotation, nullptr, SDL_FLIP_NONE);
            else
                SDL_RenderCopyF(r, t, nullptr, &dst);
        }
        SDL_RenderPresent(r);
        benchmark::DoNotOptimize(target->pixels);
        benchmark::ClobberMemory();
    }
    for (auto* t : textures) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(target);
}
BENCHMARK(SDLSoftware)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
