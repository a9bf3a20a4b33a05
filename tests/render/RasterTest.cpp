#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <vector>

#include "engine/render/Raster.h"
#include "engine/render/Renderer.h"
#include "tests/render/TestSupport.h"
#include "tests/support/CaseName.h"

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

// One picture drawn onto a small target, and the target's pixels where it lands and around it.
struct PixelWant {
    int x, y;
    Rgba want;
};

struct DrawCase {
    const char* name;
    int fbW, fbH;
    Image picture;  // straight alpha
    Mat toFb;
    std::optional<Rgba> before;          // the target cleared to this (straight alpha) first
    bool opaque = false;                 // the picture is said to be opaque (rows may be copied)
    int sx = 0, sy = 0, sw = 0, sh = 0;  // the rectangle of the picture drawn
    Modulate mod;
    std::optional<ClipRect> clip;  // none: the whole target
    int tolerance = 0;
    std::vector<PixelWant> pixels;

    DrawCase over(Rgba colour) const {
        return with([&](DrawCase& c) { c.before = colour; });
    }
    DrawCase saidOpaque() const {
        return with([](DrawCase& c) { c.opaque = true; });
    }
    DrawCase part(int x, int y, int w, int h) const {
        return with([&](DrawCase& c) {
            c.sx = x;
            c.sy = y;
            c.sw = w;
            c.sh = h;
        });
    }
    DrawCase modulated(Modulate m) const {
        return with([&](DrawCase& c) { c.mod = m; });
    }
    DrawCase clippedTo(ClipRect r) const {
        return with([&](DrawCase& c) { c.clip = r; });
    }
    DrawCase within(int t) const {
        return with([&](DrawCase& c) { c.tolerance = t; });
    }
    /// Adds pixels to those checked.
    DrawCase wants(const std::vector<PixelWant>& p) const {
        return with([&](DrawCase& c) { c.pixels.insert(c.pixels.end(), p.begin(), p.end()); });
    }

private:
    template <class Change>
    DrawCase with(Change change) const {
        DrawCase c = *this;
        change(c);
        return c;
    }
};

// The whole picture onto a fbW x fbH target left clear, unmodulated and unclipped.
DrawCase draw(const char* name, int fbW, int fbH, Image picture, Mat toFb) {
    DrawCase c{};
    c.name = name;
    c.fbW = fbW;
    c.fbH = fbH;
    c.picture = std::move(picture);
    c.toFb = toFb;
    c.sw = c.picture.width;
    c.sh = c.picture.height;
    return c;
}

void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255}, kClear{0, 0, 0, 0};

Image pixelOf(Rgba c) {
    return test::solidImage(1, 1, static_cast<uint8_t>(c.r), static_cast<uint8_t>(c.g),
                            static_cast<uint8_t>(c.b), static_cast<uint8_t>(c.a));
}

