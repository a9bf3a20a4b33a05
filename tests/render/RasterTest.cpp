#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/Raster.h"
#include "engine/render/Renderer.h"
#include "tests/render/TestSupport.h"

namespace lw {
namespace {

using raster::ClipRect;
using raster::Mat;
using raster::Modulate;
using raster::PixelSource;

struct Rgba {
    int r, g, b, a;
};

Rgba at(const Framebuffer& fb, int x, int y) {
    const uint8_t* p = fb.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

void expectPixel(const Framebuffer& fb, int x, int y, Rgba want, int tol = 0) {
    Rgba got = at(fb, x, y);
    EXPECT_NEAR(got.r, want.r, tol) << "at " << x << "," << y;
    EXPECT_NEAR(got.g, want.g, tol) << "at " << x << "," << y;
    EXPECT_NEAR(got.b, want.b, tol) << "at " << x << "," << y;
    EXPECT_NEAR(got.a, want.a, tol) << "at " << x << "," << y;
}

struct Src {
    Image img;
    explicit Src(Image i) : img(std::move(i)) { raster::premultiply(img.rgba); }
    PixelSource ps() const { return {img.rgba.data(), img.width, img.height}; }
};

ClipRect full(const Framebuffer& fb) {
    return {0, 0, fb.width(), fb.height()};
}

TEST(Raster, OneToOneCopyLandsOnExactPixelsAndNothingElse) {
    Framebuffer fb(10, 10);
    fb.clear(0, 0, 0, 255);
    Src src(test::quadrantImage(4, 4));
    raster::drawImage(fb, full(fb), src.ps(), 0, 0, 4, 4, Mat::translate(2, 3), {});
    expectPixel(fb, 2, 3, {255, 0, 0, 255});  // top-left texel
    expectPixel(fb, 5, 3, {0, 255, 0, 255});  // top-right
    expectPixel(fb, 2, 6, {0, 0, 255, 255});  // bottom-left
    expectPixel(fb, 5, 6, {255, 255, 255, 255});
    expectPixel(fb, 1, 3, {0, 0, 0, 255});
    expectPixel(fb, 6, 3, {0, 0, 0, 255});
    expectPixel(fb, 2, 2, {0, 0, 0, 255});
    expectPixel(fb, 2, 7, {0, 0, 0, 255});
}

TEST(Raster, UnscaledQuadsSnapToWholePixelsWithoutBlur) {
    Framebuffer fb(10, 10);
    Src src(test::quadrantImage(4, 4));
    PixelSource ps = src.ps();
    ps.opaque = true;  // the row-copy path
    raster::drawImage(fb, full(fb), ps, 0, 0, 4, 4, Mat::translate(2.4f, 3.6f), {});
    expectPixel(fb, 2, 4, {255, 0, 0, 255});
    expectPixel(fb, 5, 4, {0, 255, 0, 255});
    expectPixel(fb, 2, 7, {0, 0, 255, 255});
    expectPixel(fb, 5, 7, {255, 255, 255, 255});
    expectPixel(fb, 6, 4, {0, 0, 0, 0});
    expectPixel(fb, 2, 3, {0, 0, 0, 0});
    expectPixel(fb, 2, 8, {0, 0, 0, 0});
    // Clipped on the left: the copy starts inside the picture.
    Framebuffer fb2(4, 4);
    raster::drawImage(fb2, full(fb2), ps, 0, 0, 4, 4, Mat::translate(-2, 0), {});
    expectPixel(fb2, 0, 0, {0, 255, 0, 255});
    expectPixel(fb2, 1, 3, {255, 255, 255, 255});
    expectPixel(fb2, 2, 0, {0, 0, 0, 0});
}

TEST(Raster, SourceRectangleSelectsPartOfThePicture) {
    Framebuffer fb(4, 4);
    Src src(test::quadrantImage(4, 4));
    // Only the bottom-right quadrant (white) is drawn, at the origin.
    raster::drawImage(fb, full(fb), src.ps(), 2, 2, 2, 2, Mat(), {});
    expectPixel(fb, 0, 0, {255, 255, 255, 255});
    expectPixel(fb, 1, 1, {255, 255, 255, 255});
    expectPixel(fb, 2, 2, {0, 0, 0, 0});
}

TEST(Raster, BlendsPremultipliedSourceOver) {
    struct Case {
        Rgba dst;
        Rgba src;  // straight alpha
        Rgba want;
    } cases[] = {
        {{0, 0, 255, 255}, {255, 0, 0, 128}, {128, 0, 127, 255}},
        {{0, 0, 255, 255}, {255, 0, 0, 0}, {0, 0, 255, 255}},
        {{0, 0, 255, 255}, {255, 0, 0, 255}, {255, 0, 0, 255}},
        // Over a transparent target the result keeps the source's premultiplied colour.
        {{0, 0, 0, 0}, {200, 100, 0, 128}, {100, 50, 0, 128}},
    };
    for (const auto& c : cases) {
        Framebuffer fb(1, 1);
        fb.clear(static_cast<uint8_t>(c.dst.r), static_cast<uint8_t>(c.dst.g),
                 static_cast<uint8_t>(c.dst.b), static_cast<uint8_t>(c.dst.a));
        Src src(test::solidImage(1, 1, static_cast<uint8_t>(c.src.r), static_cast<uint8_t>(c.src.g),
                                 static_cast<uint8_t>(c.src.b), static_cast<uint8_t>(c.src.a)));
        raster::drawImage(fb, full(fb), src.ps(), 0, 0, 1, 1, Mat(), {});
        expectPixel(fb, 0, 0, c.want, 1);
    }
}

TEST(Raster, TintAndOpacityMultiply) {
    Framebuffer fb(1, 1);
    fb.clear(0, 0, 0, 255);
    Src src(test::solidImage(1, 1, 200, 200, 200));
    raster::drawImage(fb, full(fb), src.ps(), 0, 0, 1, 1, Mat(), Modulate{255, 128, 0, 128});
    // colour (200, 100, 0) at half opacity over black
    expectPixel(fb, 0, 0, {100, 50, 0, 255}, 1);
}

TEST(Raster, ScaledUpPictureKeepsSolidCornersAndMixesInside) {
    Framebuffer fb(8, 8);
    Src src(test::quadrantImage(2, 2));
    raster::drawImage(fb, full(fb), src.ps(), 0, 0, 2, 2, Mat::scale(4, 4), {});
    expectPixel(fb, 0, 0, {255, 0, 0, 255});
    expectPixel(fb, 7, 0, {0, 255, 0, 255});
    expectPixel(fb, 0, 7, {0, 0, 255, 255});
    expectPixel(fb, 7, 7, {255, 255, 255, 255});
    // Bilinear: next to the middle line, red and green are mixed on the top row.
    Rgba mid = at(fb, 4, 0);
    EXPECT_GT(mid.r, 20);
    EXPECT_GT(mid.g, 20);
}

TEST(Raster, QuarterTurnMovesTheQuadrants) {
    Framebuffer fb(4, 4);
    Src src(test::quadrantImage(4, 4));
    // (x, y) -> (3.999.. - y + ..): a quarter turn clockwise on screen, kept inside 0..4.
    Mat rot{0, 1, -1, 0, 4, 0};  // x' = -y + 4, y' = x
    raster::drawImage(fb, full(fb), src.ps(), 0, 0, 4, 4, rot, {});
    // Top-left (red) goes to the top-right; bottom-left (blue) to the top-left.
    expectPixel(fb, 3, 0, {255, 0, 0, 255});
    expectPixel(fb, 0, 0, {0, 0, 255, 255});
    expectPixel(fb, 3, 3, {0, 255, 0, 255});
    expectPixel(fb, 0, 3, {255, 255, 255, 255});
}

TEST(Raster, ClipRectangleStopsDrawing) {
    Framebuffer fb(6, 6);
    Src src(test::solidImage(6, 6, 255, 255, 255));
    raster::drawImage(fb, ClipRect{1, 2, 3, 4}, src.ps(), 0, 0, 6, 6, Mat(), {});
    expectPixel(fb, 1, 2, {255, 255, 255, 255});
    expectPixel(fb, 2, 3, {255, 255, 255, 255});
    expectPixel(fb, 0, 2, {0, 0, 0, 0});
    expectPixel(fb, 3, 3, {0, 0, 0, 0});
    expectPixel(fb, 1, 4, {0, 0, 0, 0});
}

TEST(Raster, FillQuadCoversPixelCentresInside) {
    Framebuffer fb(8, 8);
    raster::fillQuad(fb, full(fb), 3, 2, Mat::translate(1, 1), 0, 255, 0, 255);
    expectPixel(fb, 1, 1, {0, 255, 0, 255});
    expectPixel(fb, 3, 2, {0, 255, 0, 255});
    expectPixel(fb, 4, 1, {0, 0, 0, 0});
    expectPixel(fb, 1, 3, {0, 0, 0, 0});
}

TEST(Raster, DegenerateAndFarAwayQuadsDrawNothing) {
    Framebuffer fb(4, 4);
    Src src(test::solidImage(2, 2, 255, 255, 255));
    raster::drawImage(fb, full(fb), src.ps(), 0, 0, 2, 2, Mat::scale(0, 1), {});
    raster::drawImage(fb, full(fb), src.ps(), 0, 0, 2, 2, Mat::translate(-1e9f, 5e8f), {});
    raster::drawImage(fb, full(fb), src.ps(), 0, 0, 2, 2, Mat::translate(100, 100), {});
    raster::drawImage(fb, full(fb), src.ps(), 5, 5, 2, 2, Mat(), {});  // rect outside picture
    raster::fillQuad(fb, full(fb), 0, 3, Mat(), 255, 0, 0, 255);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) expectPixel(fb, x, y, {0, 0, 0, 0});
}

TEST(Raster, QuarterTurnsWithATinyCosineStayInRange) {
    // A quarter turn leaves a cosine of about 1e-17 instead of 0; under a small scale its
    // inverse grows past the tolerance of zero and a row's column range would overflow an int.
    Framebuffer fb(8, 8);
    Src src(test::solidImage(4, 4, 255, 255, 255));
    const float s = 1e-3f, eps = 6e-17f;
    raster::drawImage(fb, full(fb), src.ps(), 0, 0, 4, 4, Mat{eps, s, -s, eps, 3.5f, 3.5f}, {});
    raster::fillQuad(fb, full(fb), 4, 4, Mat{eps, s, -s, eps, 3.5f, 3.5f}, 255, 0, 0, 255);
    // Unscaled, the same turn still draws its whole quad.
    raster::fillQuad(fb, full(fb), 2, 3, Mat{5e-12f, 1, -1, 5e-12f, 6, 2}, 0, 255, 0, 255);
    // (x, y) lands on (6 - y, 2 + x): columns 3 to 5 of rows 2 and 3.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 3 && x <= 5 && y >= 2 && y <= 3;
            expectPixel(fb, x, y, inside ? Rgba{0, 255, 0, 255} : Rgba{0, 0, 0, 0});
        }
}

TEST(Raster, TinyQuadsOfLargePicturesSampleWithoutOverflow) {
    // Shrunk about 32766 times (a pop-in's first frames), one framebuffer step walks about
    // 2^31 / 65536 texels: the fixed-point walk along the row must not overflow.
    Framebuffer fb(8, 8);
    Src src(test::solidImage(4, 4, 255, 255, 255));
    const float s = 1.f / 32766.47f;
    const Mat m{s, 0, 0, s, 3.5f - 3 * s, 3.5f - 3 * s};
    raster::drawImage(fb, full(fb), src.ps(), 0, 0, 4, 4, m, {});
    expectPixel(fb, 3, 3, {255, 255, 255, 255});
    expectPixel(fb, 4, 3, {0, 0, 0, 0});
    expectPixel(fb, 2, 3, {0, 0, 0, 0});
}

TEST(Raster, ClipsFarBeyondTheTargetStillClipToIt) {
    struct Case {
        const char* name;
        Rect clip;
        bool drawn;
    } cases[] = {
        {"huge", Rect(-1e12f, -1e12f, 2e12f, 2e12f), true},
        {"far left", Rect(-1e12f, 0, 1e12f - 100, 8), false},
        {"far right", Rect(1e11f, 0, 1e12f, 8), false},
        {"not a number", Rect(NAN, 0, 8, 8), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Framebuffer fb(8, 8);
        Renderer r(fb);
        r.pushClip(c.clip);
        r.fillRect(Rect(0, 0, 8, 8), AffineTransform::IDENTITY, Color4B(0, 255, 0, 255));
        r.popClip();
        expectPixel(fb, 3, 3, c.drawn ? Rgba{0, 255, 0, 255} : Rgba{0, 0, 0, 0});
    }
}

TEST(Raster, ToImageUndoesPremultiplication) {
    Framebuffer fb(1, 1);
    fb.clear(200, 100, 50, 128);
    Image img = fb.toImage();
    EXPECT_NEAR(img.rgba[0], 200, 2);
    EXPECT_NEAR(img.rgba[1], 100, 2);
    EXPECT_NEAR(img.rgba[2], 50, 2);
    EXPECT_EQ(img.rgba[3], 128);
}

}  // namespace
}  // namespace lw
