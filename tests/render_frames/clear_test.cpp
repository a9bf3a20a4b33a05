// The renderer's clear waits for the next call and is skipped only when that call sets every
// pixel of the target: an opaque, unfaded, unturned picture over all of it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/render/Raster.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "tests/support/CaseName.h"

namespace {

using lw::Framebuffer;
using lw::raster::ClipRect;
using lw::raster::Mat;
using lw::raster::Modulate;
using lw::raster::PixelSource;

constexpr int kW = 40, kH = 30;

std::vector<uint8_t> picture(int w, int h, uint8_t alpha) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = static_cast<uint8_t>((i / 4 * 7) % alpha);
        px[i + 1] = static_cast<uint8_t>((i / 4 * 13) % alpha);
        px[i + 2] = static_cast<uint8_t>(alpha / 2);
        px[i + 3] = alpha;
    }
    return px;
}

struct Cover {
    const char* name;
    uint8_t alpha;  // of every pixel of the 60 x 45 picture
    Mat toFb;
    Modulate mod;
    ClipRect clip;
    bool covers;
};

constexpr ClipRect kAll{0, 0, kW, kH};

const Cover kCovers[] = {
    {"OpaqueScaledOverAll", 255, {40.f / 60, 0, 0, 30.f / 45, 0, 0}, {}, kAll, true},
    {"OpaqueEnlargedBeyondAllEdges", 255, {0.9f, 0, 0, 0.9f, -6.3f, -4.2f}, {}, kAll, true},
    {"OpaqueTintedUnfaded",
     255,
     {40.f / 60, 0, 0, 30.f / 45, 0, 0},
     {90, 200, 10, 255},
     kAll,
     true},
    {"OpaqueUnscaledLargerThanTarget", 255, {1, 0, 0, 1, -3, -2}, {}, kAll, true},
    {"MirroredUnscaledLargerThanTarget", 255, {-1, 0, 0, 1, 50, -2}, {}, kAll, true},
    {"TranslucentPicture", 200, {40.f / 60, 0, 0, 30.f / 45, 0, 0}, {}, kAll, false},
    {"Faded", 255, {40.f / 60, 0, 0, 30.f / 45, 0, 0}, {255, 255, 255, 254}, kAll, false},
    {"OneColumnShort", 255, {39.f / 60, 0, 0, 30.f / 45, 0, 0}, {}, kAll, false},
    {"HalfAPixelDown", 255, {40.f / 60, 0, 0, 30.f / 45, 0, 0.6f}, {}, kAll, false},
    {"ClipInsideTheTarget", 255, {1, 0, 0, 1, -3, -2}, {}, {0, 0, kW, kH - 1}, false},
    {"Turned", 255, {0.99f, 0.14f, -0.14f, 0.99f, 0, 0}, {}, kAll, false},
};

void PrintTo(const Cover& c, std::ostream* os) {
    *os << c.name;
}

class Covers : public testing::TestWithParam<Cover> {};

// What coversTarget says is what drawImage does: every pixel replaced, or some left showing.
TEST_P(Covers, SaysWhetherTheDrawSetsEveryPixel) {
    const Cover& c = GetParam();
    const std::vector<uint8_t> px = picture(60, 45, c.alpha);
    PixelSource src{px.data(), 60, 45, lw::raster::allOpaque(px)};
    Framebuffer fb(kW, kH);
    EXPECT_EQ(lw::raster::coversTarget(fb, c.clip, src, 0, 0, 60, 45, c.toFb, c.mod), c.covers);
    // Drawn over two different backdrops: the same result exactly when every pixel is set.
    Framebuffer a(kW, kH), b(kW, kH);
    a.clear(255, 0, 0, 255);
    b.clear(0, 0, 255, 255);
    lw::raster::drawImage(a, c.clip, src, 0, 0, 60, 45, c.toFb, c.mod);
    lw::raster::drawImage(b, c.clip, src, 0, 0, 60, 45, c.toFb, c.mod);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), static_cast<size_t>(kW) * kH * 4) == 0, c.covers);
}

INSTANTIATE_TEST_SUITE_P(Cases, Covers, testing::ValuesIn(kCovers), lwtest::caseName);

