// The play scene's real frames, recorded once as the rasteriser receives them (PlayFrames.h),
// replayed at 435x715 (the window's default), 720x1280 and 870x1430 (the design size) through:
//   ours    - the engine's rasteriser (raster::drawImage, fillQuad, Framebuffer::clear), the
//             frame drawn again and again, so its still scaled pictures use kept samples;
//   fresh   - ours keeping no samples between frames (every call drawn afresh);
//   scalar  - the rasteriser as it was before its vector paths (the pixel reference);
//   pixman  - the same pictures composited by pixman: premultiplied OVER, the same filter per
//             call (nearest where ours snaps, bilinear elsewhere), pictures clamped to their
//             rectangle (PAD), opacity as a solid mask, tints as a component-alpha mask;
//   sdl2    - SDL2's software renderer on a surface: straight-alpha copies of the pictures,
//             its blend mode, colour and alpha mod, scale mode per call, clip rectangles;
//   floor   - copying a framebuffer of the frame's size (nothing can be faster).
// After the timings it prints each peer's time over pixman's and how each peer's pixels
// differ from ours. Each replay checks that it drew the frame's pictures.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/render/PlayFrames.h"
#include "bench/render/ScalarRaster.h"

namespace {

using lw::DrawCall;
using lw_bench::RecordedFrame;

// The registered benchmarks keep pointers to the elements, so the vector must not grow or be
// replaced once registration has begun.
std::vector<RecordedFrame>& recorded() {
    static std::vector<RecordedFrame> frames;
    return frames;
}

// Whether our rasteriser snaps the call to whole pixels (the nearest path).
bool snaps(const lw::raster::Mat& m) {
    // The same test and tolerance as in scalar::drawImage. Mirrored pictures pass because of the
    // absolute values; a scale of 1.001 or a quarter turn (a = 0) does not.
    auto near = [](float v, float t) { return std::fabs(v - t) < 1e-4f; };
    return near(std::fabs(m.a), 1) && near(std::fabs(m.d), 1) && near(m.b, 0) && near(m.c, 0);
}

// Meant for maps that pass snaps(): it would turn a scale of 0.5 into 1. The signs are kept, so a
// mirrored picture stays mirrored, and an offset of 10.4 becomes 10.
lw::raster::Mat snapped(lw::raster::Mat m) {
    m.a = m.a > 0 ? 1.f : -1.f;
    m.d = m.d > 0 ? 1.f : -1.f;
    m.b = m.c = 0;
    m.tx = std::round(m.tx);
    m.ty = std::round(m.ty);
    return m;
}

// The pixel box [x0, x1) x [y0, y1) whose centres the quad (0..w, 0..h) under m may cover.
lw::raster::ClipRect coverBox(const lw::raster::Mat& m, float w, float h,
                              const lw::raster::ClipRect& clip) {
    const float xs[4] = {0, w, 0, w}, ys[4] = {0, 0, h, h};
    float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
    for (int i = 0; i < 4; ++i) {
        const float X = m.a * xs[i] + m.c * ys[i] + m.tx, Y = m.b * xs[i] + m.d * ys[i] + m.ty;
        x0 = std::min(x0, X);
        x1 = std::max(x1, X);
        y0 = std::min(y0, Y);
        y1 = std::max(y1, Y);
    }
    // The first pixel whose centre lies at or after v: 10.2 gives 10 (centre 10.5) and 10.6 gives
    // 11. Used for both ends it makes a half-open range, so edges 10.2 and 12.6 give [10, 13). The
    // clamp keeps the cast within int.
    auto first = [](float v) {
        return static_cast<int>(std::ceil(std::clamp(v, -1e6f, 1e6f) - 0.5f));
    };
    lw::raster::ClipRect r{first(x0), first(y0), first(x1), first(y1)};
    // Clipping can leave nothing, so the callers test empty() before they draw.
    r.x0 = std::max(r.x0, clip.x0);
    r.y0 = std::max(r.y0, clip.y0);
    r.x1 = std::min(r.x1, clip.x1);
    r.y1 = std::min(r.y1, clip.y1);
    return r;
}

// An exact comparison is enough for snapped maps, since snapped() sets b and c to zero.
bool axisAligned(const lw::raster::Mat& m) {
    return m.b == 0 && m.c == 0;
}

size_t drawnPixels(const lw::Framebuffer& fb) {
    // Pixels that are not the clear colour (opaque black): proof that the replay drew.
    size_t n = 0;
    // Alpha is left out of the test because the clear itself makes it 255.
    const uint8_t* p = fb.data();
    for (size_t i = 0, e = static_cast<size_t>(fb.width()) * fb.height(); i < e; ++i, p += 4)
        n += (p[0] | p[1] | p[2]) != 0;
    return n;
}

// ---- pixman ----------------------------------------------------------------------------

struct PixmanFrame {
    // Borrowed: the frame, with the picture copies its calls point into, must outlive this object.
    const RecordedFrame* frame = nullptr;
    // The memory behind `target`. pixman writes straight into it, so it must not be resized after
    // the constructor.
    std::vector<uint32_t> pixels;
    pixman_image_t* target = nullptr;
    // Keyed by the source rectangle as well as the pixels: each rectangle of a sheet is an image
    // of its own, so clamping stops at its edges and does not reach the neighbouring sprites.
    std::map<std::tuple<const uint8_t*, int, int, int, int>, pixman_image_t*> pictures;
    std::vector<pixman_image_t*> masks;  // one per call, null for none