std::vector<DrawCase> drawCases() {
    const Image quadrants = test::quadrantImage(4, 4);
    // x' = -y + 4, y' = x: a quarter turn clockwise on screen, kept inside 0..4.
    const Mat quarterTurn{0, 1, -1, 0, 4, 0};
    // Shrunk about 32766 times (a pop-in's first frames), one framebuffer step walks about
    // 2^31 / 65536 texels: the fixed-point walk along the row must not overflow.
    const float tiny = 1.f / 32766.47f;
    const Mat shrunk{tiny, 0, 0, tiny, 3.5f - 3 * tiny, 3.5f - 3 * tiny};
    return {
        // The corner texels, and black just outside them.
        draw("OneToOneCopyLandsOnExactPixelsAndNothingElse", 10, 10, quadrants,
             Mat::translate(2, 3))
            .over(kBlack)
            .wants({{2, 3, kRed}, {5, 3, kGreen}, {2, 6, kBlue}, {5, 6, kWhite}})
            .wants({{1, 3, kBlack}, {6, 3, kBlack}, {2, 2, kBlack}, {2, 7, kBlack}}),
        draw("UnscaledQuadSnapsToWholePixelsWithoutBlur", 10, 10, quadrants,
             Mat::translate(2.4f, 3.6f))
            .saidOpaque()
            .wants({{2, 4, kRed}, {5, 4, kGreen}, {2, 7, kBlue}, {5, 7, kWhite}})
            .wants({{6, 4, kClear}, {2, 3, kClear}, {2, 8, kClear}}),
        // Clipped on the left: the copy starts inside the picture.
        draw("UnscaledQuadClippedOnTheLeftStartsInsideThePicture", 4, 4, quadrants,
             Mat::translate(-2, 0))
            .saidOpaque()
            .wants({{0, 0, kGreen}, {1, 3, kWhite}, {2, 0, kClear}}),
        // Only the bottom-right quadrant (white) is drawn, at the origin.
        draw("SourceRectangleSelectsPartOfThePicture", 4, 4, quadrants, Mat())
            .part(2, 2, 2, 2)
            .wants({{0, 0, kWhite}, {1, 1, kWhite}, {2, 2, kClear}}),
        // Straight-alpha sources over blue: the premultiplied source over the target.
        draw("HalfAlphaOverOpaqueMixes", 1, 1, pixelOf({255, 0, 0, 128}), Mat())
            .over(kBlue)
            .within(1)
            .wants({{0, 0, {128, 0, 127, 255}}}),
        draw("ClearSourceLeavesTheTarget", 1, 1, pixelOf({255, 0, 0, 0}), Mat())
            .over(kBlue)
            .within(1)
            .wants({{0, 0, kBlue}}),
        draw("OpaqueSourceReplacesTheTarget", 1, 1, pixelOf(kRed), Mat())
            .over(kBlue)
            .within(1)
            .wants({{0, 0, kRed}}),
        draw("OverATransparentTargetKeepsThePremultipliedColour", 1, 1, pixelOf({200, 100, 0, 128}),
             Mat())
            .over(kClear)
            .within(1)
            .wants({{0, 0, {100, 50, 0, 128}}}),
        // Colour (200, 100, 0) at half opacity over black.
        draw("TintAndOpacityMultiply", 1, 1, pixelOf({200, 200, 200, 255}), Mat())
            .over(kBlack)
            .modulated({255, 128, 0, 128})
            .within(1)
            .wants({{0, 0, {100, 50, 0, 255}}}),
        // Top-left (red) goes to the top-right; bottom-left (blue) to the top-left.
        draw("QuarterTurnMovesTheQuadrants", 4, 4, quadrants, quarterTurn)
            .wants({{3, 0, kRed}, {0, 0, kBlue}, {3, 3, kGreen}, {0, 3, kWhite}}),
        draw("ClipRectangleStopsDrawing", 6, 6, test::solidImage(6, 6, 255, 255, 255), Mat())
            .clippedTo({1, 2, 3, 4})
            .wants({{1, 2, kWhite}, {2, 3, kWhite}})
            .wants({{0, 2, kClear}, {3, 3, kClear}, {1, 4, kClear}}),
        draw("TinyQuadsOfLargePicturesSampleWithoutOverflow", 8, 8,
             test::solidImage(4, 4, 255, 255, 255), shrunk)
            .wants({{3, 3, kWhite}, {4, 3, kClear}, {2, 3, kClear}}),
    };
}

class RasterDrawImage : public testing::TestWithParam<DrawCase> {};

TEST_P(RasterDrawImage, GivesThePixelsWanted) {
    const DrawCase& c = GetParam();
    Framebuffer fb(c.fbW, c.fbH);
    if (c.before) {
        fb.clear(static_cast<uint8_t>(c.before->r), static_cast<uint8_t>(c.before->g),
                 static_cast<uint8_t>(c.before->b), static_cast<uint8_t>(c.before->a));
    }
    Src src(c.picture);
    PixelSource ps = src.ps();
    ps.opaque = c.opaque;
    raster::drawImage(fb, c.clip.value_or(full(fb)), ps, c.sx, c.sy, c.sw, c.sh, c.toFb, c.mod);
    for (const PixelWant& p : c.pixels) expectPixel(fb, p.x, p.y, p.want, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Cases, RasterDrawImage, testing::ValuesIn(drawCases()), lwtest::caseName);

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
