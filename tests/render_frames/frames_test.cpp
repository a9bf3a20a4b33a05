// The rasteriser's vector paths give the same bytes as its one-pixel reference (the drawing
// the engine had before them, kept in bench/render/ScalarRaster.cpp): on the play scene's real
// frames as the renderer records them, and on a table of single draws that reach the edges
// of each path (clamped columns at a picture's last texel, two-column pictures, mirrored and
// turned quads, tints, clips, one-colour pictures, fills).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "bench/render/PlayFrames.h"
#include "bench/render/ScalarRaster.h"
#include "engine/render/Raster.h"
#include "tests/support/CaseName.h"

namespace {

using lw::Framebuffer;
using lw::raster::ClipRect;
using lw::raster::Mat;
using lw::raster::Modulate;
using lw::raster::PixelSource;

// The first pixel where two framebuffers differ, as text; empty when they are the same.
std::string firstDifference(const Framebuffer& got, const Framebuffer& want) {
    if (got.width() != want.width() || got.height() != want.height()) return "sizes differ";
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (std::memcmp(got.pixel(x, y), want.pixel(x, y), 4) != 0) {
                const uint8_t *g = got.pixel(x, y), *w = want.pixel(x, y);
                return "at " + std::to_string(x) + "," + std::to_string(y) + ": " +
                       std::to_string(g[0]) + " " + std::to_string(g[1]) + " " +
                       std::to_string(g[2]) + " " + std::to_string(g[3]) + " instead of " +
                       std::to_string(w[0]) + " " + std::to_string(w[1]) + " " +
                       std::to_string(w[2]) + " " + std::to_string(w[3]);
            }
    return "";
}

size_t changedPixels(const Framebuffer& a, const Framebuffer& b) {
    size_t n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += std::memcmp(a.pixel(x, y), b.pixel(x, y), 4) != 0;
    return n;
}

// ---- the recorded frames ---------------------------------------------------------------

class PlayFrames : public testing::TestWithParam<lw_bench::FrameSize> {};

TEST_P(PlayFrames, VectorPathsDrawTheReferenceBytes) {
    const std::vector<lw_bench::RecordedFrame> frames =
        lw_bench::recordPlayFrames(LW_RES_DIR, {GetParam()});
    ASSERT_EQ(frames.size(), 3u);
    bool sawScaled = false, sawSolid = false;
    for (const lw_bench::RecordedFrame& f : frames) {
        SCOPED_TRACE(f.label());
        ASSERT_GT(f.imageCalls(), 40u);
        // The clear, then the play background over the whole view: the clear can go.
        ASSERT_EQ(f.calls[0].kind, lw::DrawCall::Kind::Clear);
        const lw::DrawCall& first = f.calls[1];
        Framebuffer target(f.width, f.height);
        EXPECT_TRUE(lw::raster::coversTarget(target, first.clip, first.source, first.sx, first.sy,
                                             first.sw, first.sh, first.toFb, first.mod));
        for (const lw::DrawCall& c : f.calls) {
            sawSolid |= c.kind == lw::DrawCall::Kind::Image && c.source.solid;
            sawScaled |= c.kind == lw::DrawCall::Kind::Image && c.toFb.b == 0 && c.toFb.c == 0 &&
                         std::fabs(std::fabs(c.toFb.a) - 1) > 1e-3f;
        }
        Framebuffer ours, reference, cleared;
        lw_bench::scalar::replay(f, reference);
        cleared.resize(f.width, f.height);
        cleared.clear(0, 0, 0, 255);
        // The frame covers most of the view with its pictures.
        EXPECT_GT(changedPixels(reference, cleared), static_cast<size_t>(f.width) * f.height / 2);
        // Drawn afresh, then again (its large scaled draws keep their samples), then from
        // the kept samples.
        for (int time = 1; time <= 3; ++time) {
            SCOPED_TRACE("drawing " + std::to_string(time));
            lw_bench::replay(f, ours);
            EXPECT_EQ(firstDifference(ours, reference), "");
        }
    }
    // The dialog's grey mask is one colour; the frames away from the design size are scaled.
    EXPECT_TRUE(sawSolid);
    if (GetParam().width != 870) {
        EXPECT_TRUE(sawScaled);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlayFrames,
                         testing::Values(lw_bench::FrameSize{435, 715},
                                         lw_bench::FrameSize{720, 1280},
                                         lw_bench::FrameSize{870, 1430}),
                         [](const testing::TestParamInfo<lw_bench::FrameSize>& info) {
                             return "Frame" + std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

// ---- single draws ----------------------------------------------------------------------

enum class Picture { Translucent, Opaque, OneColour };

struct Draw {
    const char* name;
    Picture picture;
    int picW, picH;      // the picture, exactly this many pixels (reads past it are faults)
    int sx, sy, sw, sh;  // the rectangle drawn
    Mat toFb;
    Modulate mod;
    ClipRect clip;      // within the 96 x 80 target
    bool fill = false;  // fillQuad of the rectangle's size in the tint's colour instead
};

Mat turned(float degrees, float scale, float tx, float ty) {
    const float r = degrees * 3.14159265f / 180.f;
    return {std::cos(r) * scale,
            std::sin(r) * scale,
            -std::sin(r) * scale,
            std::cos(r) * scale,
            tx,
            ty};
}

constexpr int kTargetW = 96, kTargetH = 80;
constexpr ClipRect kAll{0, 0, kTargetW, kTargetH};
constexpr Modulate kPlain{};
constexpr Modulate kTint{200, 120, 40, 180};

// The whole of a picW x picH picture drawn through toFb.
Draw whole(const char* name, Picture picture, int picW, int picH, Mat toFb, Modulate mod = kPlain,
           ClipRect clip = kAll) {
    return {name, picture, picW, picH, 0, 0, picW, picH, toFb, mod, clip};
}

// The rectangle (sx, sy, sw, sh) of a translucent picW x picH picture, as a sheet's frame.
Draw sheetFrame(const char* name, int picW, int picH, int sx, int sy, int sw, int sh, Mat toFb) {
    return {name, Picture::Translucent, picW, picH, sx, sy, sw, sh, toFb, kPlain, kAll};
}

// A fill of sw x sh in the colour given.
Draw fill(const char* name, int sw, int sh, Mat toFb, Modulate colour) {
    return {name, Picture::Translucent, 1, 1, 0, 0, sw, sh, toFb, colour, kAll, true};
}

constexpr Picture kTranslucent = Picture::Translucent, kOpaque = Picture::Opaque,
                  kOneColour = Picture::OneColour;

const Draw kDraws[] = {
    whole("HalfSize", kTranslucent, 60, 50, {0.5f, 0, 0, 0.5f, 3.25f, 7.75f}),
    whole("HalfSizeOnTheTexelGrid", kTranslucent, 60, 50, {0.5f, 0, 0, 0.5f, 2.f, 3.f}),
    whole("OpaqueHalfSizeOnTheTexelGrid", kOpaque, 60, 50, {0.5f, 0, 0, 0.5f, 2.f, 3.f}),
    whole("TintedHalfSizeOnTheTexelGrid", kOpaque, 60, 50, {0.5f, 0, 0, 0.5f, 2.f, 3.f}, kTint,
          {3, 2, 90, 70}),
    whole("ViewScaleOfTheTallWindow", kTranslucent, 60, 50, {0.8276f, 0, 0, 0.8276f, 10.4f, 2.6f}),
    whole("ViewScaleOfTheDefaultWindow", kTranslucent, 60, 50,
          {0.895f, 0, 0, 0.895f, -7.3f, 11.1f}),
    whole("Enlarged", kTranslucent, 20, 16, {2.3f, 0, 0, 2.7f, 5.5f, 4.2f}),
    whole("TintedAndFaded", kTranslucent, 60, 50, {0.8276f, 0, 0, 0.8276f, 10.4f, 2.6f}, kTint),
    whole("FadedOnly", kTranslucent, 60, 50, {1.21f, 0, 0, 1.21f, 0.4f, 0.6f},
          {255, 255, 255, 128}),
    whole("OpaqueScaledIsStored", kOpaque, 60, 50, {1.37f, 0, 0, 1.37f, 1.5f, 0.5f}),
    whole("OpaqueScaledTinted", kOpaque, 60, 50, {1.37f, 0, 0, 1.37f, 1.5f, 0.5f}, kTint),
    sheetFrame("SheetFrameAtThePicturesLastTexel", 40, 30, 25, 18, 15, 12,
               {3.1f, 0, 0, 2.9f, 1.2f, 3.3f}),
    sheetFrame("SheetFrameInsideThePicture", 40, 30, 5, 6, 15, 12, {3.1f, 0, 0, 2.9f, 1.2f, 3.3f}),
    whole("TwoColumns", kTranslucent, 2, 9, {21.f, 0, 0, 7.5f, 4.4f, 1.1f}),
    whole("OneColumn", kTranslucent, 1, 9, {21.f, 0, 0, 7.5f, 4.4f, 1.1f}, kTint),
    whole("ClippedScaled", kTranslucent, 60, 50, {1.3f, 0, 0, 1.3f, 2.2f, 3.7f}, kPlain,
          {13, 9, 61, 47}),
    whole("MirroredScaled", kTranslucent, 60, 50, {-0.9f, 0, 0, 1.1f, 80.3f, 4.6f}),
    whole("UpsideDownScaled", kTranslucent, 60, 50, {1.1f, 0, 0, -0.9f, 4.3f, 70.6f}, kTint),
    whole("CrossingTheLeftAndTopEdges", kTranslucent, 60, 50, {1.6f, 0, 0, 1.6f, -30.7f, -20.2f}),
    whole("Turned", kTranslucent, 60, 50, turned(17, 0.9f, 30.5f, 2.2f), kTint),
    whole("UnscaledBlended", kTranslucent, 60, 50, {1, 0, 0, 1, 7.4f, 9.6f}),
    whole("UnscaledTinted", kTranslucent, 60, 50, {1, 0, 0, 1, 7.4f, 9.6f}, kTint, {4, 4, 51, 77}),
    whole("UnscaledOpaqueCopied", kOpaque, 60, 50, {1, 0, 0, 1, 47.f, 35.f}),
    whole("OneColourScaledAndTinted", kOneColour, 8, 8, {12.1f, 0, 0, 9.7f, -3.3f, 1.4f}, kTint),
    whole("OneColourTurned", kOneColour, 8, 8, turned(-33, 5.f, 20.f, 30.f)),
    fill("FillTranslucent", 70, 40, {1, 0, 0, 1, 10.5f, 20.5f}, {30, 60, 90, 100}),
    fill("FillOpaqueTurned", 50, 30, turned(25, 1.f, 30.f, 5.f), {30, 60, 90, 255}),
};

void PrintTo(const Draw& d, std::ostream* os) {
    *os << d.name;
}

class SingleDraws : public testing::TestWithParam<Draw> {};

// Premultiplied pixels with every kind of alpha: clear, opaque and in between.
std::vector<uint8_t> pixels(int w, int h, Picture kind, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        uint32_t a = rng() % 4 == 0 ? 0 : (rng() % 3 == 0 ? 255 : rng() % 256);
        if (kind == Picture::Opaque) a = 255;
        for (int c = 0; c < 3; ++c) px[i + c] = static_cast<uint8_t>(a ? rng() % (a + 1) : 0);
        px[i + 3] = static_cast<uint8_t>(a);
        if (kind == Picture::OneColour) {
            px[i] = 90;
            px[i + 1] = 30;
            px[i + 2] = 120;
            px[i + 3] = 160;
        }
    }
    return px;
}

// Two 96 x 80 targets holding the same backdrop (none: all clear), one drawn by the vector
// paths, the other by the reference.
struct Targets {
    explicit Targets(const std::vector<uint8_t>* backdrop = nullptr)
        : ours(kTargetW, kTargetH), reference(kTargetW, kTargetH) {
        if (!backdrop) return;
        std::memcpy(ours.data(), backdrop->data(), backdrop->size());
        std::memcpy(reference.data(), backdrop->data(), backdrop->size());
    }
    void drawImage(const ClipRect& clip, const PixelSource& src, int sx, int sy, int sw, int sh,
                   const Mat& toFb, Modulate mod) {
        lw::raster::drawImage(ours, clip, src, sx, sy, sw, sh, toFb, mod);
        lw_bench::scalar::drawImage(reference, clip, src, sx, sy, sw, sh, toFb, mod);
    }
    void fillQuad(const ClipRect& clip, float w, float h, const Mat& toFb, Modulate colour) {
        lw::raster::fillQuad(ours, clip, w, h, toFb, colour.r, colour.g, colour.b, colour.a);
        lw_bench::scalar::fillQuad(reference, clip, w, h, toFb, colour.r, colour.g, colour.b,
                                   colour.a);
    }
    Framebuffer ours, reference;
};

TEST_P(SingleDraws, VectorPathDrawsTheReferenceBytes) {
    const Draw& d = GetParam();
    const std::vector<uint8_t> pic = pixels(d.picW, d.picH, d.picture, 11);
    PixelSource src{pic.data(), d.picW, d.picH, lw::raster::allOpaque(pic)};
    src.solid = lw::raster::allOnePixel(pic, src.solidPixel);
    if (!d.fill) {
        ASSERT_EQ(src.solid, d.picture == Picture::OneColour);
    }
    const std::vector<uint8_t> backdrop = pixels(kTargetW, kTargetH, Picture::Translucent, 5);
    Targets t(&backdrop);
    if (d.fill) {
        t.fillQuad(d.clip, static_cast<float>(d.sw), static_cast<float>(d.sh), d.toFb, d.mod);
    } else {
        t.drawImage(d.clip, src, d.sx, d.sy, d.sw, d.sh, d.toFb, d.mod);
    }
    EXPECT_GT(changedPixels(t.reference, Targets(&backdrop).reference), 40u)
        << "the draw lands on the target";
    EXPECT_EQ(firstDifference(t.ours, t.reference), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, SingleDraws, testing::ValuesIn(kDraws), lwtest::caseName);

// A scaled picture drawn again and again keeps its samples: later draws give the reference's
// bytes though the tint changes, and new pixels under a new id are drawn, not the kept ones.
TEST(KeptSamples, RepeatedDrawsMatchTheReferenceAndFollowNewPixels) {
    std::vector<uint8_t> first = pixels(120, 90, Picture::Translucent, 21);
    std::vector<uint8_t> second = pixels(120, 90, Picture::Translucent, 22);
    const Mat toFb{0.77f, 0, 0, 0.81f, 2.3f, 4.6f};
    const ClipRect part{10, 8, 96, 80};  // cuts the quad and still takes the kept path
    const std::vector<uint8_t> backdrop = pixels(kTargetW, kTargetH, Picture::Translucent, 5);
    struct Step {
        const std::vector<uint8_t>* px;
        uint64_t id;
        Modulate mod;
        ClipRect clip;
    };
    const Step steps[] = {
        {&first, 7, kPlain, kAll},  {&first, 7, kPlain, kAll},
        {&first, 7, kTint, kAll},   {&first, 7, {255, 255, 255, 90}, kAll},
        {&second, 8, kPlain, kAll}, {&second, 8, kPlain, kAll},
        {&second, 8, kTint, kAll},  {&second, 8, kPlain, part},
        {&second, 8, kPlain, part}, {&second, 8, kPlain, part},
    };
    Framebuffer previous;
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const Step& st = steps[i];
        PixelSource src{st.px->data(), 120, 90};
        src.id = st.id;
        Targets t(&backdrop);
        t.drawImage(st.clip, src, 0, 0, 120, 90, toFb, st.mod);
        EXPECT_EQ(firstDifference(t.ours, t.reference), "");
        if (i == 4) {
            EXPECT_NE(firstDifference(t.ours, previous), "") << "the new pixels show";
        }
        previous = t.ours;
    }
}

// With no budget nothing is kept, and the draws are the same.
TEST(KeptSamples, NoBudgetDrawsTheSame) {
    const size_t was = lw::raster::keepSamples(0);
    std::vector<uint8_t> pic = pixels(120, 90, Picture::Opaque, 23);
    PixelSource src{pic.data(), 120, 90, true};
    src.id = 9;
    for (int time = 0; time < 3; ++time) {
        Targets t;
        t.drawImage(kAll, src, 0, 0, 120, 90, {0.9f, 0, 0, 0.9f, 1, 1}, kPlain);
        EXPECT_EQ(firstDifference(t.ours, t.reference), "");
    }
    lw::raster::keepSamples(was);
}

}  // namespace