    // Creates the images and solid colours up front, so the timed draw() only sets their state and
    // composites.
    explicit PixmanFrame(const RecordedFrame& f) : frame(&f) {
        pixels.assign(static_cast<size_t>(f.width) * f.height, 0);
        target = pixman_image_create_bits(PIXMAN_a8b8g8r8, f.width, f.height, pixels.data(),
                                          f.width * 4);
        for (const DrawCall& c : f.calls) {
            pixman_image_t* mask = nullptr;
            if (c.kind == DrawCall::Kind::Image) {
                auto key = std::make_tuple(c.source.pixels, c.sx, c.sy, c.sw, c.sh);
                if (!pictures.count(key)) {
                    // pixman takes writable bits, but these images serve only as sources. The
                    // offset is counted in pixels, then bytes: row 2, column 5 of a picture 100
                    // wide is (200 + 5) * 4 = 820.
                    auto* bits = const_cast<uint8_t*>(c.source.pixels) +
                                 (static_cast<size_t>(c.sy) * c.source.width + c.sx) * 4;
                    pictures[key] = pixman_image_create_bits(PIXMAN_a8b8g8r8, c.sw, c.sh,
                                                             reinterpret_cast<uint32_t*>(bits),
                                                             c.source.width * 4);
                }
                // An untinted, opaque call keeps a null mask, which spares pixman the extra
                // multiplication.
                if (!c.mod.identity()) {
                    auto ch = [&](uint8_t v) {
                        // Premultiplies the channel, then widens 8 bits to 16: 255 * 257 = 65535.
                        // With v and alpha both 128, (16384 + 127) / 255 is 64, which becomes
                        // 16448.
                        return static_cast<uint16_t>((v * c.mod.a + 127) / 255 * 257);
                    };
                    pixman_color_t col{ch(c.mod.r), ch(c.mod.g), ch(c.mod.b),
                                       static_cast<uint16_t>(c.mod.a * 257)};
                    mask = pixman_image_create_solid_fill(&col);
                    // With component alpha each mask channel scales its own source channel, which
                    // a tint needs. A plain fade has equal channels, so the mask's alpha alone is
                    // enough.
                    if (c.mod.r != 255 || c.mod.g != 255 || c.mod.b != 255)
                        pixman_image_set_component_alpha(mask, 1);
                }
            } else if (c.kind == DrawCall::Kind::Fill) {
                // The colour as a premultiplied solid source.
                auto ch = [&](uint8_t v) {
                    return static_cast<uint16_t>((v * c.mod.a + 127) / 255 * 257);
                };
                pixman_color_t col{ch(c.mod.r), ch(c.mod.g), ch(c.mod.b),
                                   static_cast<uint16_t>(c.mod.a * 257)};
                // For a fill this slot holds the colour itself, and draw() passes it as the
                // source, not as a mask.
                mask = pixman_image_create_solid_fill(&col);
            }
            // Pushed for clears and plain pictures too, so that masks[i] belongs to calls[i].
            masks.push_back(mask);
        }
    }
    // Drops the references taken in the constructor. The images do not own their bits; `pixels` is
    // a member and is freed only after this body has released the target.
    ~PixmanFrame() {
        for (auto& [k, img] : pictures) pixman_image_unref(img);
        for (auto* m : masks)
            if (m) pixman_image_unref(m);
        pixman_image_unref(target);
    }