class RendererClear : public testing::Test {
protected:
    void SetUp() override {
        lw::Image img;
        img.width = 60;
        img.height = 45;
        img.rgba = picture(60, 45, 255);
        opaque = lw::Texture::createWithPremultiplied(img);
        img.rgba = picture(60, 45, 128);
        translucent = lw::Texture::createWithPremultiplied(img);
        ASSERT_TRUE(opaque && translucent);
        opaque->retain();
        translucent->retain();
    }
    void TearDown() override {
        opaque->release();
        translucent->release();
        lw::AutoreleasePool::getInstance().clear();  // the pool's own hold on them
    }
    // A texture stretched over the whole 40 x 30 target (world units are pixels).
    void drawOver(lw::Renderer& r, lw::Texture* t) {
        r.drawTexture(*t, lw::Rect(0, 0, 60, 45), lw::Size(kW, kH), lw::AffineTransform::IDENTITY,
                      lw::Color3B(255, 255, 255), 255);
    }
    static bool allPixels(const Framebuffer& fb, uint8_t r, uint8_t g, uint8_t b) {
        for (int y = 0; y < fb.height(); ++y)
            for (int x = 0; x < fb.width(); ++x) {
                const uint8_t* p = fb.pixel(x, y);
                if (p[0] != r || p[1] != g || p[2] != b || p[3] != 255) return false;
            }
        return true;
    }
    lw::Texture* opaque = nullptr;
    lw::Texture* translucent = nullptr;
};

TEST_F(RendererClear, NothingDrawnStillClearsWhenTheRendererEnds) {
    Framebuffer fb(kW, kH);
    fb.clear(1, 2, 3, 255);
    {
        lw::Renderer r(fb);
        r.clear(lw::Color4B(9, 8, 7, 255));
    }
    EXPECT_TRUE(allPixels(fb, 9, 8, 7));
}

TEST_F(RendererClear, TargetReadsTheClearedPixels) {
    Framebuffer fb(kW, kH);
    fb.clear(1, 2, 3, 255);
    lw::Renderer r(fb);
    r.clear(lw::Color4B(9, 8, 7, 255));
    EXPECT_TRUE(allPixels(r.target(), 9, 8, 7));
}

struct OverCase {
    const char* name;
    bool translucent;
    uint8_t beneath[3];  // what the same picture is drawn over for the bytes wanted
};

class PictureOverTheClear : public RendererClear, public testing::WithParamInterface<OverCase> {};

// The clear (9, 8, 7), then a picture over the whole target: the bytes of the picture over
// the clear colour where that shows through, and of the picture alone (over anything) where
// the picture sets every pixel and the clear is skipped.
TEST_P(PictureOverTheClear, GivesThePictureOverWhatShowsBeneath) {
    const OverCase& c = GetParam();
    lw::Texture* picture = c.translucent ? translucent : opaque;
    Framebuffer fb(kW, kH), want(kW, kH);
    fb.clear(1, 2, 3, 255);
    want.clear(c.beneath[0], c.beneath[1], c.beneath[2], 255);
    {
        lw::Renderer r(fb);
        r.clear(lw::Color4B(9, 8, 7, 255));
        drawOver(r, picture);
    }
    lw::Renderer w(want);
    drawOver(w, picture);
    EXPECT_EQ(std::memcmp(fb.data(), want.data(), static_cast<size_t>(kW) * kH * 4), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureOverTheClear,
    testing::Values(OverCase{"TranslucentShowsTheClearColourBeneath", true, {9, 8, 7}},
                    OverCase{"OpaqueOverAllGivesThePictureAlone", false, {200, 100, 50}}),
    lwtest::caseName);

TEST_F(RendererClear, SmallPictureLeavesTheClearColourAround) {
    Framebuffer fb(kW, kH);
    fb.clear(1, 2, 3, 255);
    {
        lw::Renderer r(fb);
        r.clear(lw::Color4B(9, 8, 7, 255));
        r.drawTexture(*opaque, lw::Rect(0, 0, 60, 45), lw::Size(10, 10),
                      lw::AffineTransform::IDENTITY, lw::Color3B(255, 255, 255), 255);
    }
    const uint8_t* corner = fb.pixel(kW - 1, 0);
    EXPECT_EQ(std::vector<uint8_t>(corner, corner + 4), (std::vector<uint8_t>{9, 8, 7, 255}));
}

TEST_F(RendererClear, FillFirstGetsTheClearBeneath) {
    Framebuffer fb(kW, kH);
    fb.clear(1, 2, 3, 255);
    {
        lw::Renderer r(fb);
        r.clear(lw::Color4B(0, 0, 0, 255));
        r.fillRect(lw::Rect(0, 0, kW, kH), lw::AffineTransform::IDENTITY,
                   lw::Color4B(255, 255, 255, 0x80));
    }
    EXPECT_TRUE(allPixels(fb, 128, 128, 128));
}

}  // namespace