    // Draws the calls in their recorded order, since OVER blends each one with what lies beneath
    // it.
    void draw() {
        const RecordedFrame& f = *frame;
        for (size_t i = 0; i < f.calls.size(); ++i) {
            const DrawCall& c = f.calls[i];
            if (c.kind == DrawCall::Kind::Clear) {
                // Premultiplied like the target's pixels, and written with SRC so that the
                // previous iteration's frame is replaced, not blended.
                const uint32_t a = c.mod.a;
                pixman_color_t col{static_cast<uint16_t>(c.mod.r * a / 255 * 257),
                                   static_cast<uint16_t>(c.mod.g * a / 255 * 257),
                                   static_cast<uint16_t>(c.mod.b * a / 255 * 257),
                                   static_cast<uint16_t>(a * 257)};
                pixman_box32_t box{0, 0, f.width, f.height};
                pixman_image_fill_boxes(PIXMAN_OP_SRC, target, &col, 1, &box);
                continue;
            }
            if (c.kind == DrawCall::Kind::Fill) {
                lw::raster::ClipRect box = coverBox(c.toFb, c.w, c.h, c.clip);
                if (box.empty()) continue;
                // A solid source looks the same everywhere, so its offsets can stay zero.
                pixman_image_composite32(PIXMAN_OP_OVER, masks[i], nullptr, target, 0, 0, 0, 0,
                                         box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
                continue;
            }
            const bool nearest = snaps(c.toFb);
            const lw::raster::Mat m = nearest ? snapped(c.toFb) : c.toFb;
            // pixman asks where in the source a target pixel comes from, so it needs the inverse
            // map. A map without one, such as a picture scaled to zero width, is skipped.
            lw::raster::Mat inv;
            if (!m.invert(inv)) continue;
            pixman_image_t* src =
                pictures[std::make_tuple(c.source.pixels, c.sx, c.sy, c.sw, c.sh)];
            pixman_f_transform ft;
            // Each row gives one source coordinate: x = a * X + c * Y + tx. That is why c sits in
            // the first row and b in the second.
            ft.m[0][0] = inv.a;
            ft.m[0][1] = inv.c;
            ft.m[0][2] = inv.tx;
            ft.m[1][0] = inv.b;
            ft.m[1][1] = inv.d;
            ft.m[1][2] = inv.ty;
            ft.m[2][0] = 0;
            ft.m[2][1] = 0;
            ft.m[2][2] = 1;
            pixman_transform t;
            pixman_transform_from_pixman_f_transform(&t, &ft);
            // Transform, filter and repeat are stored on the image, and several calls may share
            // one image, so they are set again for each call.
            pixman_image_set_transform(src, &t);
            pixman_image_set_filter(src, nearest ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR,
                                    nullptr, 0);
            // Axis-aligned quads cover whole pixels, so clamping to the rectangle matches
            // ours; turned quads fade to transparent at their edges instead of a hard cut.
            pixman_image_set_repeat(src, axisAligned(m) ? PIXMAN_REPEAT_PAD : PIXMAN_REPEAT_NONE);
            lw::raster::ClipRect box =
                coverBox(m, static_cast<float>(c.sw), static_cast<float>(c.sh), c.clip);
            if (box.empty()) continue;
            // The source origin equals the target origin because the transform starts from target
            // coordinates: pixel (x, y) of the target must enter the inverse map as (x, y).
            pixman_image_composite32(PIXMAN_OP_OVER, src, masks[i], target, box.x0, box.y0, 0, 0,
                                     box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
        }
    }
};

// ---- SDL2 ------------------------------------------------------------------------------

struct SdlFrame {
    const RecordedFrame* frame = nullptr;
    SDL_Surface* target = nullptr;
    SDL_Renderer* renderer = nullptr;
    // Keyed by the pixels alone, because the copy calls take a source rectangle: one texture
    // serves every sprite of its sheet.
    std::map<const uint8_t*, SDL_Texture*> textures;

    explicit SdlFrame(const RecordedFrame& f) : frame(&f) {
        target = SDL_CreateRGBSurfaceWithFormat(0, f.width, f.height, 32, SDL_PIXELFORMAT_ABGR8888);
        renderer = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
        // Leaves `renderer` null when SDL cannot provide one; callers must check it before draw().
        if (!renderer) return;
        for (const DrawCall& c : f.calls) {
            if (c.kind != DrawCall::Kind::Image || textures.count(c.source.pixels)) continue;
            // SDL blends straight alpha: undo the premultiplication.
            std::vector<uint8_t> straight(
                c.source.pixels,
                c.source.pixels + static_cast<size_t>(c.source.width) * c.source.height * 4);
            // Divides with rounding: a channel of 64 at alpha 128 gives (16320 + 64) / 128 = 128.
            // Alpha 0 is passed over to avoid dividing by zero, and at 255 the two forms are
            // equal.
            for (size_t k = 0; k + 3 < straight.size(); k += 4) {
                const uint32_t a = straight[k + 3];
                if (a && a < 255)
                    for (int ch = 0; ch < 3; ++ch)
                        straight[k + ch] = static_cast<uint8_t>(
                            std::min<uint32_t>(255, (straight[k + ch] * 255 + a / 2) / a));
            }
            // The surface only borrows `straight`, but the texture takes its own copy, so both can
            // go at the end of this pass.
            SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
                straight.data(), c.source.width, c.source.height, 32, c.source.width * 4,
                SDL_PIXELFORMAT_ABGR8888);
            SDL_Texture* t = SDL_CreateTextureFromSurface(renderer, s);
            SDL_FreeSurface(s);
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
            textures[c.source.pixels] = t;
        }
    }
    // Textures go before the renderer that made them, and the renderer before the surface it draws
    // on.
    ~SdlFrame() {
        for (auto& [k, t] : textures) SDL_DestroyTexture(t);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (target) SDL_FreeSurface(target);
    }

    void draw() {
        for (const DrawCall& c : frame->calls) {
            // From half-open corners to position and size: (10, 20) to (110, 70) becomes 10, 20,
            // 100, 50.
            SDL_Rect clip{c.clip.x0, c.clip.y0, c.clip.x1 - c.clip.x0, c.clip.y1 - c.clip.y0};
            if (c.kind == DrawCall::Kind::Clear) {
                // A clear concerns the whole target, so the clip left by an earlier call is
                // lifted.
                SDL_RenderSetClipRect(renderer, nullptr);
                SDL_SetRenderDrawColor(renderer, c.mod.r, c.mod.g, c.mod.b, c.mod.a);
                SDL_RenderClear(renderer);
                continue;
            }
            SDL_RenderSetClipRect(renderer, &clip);
            if (c.kind == DrawCall::Kind::Fill) {
                lw::raster::ClipRect box = coverBox(c.toFb, c.w, c.h, c.clip);
                if (box.empty()) continue;
                SDL_Rect r{box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0};
                SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
                // The colour goes in straight, unlike in the pixman version, because SDL's blend
                // mode multiplies by alpha itself.
                SDL_SetRenderDrawColor(renderer, c.mod.r, c.mod.g, c.mod.b, c.mod.a);
                SDL_RenderFillRect(renderer, &r);
                continue;
            }
            const bool nearest = snaps(c.toFb);
            const lw::raster::Mat m = nearest ? snapped(c.toFb) : c.toFb;
            SDL_Texture* t = textures[c.source.pixels];
            // Scale mode and both mods stay on the texture, which other calls share, so even the
            // neutral value 255 has to be set again.
            SDL_SetTextureScaleMode(t, nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
            SDL_SetTextureColorMod(t, c.mod.r, c.mod.g, c.mod.b);
            SDL_SetTextureAlphaMod(t, c.mod.a);
            // The quad as a rectangle turned about its first corner, flipped where the
            // map mirrors it.
            const float sxLen = std::hypot(m.a, m.b), syLen = std::hypot(m.c, m.d);
            const bool mirrored = m.a * m.d - m.b * m.c < 0;
            const double angle = std::atan2(m.b, m.a) * 180.0 / M_PI;
            SDL_Rect src{c.sx, c.sy, c.sw, c.sh};
            SDL_FRect dst{m.tx, m.ty, c.sw * sxLen, c.sh * syLen};
            // Turning about (0, 0) keeps the corner at (tx, ty) in place; given no centre, SDL
            // would turn the rectangle about its middle.
            SDL_FPoint centre{0, 0};
            if (mirrored) {
                // y runs up the picture: place the rectangle from its far corner and flip it.
                dst.x = m.tx + m.c * c.sh;
                dst.y = m.ty + m.d * c.sh;
                const double upAngle = std::atan2(m.b, m.a) * 180.0 / M_PI;
                SDL_RenderCopyExF(renderer, t, &src, &dst, upAngle, &centre, SDL_FLIP_VERTICAL);
            } else if (angle == 0) {
                SDL_RenderCopyF(renderer, t, &src, &dst);
            } else {
                SDL_RenderCopyExF(renderer, t, &src, &dst, angle, &centre, SDL_FLIP_NONE);
            }
        }
        // SDL may queue its drawing commands; presenting runs them, so the surface holds the
        // finished frame when draw() returns.
        SDL_RenderPresent(renderer);
    }
};

// ---- the benchmarks --------------------------------------------------------------------

void Ours(benchmark::State& state, const RecordedFrame* f) {
    // Made outside the timed loop, so its allocation is not measured and the replay finds it
    // already at the right size.
    lw::Framebuffer fb(f->width, f->height);
    for (auto _ : state) {
        lw_bench::replay(*f, fb);
        // The two calls make the compiler treat the pixels as read, so it cannot drop the drawing
        // as unused work.
        benchmark::DoNotOptimize(fb.data());
        benchmark::ClobberMemory();
    }
    // Checked after the loop, outside the timing: a replay that left the target black is reported
    // as an error, not as a fast time.
    if (drawnPixels(fb) == 0) state.SkipWithError("nothing drawn");
    state.counters["calls"] = static_cast<double>(f->imageCalls());
}

// Ours with no samples kept between frames: every call drawn afresh, as on a frame whose
// pictures all moved.
void Fresh(benchmark::State& state, const RecordedFrame* f) {
    // The setting outlives this run, so the earlier budget is kept and put back after the loop;
    // otherwise later "ours" runs would keep no samples either.
    const size_t budget = lw::raster::keepSamples(0);
    lw::Framebuffer fb(f->width, f->height);
    for (auto _ : state) {
        lw_bench::replay(*f, fb);
        benchmark::DoNotOptimize(fb.data());
        benchmark::ClobberMemory();
    }
    lw::raster::keepSamples(budget);
    if (drawnPixels(fb) == 0) state.SkipWithError("nothing drawn");
}

void Scalar(benchmark::State& state, const RecordedFrame* f) {
    lw::Framebuffer fb(f->width, f->height);
    for (auto _ : state) {
        lw_bench::scalar::replay(*f, fb);
        benchmark::DoNotOptimize(fb.data());
        benchmark::ClobberMemory();
    }
    if (drawnPixels(fb) == 0) state.SkipWithError("nothing drawn");
}

void Pixman(benchmark::State& state, const RecordedFrame* f) {
    // Images and masks are built once, before the timing; setting transforms and filters belongs
    // to draw() and is measured.
    PixmanFrame p(*f);
    for (auto _ : state) {
        p.draw();
        benchmark::DoNotOptimize(p.pixels.data());
        benchmark::ClobberMemory();
    }
}

void Sdl2(benchmark::State& state, const RecordedFrame* f) {
    SdlFrame s(*f);
    // Returns before the loop, as draw() needs a renderer. The summary then finds no time for this
    // name and prints NaN.
    if (!s.renderer) {
        state.SkipWithError("SDL software renderer unavailable");
        return;
    }
    for (auto _ : state) {
        s.draw();
        benchmark::DoNotOptimize(s.target->pixels);
        benchmark::ClobberMemory();
    }
}

void Floor(benchmark::State& state, int w, int h) {
    // Filling both buffers beforehand touches their memory, so the loop measures copying and not
    // the first access to fresh pages. At 435x715 each holds 1,244,100 bytes.
    std::vector<uint8_t> src(static_cast<size_t>(w) * h * 4, 7), dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
}

// Keeps each run's time per iteration for the summary.
class Summary : public benchmark::ConsoleReporter {
public:
    // Keyed by the full benchmark name, such as "ours/play/435x715", which main() puts together
    // again to look up a time.
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        // Failed runs and aggregates such as means are left out. With repetitions the last one
        // stays, as each overwrites the one before.
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                ms[r.benchmark_name()] = r.GetAdjustedRealTime();  // in the runs' unit, ms
        ConsoleReporter::ReportRuns(runs);
    }
};

struct Difference {
    int maxChannel = 0;
    double over1 = 0, over8 = 0;  // share of pixels with a channel off by more than 1 / 8
};

// Takes RGBA bytes without row padding, and at least one pixel, since it divides by the count. A
// pixel counts once by its worst channel, alpha included: differences of 0, 2, 9, 0 give 9 and
// count in both shares.
Difference compare(const uint8_t* a, const uint8_t* b, size_t pixels) {
    Difference d;
    size_t n1 = 0, n8 = 0;
    for (size_t i = 0; i < pixels; ++i) {
        int m = 0;
        for (int c = 0; c < 4; ++c) m = std::max(m, std::abs(a[i * 4 + c] - b[i * 4 + c]));
        d.maxChannel = std::max(d.maxChannel, m);
        n1 += m > 1;
        n8 += m > 8;
    }
    d.over1 = 100.0 * static_cast<double>(n1) / static_cast<double>(pixels);
    d.over8 = 100.0 * static_cast<double>(n8) / static_cast<double>(pixels);
    return d;
}

}  // namespace

int main(int argc, char** argv) {
    // Takes the library's own flags out of the arguments before anything else runs.
    benchmark::Initialize(&argc, argv);
    const std::vector<lw_bench::FrameSize> sizes = {{435, 715}, {720, 1280}, {870, 1430}};
    // Filled completely before the loop below takes the addresses of its frames.
    recorded() = lw_bench::recordPlayFrames(LW_RES_DIR, sizes);
    for (const RecordedFrame& f : recorded()) {
        benchmark::RegisterBenchmark(("ours/" + f.label()).c_str(), Ours, &f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("fresh/" + f.label()).c_str(), Fresh, &f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("scalar/" + f.label()).c_str(), Scalar, &f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("pixman/" + f.label()).c_str(), Pixman, &f)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("sdl2/" + f.label()).c_str(), Sdl2, &f)
            ->Unit(benchmark::kMillisecond);
    }
    // Copying depends only on the size, so there is one floor for each size, shared by its three
    // frames.
    for (const auto& s : sizes) {
        const std::string label = std::to_string(s.width) + "x" + std::to_string(s.height);
        benchmark::RegisterBenchmark(("floor/" + label).c_str(), Floor, s.width, s.height)
            ->Unit(benchmark::kMillisecond);
    }
    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);

    std::printf("\n%u cores. Milliseconds a frame; ratios are to pixman's time.\n",
                std::thread::hardware_concurrency());
    std::printf("%-16s %5s %7s %7s %7s %7s %7s %6s %8s %9s %8s %8s\n", "frame", "calls", "ours",
                "fresh", "scalar", "pixman", "sdl2", "floor", "ours/pix", "fresh/pix", "scal/pix",
                "sdl2/pix");
    for (const RecordedFrame& f : recorded()) {
        // A benchmark that a filter left out, or that failed, has no entry. NaN then carries
        // through to its ratios, so the table still prints.
        auto get = [&](const std::string& who) {
            auto it = summary.ms.find(who + "/" + f.label());
            return it == summary.ms.end() ? NAN : it->second;
        };
        const std::string size = std::to_string(f.width) + "x" + std::to_string(f.height);
        const double ours = get("ours"), fresh = get("fresh"), scalar = get("scalar"),
                     pix = get("pixman"), sdl = get("sdl2");
        auto fl = summary.ms.find("floor/" + size);
        std::printf("%-16s %5zu %7.3f %7.3f %7.3f %7.3f %7.3f %6.3f %8.2f %9.2f %8.2f %8.2f\n",
                    f.label().c_str(), f.imageCalls(), ours, fresh, scalar, pix, sdl,
                    fl == summary.ms.end() ? NAN : fl->second, ours / pix, fresh / pix,
                    scalar / pix, sdl / pix);
    }
    std::printf(
        "\nPixels against ours (largest channel difference; %% of pixels off by >1, >8):\n");
    // A separate, untimed pass that draws each frame once with each rasteriser, whichever
    // benchmarks were selected.
    for (const RecordedFrame& f : recorded()) {
        // Both start without a size; the replays resize them to the frame.
        lw::Framebuffer ours, ref;
        lw_bench::replay(f, ours);
        lw_bench::scalar::replay(f, ref);
        PixmanFrame p(f);
        p.draw();
        SdlFrame s(f);
        const size_t n = static_cast<size_t>(f.width) * f.height;
        const Difference dr = compare(ours.data(), ref.data(), n);
        const Difference dp =
            compare(ours.data(), reinterpret_cast<const uint8_t*>(p.pixels.data()), n);
        Difference ds;
        if (s.renderer) {
            s.draw();
            ds = compare(ours.data(), static_cast<const uint8_t*>(s.target->pixels), n);
        }
        // When the variable is set, its value is the directory that receives a PNG for each frame
        // and drawer.
        if (const char* dir = std::getenv("LW_RENDER_DUMP")) {
            auto save = [&](const std::string& who, const uint8_t* px) {
                lw::Framebuffer out(f.width, f.height);
                std::memcpy(out.data(), px, n * 4);
                std::string name = f.label();
                // The label's slash would name a subdirectory: "play/435x715" becomes
                // "play-435x715", and the file "play-435x715-ours.png".
                std::replace(name.begin(), name.end(), '/', '-');
                lw::saveImageFile(std::string(dir) + "/" + name + "-" + who + ".png", out.toImage(),
                                  lw::ImageFormat::PNG);
            };
            save("ours", ours.data());
            save("pixman", reinterpret_cast<const uint8_t*>(p.pixels.data()));
            if (s.renderer) save("sdl2", static_cast<const uint8_t*>(s.target->pixels));
        }
        // A picture both tinted and faded counts in both numbers, so they may add up to more than
        // the image calls.
        size_t tinted = 0, faded = 0;
        for (const DrawCall& c : f.calls) {
            if (c.kind != DrawCall::Kind::Image) continue;
            tinted += c.mod.r != 255 || c.mod.g != 255 || c.mod.b != 255;
            faded += c.mod.a != 255;
        }
        std::printf("%-18s tinted calls %zu, faded calls %zu\n", f.label().c_str(), tinted, faded);
        std::printf(
            "%-18s scalar %3d %5.2f%% %5.2f%%  pixman %3d %5.2f%% %5.2f%%  sdl2 %3d "
            "%5.2f%% %5.2f%%\n",
            f.label().c_str(), dr.maxChannel, dr.over1, dr.over8, dp.maxChannel, dp.over1, dp.over8,
            ds.maxChannel, ds.over1, ds.over8);
    }
    benchmark::Shutdown();
    return 0;
}
