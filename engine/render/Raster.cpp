#include "engine/render/Raster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#define LW_RASTER_SSE2 1
#endif

namespace lw {

namespace {

inline uint32_t mul255(uint32_t a, uint32_t b) {
    uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void store32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

// Source-over of one premultiplied pixel packed as little-endian RGBA (alpha in the top byte).
// Premultiplied colour never exceeds its alpha, so the sums stay within a byte.
inline void blend32(uint8_t* dp, uint32_t s) {
    const uint32_t a = s >> 24;
    if (a == 255) {
        store32(dp, s);
        return;
    }
    if (a == 0) return;
    const uint32_t ia = 255 - a;
    const uint32_t d = load32(dp);
    uint32_t rb = (d & 0x00FF00FFu) * ia + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((d >> 8) & 0x00FF00FFu) * ia + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    store32(dp, s + rb + ag);
}

// Linear mix of two packed pixels, w in 0..256 (weight of q).
inline uint32_t lerp32(uint32_t p, uint32_t q, uint32_t w) {
    const uint32_t iw = 256 - w;
    uint32_t rb = ((p & 0x00FF00FFu) * iw + (q & 0x00FF00FFu) * w + 0x00800080u) >> 8;
    uint32_t ag = (((p >> 8) & 0x00FF00FFu) * iw + ((q >> 8) & 0x00FF00FFu) * w + 0x00800080u);
    return (rb & 0x00FF00FFu) | (ag & 0xFF00FF00u);
}

inline uint32_t modulate32(uint32_t s, const raster::Modulate& m) {
    uint32_t r = mul255(mul255(s & 0xFF, m.r), m.a);
    uint32_t g = mul255(mul255((s >> 8) & 0xFF, m.g), m.a);
    uint32_t b = mul255(mul255((s >> 16) & 0xFF, m.b), m.a);
    uint32_t a = mul255(s >> 24, m.a);
    return r | (g << 8) | (b << 16) | (a << 24);
}

// ---- spans ---------------------------------------------------------------------------------
// Each span function gives the same bytes as its one-pixel loop: the vector lanes hold one
// channel in 16 bits and do the very sums of blend32, lerp32 and modulate32 (every
// intermediate fits in 16 bits: 255 * 256 + 128 < 65536).

inline uint32_t modulateOrNot(uint32_t s, const raster::Modulate& m, bool plain) {
    return plain ? s : modulate32(s, m);
}

#if LW_RASTER_SSE2
// x * y / 255 rounded, per 16-bit lane (x, y <= 255).
inline __m128i mul255v(__m128i x, __m128i y) {
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// Source-over of two premultiplied pixels (16-bit lanes) on two destination pixels.
inline __m128i over16(__m128i s, __m128i d) {
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    __m128i ia = _mm_sub_epi16(_mm_set1_epi16(255), a);
    return _mm_add_epi16(s, mul255v(d, ia));
}

struct ModV {
    __m128i colour, alpha;  // (r, g, b, 255) and (a, a, a, a), twice
};

inline ModV modV(const raster::Modulate& m) {
    return {_mm_setr_epi16(m.r, m.g, m.b, 255, m.r, m.g, m.b, 255), _mm_set1_epi16(m.a)};
}

inline __m128i modulate16(__m128i s, const ModV& m) {
    return mul255v(mul255v(s, m.colour), m.alpha);
}

// Four source pixels (16 bytes, two halves of 16-bit lanes) over the four at d.
template <bool Plain>
inline void over4(uint8_t* d, __m128i s8, const ModV& m) {
    const __m128i zero = _mm_setzero_si128();
    __m128i d8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    __m128i slo = _mm_unpacklo_epi8(s8, zero), shi = _mm_unpackhi_epi8(s8, zero);
    if (!Plain) {
        slo = modulate16(slo, m);
        shi = modulate16(shi, m);
    }
    __m128i lo = over16(slo, _mm_unpacklo_epi8(d8, zero));
    __m128i hi = over16(shi, _mm_unpackhi_epi8(d8, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(lo, hi));
}
#endif

// n source pixels over n destination pixels, tinted by m unless plain.
void blendRun(uint8_t* d, const uint8_t* s, int n, const raster::Modulate& m, bool plain) {
    int i = 0;
#if LW_RASTER_SSE2
    const ModV mv = modV(m);
    if (plain) {
        for (; i + 4 <= n; i += 4)
            over4<true>(d + i * 4, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * 4)),
                        mv);
    } else {
        for (; i + 4 <= n; i += 4)
            over4<false>(d + i * 4, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * 4)),
                         mv);
    }
#endif
    for (; i < n; ++i) blend32(d + i * 4, modulateOrNot(load32(s + i * 4), m, plain));
}

// One premultiplied pixel over n destination pixels.
void fillRun(uint8_t* d, uint32_t px, int n) {
    if ((px >> 24) == 0) return;
    int i = 0;
    if ((px >> 24) == 255) {
#if LW_RASTER_SSE2
        const __m128i v = _mm_set1_epi32(static_cast<int>(px));
        for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), v);
#endif
        for (; i < n; ++i) store32(d + i * 4, px);
        return;
    }
#if LW_RASTER_SSE2
    const __m128i zero = _mm_setzero_si128();
    const __m128i s16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(px)), zero);
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
    const __m128i ia = _mm_sub_epi16(_mm_set1_epi16(255), a);
    for (; i + 4 <= n; i += 4) {
        __m128i d8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i * 4));
        __m128i lo = _mm_add_epi16(s16, mul255v(_mm_unpacklo_epi8(d8, zero), ia));
        __m128i hi = _mm_add_epi16(s16, mul255v(_mm_unpackhi_epi8(d8, zero), ia));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) blend32(d + i * 4, px);
}

// Scratch rows of the scaled path, one set per thread; they only grow.
struct ScaleScratch {
    std::vector<uint32_t> offsets;  // per column: the left texel of its pair
    std::vector<uint16_t> weights;  // per column: four copies of the right texel's weight
    std::vector<uint32_t> rows[2];  // horizontal mixes of two source rows
    int rowOf[2] = {-1, -1};
    // Two texels a column, each the mean of its pair (half size on the texel grid): where
    // four columns read eight texels in a row, they are loaded as one run.
    bool halves = false;
};

ScaleScratch& scaleScratch() {
    thread_local ScaleScratch s;
    return s;
}

// Columns of a scaled (unturned) quad: texel pair and weight of each, from the 16.16 source
// position fu0 of the first column stepping du. Weights are 0..256 so that the clamped ends
// read a pair inside the picture: lerp32(p, q, 0) is p and lerp32(p, q, 256) is q.
void columnTable(ScaleScratch& t, int n, int64_t fu0, int64_t du, int lastU) {
    t.offsets.resize(static_cast<size_t>(n));
    t.weights.resize(static_cast<size_t>(n) * 4);
    t.halves = du == 2 * 65536 && ((fu0 >> 8) & 0xFF) == 128;
    int64_t fu = fu0;
    for (int i = 0; i < n; ++i, fu += du) {
        const int64_t iu = fu >> 16;
        uint32_t off, w;
        if (iu < 0) {
            off = 0;
            w = 0;
        } else if (iu >= lastU) {
            off = static_cast<uint32_t>(lastU - 1);
            w = 256;
        } else {
            off = static_cast<uint32_t>(iu);
            w = static_cast<uint32_t>((fu >> 8) & 0xFF);
        }
        t.offsets[static_cast<size_t>(i)] = off;
        for (int k = 0; k < 4; ++k)
            t.weights[static_cast<size_t>(i) * 4 + k] = static_cast<uint16_t>(w);
    }
}

// The horizontal mix of one source row at every column of the table.
void mixRow(const ScaleScratch& t, const uint8_t* srow, int n, uint32_t* out) {
    const uint32_t* off = t.offsets.data();
    const uint16_t* wt = t.weights.data();
    int i = 0;
#if LW_RASTER_SSE2
    const __m128i zero = _mm_setzero_si128(), k256 = _mm_set1_epi16(256),
                  k128 = _mm_set1_epi16(128);
    for (; i + 4 <= n; i += 4) {
        if (t.halves && off[i + 3] == off[i] + 6) {
            // Unclamped columns of equal weight 128: lerp32(p, q, 128) is (p + q + 1) / 2.
            const uint8_t* run = srow + off[i] * 4;
            __m128i a = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(run)),
                                          _MM_SHUFFLE(3, 1, 2, 0));
            __m128i b =
                _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(run + 16)),
                                  _MM_SHUFFLE(3, 1, 2, 0));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_avg_epu8(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)));
            continue;
        }
        __m128i r[2];
        for (int h = 0; h < 2; ++h) {
            const int c = i + h * 2;
            __m128i p0 = _mm_unpacklo_epi8(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(srow + off[c] * 4)), zero);
            __m128i p1 = _mm_unpacklo_epi8(
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(srow + off[c + 1] * 4)), zero);
            __m128i left = _mm_unpacklo_epi64(p0, p1), right = _mm_unpackhi_epi64(p0, p1);
            __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(wt + c * 4));
            __m128i sum = _mm_add_epi16(_mm_mullo_epi16(left, _mm_sub_epi16(k256, w)),
                                        _mm_mullo_epi16(right, w));
            r[h] = _mm_srli_epi16(_mm_add_epi16(sum, k128), 8);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(r[0], r[1]));
    }
#endif
    for (; i < n; ++i) {
        const uint8_t* p = srow + off[i] * 4;
        out[i] = lerp32(load32(p), load32(p + 4), wt[static_cast<size_t>(i) * 4]);
    }
}

// The vertical mix of two mixed rows (weight wy of the lower), tinted unless plain, over d;
// with `store` the mixes are stored outright (an opaque plain source, whose mixes have alpha
// 255, or a row of samples kept for later).
void mixDownAndBlend(uint8_t* d, const uint32_t* top, const uint32_t* bot, int n, uint32_t wy,
                     const raster::Modulate& m, bool plain, bool store) {
    int i = 0;
#if LW_RASTER_SSE2
    const __m128i zero = _mm_setzero_si128(), k128 = _mm_set1_epi16(128);
    const __m128i w = _mm_set1_epi16(static_cast<short>(wy)),
                  iw = _mm_set1_epi16(static_cast<short>(256 - wy));
    const ModV mv = modV(m);
    for (; i + 4 <= n; i += 4) {
        __m128i t8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i));
        __m128i b8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bot + i));
        if (wy == 128 && store) {
            // lerp32(t, b, 128) is (t + b + 1) / 2.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 4), _mm_avg_epu8(t8, b8));
            continue;
        }
        __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t8, zero), iw),
                                        _mm_mullo_epi16(_mm_unpacklo_epi8(b8, zero), w)),
                          k128),
            8);
        __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t8, zero), iw),
                                        _mm_mullo_epi16(_mm_unpackhi_epi8(b8, zero), w)),
                          k128),
            8);
        uint8_t* dp = d + i * 4;
        if (store) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dp), _mm_packus_epi16(lo, hi));
            continue;
        }
        if (!plain) {
            lo = modulate16(lo, mv);
            hi = modulate16(hi, mv);
        }
        __m128i d8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dp));
        lo = over16(lo, _mm_unpacklo_epi8(d8, zero));
        hi = over16(hi, _mm_unpackhi_epi8(d8, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dp), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) {
        const uint32_t px = lerp32(top[i], bot[i], wy);
        if (store)
            store32(d + i * 4, px);
        else
            blend32(d + i * 4, modulateOrNot(px, m, plain));
    }
}

// The slot holding the mix of source row `y`, made (in a slot other than `keep`) if missing.
const uint32_t* mixedRow(ScaleScratch& t, int y, int keep, const uint8_t* base, size_t stride,
                         int n) {
    for (int k = 0; k < 2; ++k)
        if (t.rowOf[k] == y) return t.rows[k].data();
    const int k = t.rowOf[0] == keep && keep >= 0 ? 1 : 0;
    t.rows[k].resize(static_cast<size_t>(n));
    mixRow(t, base + static_cast<size_t>(y) * stride, n, t.rows[k].data());
    t.rowOf[k] = y;
    return t.rows[k].data();
}

// ---- samples kept between frames ------------------------------------------------------------
// A scaled or turned picture drawn again exactly as before (same pixels, rectangle, map, clip
// and target size) has the same samples: the second time such a call is seen its samples are
// kept, and from then on it is drawn by blending (or copying) them, the way an unscaled
// picture is. The tint and opacity are applied after sampling, so they may change. Each thread
// keeps its own, within a byte budget, the least recently used dropped first.

struct SampleKey {
    uint64_t id;
    int32_t sx, sy, sw, sh;
    float m[6];
    int32_t clip[4];
    int32_t fbw, fbh;
    bool operator==(const SampleKey& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};
static_assert(sizeof(SampleKey) == 72, "no padding: keys compare bytewise");

struct KeptSamples {
    SampleKey key;
    uint64_t lastUse = 0;
    int y0 = 0;
    std::vector<int32_t> xa, xb;  // per row from y0; xb < xa for a row with none
    std::vector<uint32_t> start;  // per row: its first sample in px
    std::vector<uint32_t> px;
    size_t bytes() const { return px.size() * 4 + xa.size() * 12 + sizeof(KeptSamples); }
};

std::atomic<size_t> g_keepBudget{32u << 20};
constexpr int64_t kKeepMinPixels = 64 * 64;  // smaller calls gain too little
constexpr size_t kMaxKept = 128;
constexpr size_t kMaxSpare = 4;

uint64_t hashOf(const SampleKey& k) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    const auto* p = reinterpret_cast<const unsigned char*>(&k);
    for (size_t i = 0; i < sizeof k; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

struct SampleStore {
    std::vector<std::unique_ptr<KeptSamples>> kept;
    std::vector<uint64_t> keptHash;  // beside kept, for a quick look
    uint64_t seen[256] = {};         // hashes of calls seen once
    size_t nextSeen = 0;
    uint64_t tick = 0;
    size_t bytes = 0;

    KeptSamples* find(const SampleKey& k, uint64_t h) {
        for (size_t i = 0; i < kept.size(); ++i)
            if (keptHash[i] == h && kept[i]->key == k) {
                kept[i]->lastUse = ++tick;
                return kept[i].get();
            }
        return nullptr;
    }
    // True when a call of this hash was seen before; notes it otherwise. A false match only
    // keeps a call's samples one drawing early.
    bool seenBefore(uint64_t h) {
        for (uint64_t s : seen)
            if (s == h) return true;
        seen[nextSeen] = h;
        nextSeen = (nextSeen + 1) % 256;
        return false;
    }
    // Dropped entries are kept for their storage: once warm, keeping allocates nothing.
    std::vector<std::unique_ptr<KeptSamples>> spare;

    SampleStore() {
        kept.reserve(kMaxKept + 1);
        keptHash.reserve(kMaxKept + 1);
        spare.reserve(kMaxSpare);
    }
    std::unique_ptr<KeptSamples> fresh() {
        if (spare.empty()) return std::make_unique<KeptSamples>();
        std::unique_ptr<KeptSamples> e = std::move(spare.back());
        spare.pop_back();
        e->xa.clear();
        e->xb.clear();
        e->start.clear();
        e->px.clear();
        return e;
    }
    void recycle(std::unique_ptr<KeptSamples> e) {
        if (spare.size() < kMaxSpare) spare.push_back(std::move(e));
    }
    void add(std::unique_ptr<KeptSamples> e, uint64_t h, size_t budget) {
        e->lastUse = ++tick;
        bytes += e->bytes();
        kept.push_back(std::move(e));
        keptHash.push_back(h);
        while ((bytes > budget || kept.size() > kMaxKept) && !kept.empty()) {
            size_t oldest = 0;
            for (size_t i = 1; i < kept.size(); ++i)
                if (kept[i]->lastUse < kept[oldest]->lastUse) oldest = i;
            bytes -= kept[oldest]->bytes();
            recycle(std::move(kept[oldest]));
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(oldest));
            keptHash.erase(keptHash.begin() + static_cast<std::ptrdiff_t>(oldest));
        }
    }
    void clear() {
        kept.clear();
        keptHash.clear();
        spare.clear();
        bytes = 0;
        for (uint64_t& s : seen) s = 0;
    }
};

SampleStore& sampleStore() {
    thread_local SampleStore s;
    return s;
}

// Draws kept samples: copied where the source is opaque and untinted, blended otherwise.
void drawKept(Framebuffer& fb, const KeptSamples& k, const raster::Modulate& mod, bool plain,
              bool opaque) {
    for (size_t r = 0; r < k.xa.size(); ++r) {
        const int n = k.xb[r] - k.xa[r] + 1;
        if (n <= 0) continue;
        uint8_t* d = fb.pixel(k.xa[r], k.y0 + static_cast<int>(r));
        const uint8_t* s = reinterpret_cast<const uint8_t*>(k.px.data() + k.start[r]);
        if (plain && opaque)
            std::memcpy(d, s, static_cast<size_t>(n) * 4);
        else
            blendRun(d, s, n, mod, plain);
    }
}

inline bool near(float v, float t) {
    return std::fabs(v - t) < 1e-4f;
}

// Range of integer x on a row where lo <= u0 + k*x < hi.
void solveRange(float u0, float k, float lo, float hi, int& xa, int& xb) {
    if (std::fabs(k) < 1e-12f) {
        if (!(u0 >= lo && u0 < hi)) {
            xa = 1;
            xb = 0;
        }
        return;
    }
    // A step near zero puts the ends far beyond any column: keep them within int range.
    auto column = [](double x) { return static_cast<int>(std::clamp(x, -1e9, 1e9)); };
    const double dk = k, du = u0;
    int a, b;
    if (k > 0) {
        a = column(std::ceil((lo - du) / dk));
        b = column(std::ceil((hi - du) / dk)) - 1;
    } else {
        a = column(std::floor((hi - du) / dk)) + 1;
        b = column(std::floor((lo - du) / dk));
    }
    xa = std::max(xa, a);
    xb = std::min(xb, b);
}

struct Span {
    int y0, y1;  // rows [y0, y1)
};

// One row of a quad: the source coordinates at the row's pixel x = 0 and the columns
// [xa, xb] whose pixel centres fall inside the w x h source box.
struct Row {
    float u0, v0;
    int xa, xb;
};

// Row y of the quad whose pixels map back to source space through `inv`, limited to the
// columns [xMin, xMax]; false when no pixel centre of the row falls inside.
bool quadRow(const raster::Mat& inv, int y, float w, float h, int xMin, int xMax, Row& r) {
    const float py = y + 0.5f;
    r.u0 = inv.a * 0.5f + inv.c * py + inv.tx;
    r.v0 = inv.b * 0.5f + inv.d * py + inv.ty;
    r.xa = xMin;
    r.xb = xMax;
    solveRange(r.u0, inv.a, 0, w, r.xa, r.xb);
    solveRange(r.v0, inv.b, 0, h, r.xa, r.xb);
    return r.xa <= r.xb;
}

// Rows possibly covered by the quad (0..w, 0..h) under m, within the clip.
bool rowSpan(const Framebuffer& fb, const raster::ClipRect& clip, float w, float h,
             const raster::Mat& m, Span& s, int& xMin, int& xMax) {
    const float xs[4] = {0, w, 0, w};
    const float ys[4] = {0, 0, h, h};
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
    for (int i = 0; i < 4; ++i) {
        float X = m.a * xs[i] + m.c * ys[i] + m.tx;
        float Y = m.b * xs[i] + m.d * ys[i] + m.ty;
        minX = std::min(minX, X);
        maxX = std::max(maxX, X);
        minY = std::min(minY, Y);
        maxY = std::max(maxY, Y);
    }
    if (!(maxX > minX) || !(maxY > minY)) return false;
    int cx0 = std::max(0, clip.x0), cy0 = std::max(0, clip.y0);
    int cx1 = std::min(fb.width(), clip.x1), cy1 = std::min(fb.height(), clip.y1);
    if (minY < -1e7f || maxY > 1e7f || minX < -1e7f || maxX > 1e7f) {
        // Degenerate huge transforms: stay within the clip.
        minX = std::max(minX, -1.0f);
        minY = std::max(minY, -1.0f);
        maxX = std::min(maxX, 1e7f);
        maxY = std::min(maxY, 1e7f);
    }
    s.y0 = std::max(cy0, static_cast<int>(std::floor(minY)));
    s.y1 = std::min(cy1, static_cast<int>(std::ceil(maxY)) + 1);
    xMin = std::max(cx0, static_cast<int>(std::floor(minX)));
    xMax = std::min(cx1, static_cast<int>(std::ceil(maxX)) + 1) - 1;
    return s.y0 < s.y1 && xMin <= xMax;
}

}  // namespace

void Framebuffer::resize(int w, int h) {
    width_ = std::max(0, w);
    height_ = std::max(0, h);
    pixels_.assign(static_cast<size_t>(width_) * height_ * 4, 0);
}

void Framebuffer::clear(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t px[4] = {static_cast<uint8_t>(mul255(r, a)), static_cast<uint8_t>(mul255(g, a)),
                     static_cast<uint8_t>(mul255(b, a)), a};
    size_t n = static_cast<size_t>(width_) * height_;
    if (n == 0) return;
    uint8_t* d = pixels_.data();
    std::memcpy(d, px, 4);
    // Doubling copies: each pass copies what is already filled.
    for (size_t done = 1; done < n;) {
        size_t k = std::min(done, n - done);
        std::memcpy(d + done * 4, d, k * 4);
        done += k;
    }
}

Image Framebuffer::toImage() const {
    Image img;
    img.width = width_;
    img.height = height_;
    img.rgba = pixels_;
    size_t n = static_cast<size_t>(width_) * height_;
    for (size_t i = 0; i < n; ++i) {
        uint8_t* p = &img.rgba[i * 4];
        uint32_t a = p[3];
        if (a == 0 || a == 255) continue;
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<uint8_t>(std::min<uint32_t>(255, (p[c] * 255 + a / 2) / a));
    }
    return img;
}

Image Framebuffer::toPremultipliedImage() const {
    Image img;
    img.width = width_;
    img.height = height_;
    img.rgba = pixels_;
    return img;
}

namespace raster {

bool Mat::invert(Mat& out) const {
    float det = a * d - b * c;
    if (std::fabs(det) < 1e-12f || !std::isfinite(det)) return false;
    float id = 1.0f / det;
    out.a = d * id;
    out.b = -b * id;
    out.c = -c * id;
    out.d = a * id;
    out.tx = -(out.a * tx + out.c * ty);
    out.ty = -(out.b * tx + out.d * ty);
    return true;
}

bool allOpaque(const std::vector<uint8_t>& rgba) {
    for (size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 255) return false;
    return true;
}

size_t keepSamples(size_t bytes) {
    const size_t was = g_keepBudget.exchange(bytes);
    if (bytes == 0) sampleStore().clear();
    return was;
}

bool allOnePixel(const std::vector<uint8_t>& rgba, uint32_t& pixel) {
    if (rgba.size() < 4) return false;
    const uint32_t first = load32(rgba.data());
    for (size_t i = 4; i + 3 < rgba.size(); i += 4)
        if (load32(rgba.data() + i) != first) return false;
    pixel = first;
    return true;
}

void premultiply(std::vector<uint8_t>& rgba) {
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        uint32_t a = rgba[i + 3];
        if (a == 255) continue;
        rgba[i] = static_cast<uint8_t>(mul255(rgba[i], a));
        rgba[i + 1] = static_cast<uint8_t>(mul255(rgba[i + 1], a));
        rgba[i + 2] = static_cast<uint8_t>(mul255(rgba[i + 2], a));
    }
}

void drawImage(Framebuffer& fb, const ClipRect& clip, const PixelSource& src, int sx, int sy,
               int sw, int sh, const Mat& toFb, Modulate mod) {
    if (!src.pixels || fb.width() <= 0 || fb.height() <= 0 || mod.a == 0) return;
    // Keep the source rectangle inside the picture.
    if (sx < 0) {
        sw += sx;
        sx = 0;
    }
    if (sy < 0) {
        sh += sy;
        sy = 0;
    }
    sw = std::min(sw, src.width - sx);
    sh = std::min(sh, src.height - sy);
    if (sw <= 0 || sh <= 0) return;
    // Unscaled, unrotated pictures are snapped to whole pixels and copied texel for pixel;
    // everything else is sampled bilinearly.
    const bool nearest = near(std::fabs(toFb.a), 1) && near(std::fabs(toFb.d), 1) &&
                         near(toFb.b, 0) && near(toFb.c, 0);
    Mat m = toFb;
    if (nearest) {
        m.a = toFb.a > 0 ? 1.f : -1.f;
        m.d = toFb.d > 0 ? 1.f : -1.f;
        m.b = m.c = 0;
        m.tx = std::round(toFb.tx);
        m.ty = std::round(toFb.ty);
    }
    Mat inv;
    if (!m.invert(inv)) return;
    Span span;
    int xMin, xMax;
    if (!rowSpan(fb, clip, static_cast<float>(sw), static_cast<float>(sh), m, span, xMin, xMax))
        return;
    const bool plain = mod.identity();
    const size_t stride = static_cast<size_t>(src.width) * 4;
    const uint8_t* base =
        src.pixels + static_cast<size_t>(sy) * stride + static_cast<size_t>(sx) * 4;
    const float fw = static_cast<float>(sw), fh = static_cast<float>(sh);

    if (src.solid) {
        // Every sample of a one-colour picture, nearest or mixed, is that colour.
        const uint32_t px = modulateOrNot(src.solidPixel, mod, plain);
        for (int y = span.y0; y < span.y1; ++y) {
            Row row;
            if (!quadRow(inv, y, fw, fh, xMin, xMax, row)) continue;
            fillRun(fb.pixel(row.xa, y), px, row.xb - row.xa + 1);
        }
        return;
    }

    if (nearest) {
        for (int y = span.y0; y < span.y1; ++y) {
            Row row;
            if (!quadRow(inv, y, fw, fh, xMin, xMax, row)) continue;
            const int xa = row.xa, xb = row.xb;
            uint8_t* d = fb.pixel(xa, y);
            float u = row.u0 + inv.a * xa, v = row.v0 + inv.b * xa;
            int tv = std::clamp(static_cast<int>(v), 0, sh - 1);
            const uint8_t* srow = base + static_cast<size_t>(tv) * stride;
            if (inv.a > 0 && inv.b == 0) {
                // Straight run along a source row.
                int tu = std::clamp(static_cast<int>(u), 0, sw - 1);
                int n = std::min(xb - xa + 1, sw - tu);
                const uint8_t* sp = srow + static_cast<size_t>(tu) * 4;
                if (plain && src.opaque) {
                    if (n > 0) std::memcpy(d, sp, static_cast<size_t>(n) * 4);
                } else if (n > 0) {
                    blendRun(d, sp, n, mod, plain);
                }
                continue;
            }
            for (int x = xa; x <= xb; ++x, d += 4, u += inv.a, v += inv.b) {
                int tu = std::clamp(static_cast<int>(u), 0, sw - 1);
                int tvv = std::clamp(static_cast<int>(v), 0, sh - 1);
                uint32_t px =
                    load32(base + static_cast<size_t>(tvv) * stride + static_cast<size_t>(tu) * 4);
                blend32(d, plain ? px : modulate32(px, mod));
            }
        }
        return;
    }

    // 16.16 fixed point from the texel-centre grid, in 64 bits: a quad shrunk to a speck
    // steps over more than 2^15 texels a pixel. Steps that large leave a single column inside
    // the picture, so capping them changes no sample.
    auto fixed = [](float v) {
        return static_cast<int64_t>(std::clamp(v * 65536.0f, -1e12f, 1e12f));
    };
    const int64_t du = fixed(inv.a), dv = fixed(inv.b);
    const int64_t lastU = sw - 1, lastV = sh - 1;
    // Only scaled: every row has the same columns, so their texels and weights are worked
    // out once, and each source row is mixed across once however many rows read it.
    ScaleScratch* table = nullptr;
    int tableXa = 0, tableXb = -1;
    if (inv.b == 0 && inv.c == 0 && sw >= 2) {
        table = &scaleScratch();
        table->rowOf[0] = table->rowOf[1] = -1;
    }
    // One row's samples: blended (tinted unless plain) over d, or stored there outright.
    auto sampleRow = [&](const Row& row, uint8_t* d, bool store) {
        const int xa = row.xa, xb = row.xb;
        const float u = row.u0 + inv.a * xa, v = row.v0 + inv.b * xa;
        int64_t fu = fixed(u - 0.5f), fv = fixed(v - 0.5f);
        if (table) {
            const int n = xb - xa + 1;
            if (xa != tableXa || xb != tableXb) {
                columnTable(*table, n, fu, du, static_cast<int>(lastU));
                table->rowOf[0] = table->rowOf[1] = -1;
                tableXa = xa;
                tableXb = xb;
            }
            const int64_t iv = fv >> 16;
            const uint32_t wy = static_cast<uint32_t>((fv >> 8) & 0xFF);
            const int y0 = static_cast<int>(std::clamp<int64_t>(iv, 0, lastV));
            const int y1 = static_cast<int>(std::clamp<int64_t>(iv + 1, 0, lastV));
            const uint32_t* top = mixedRow(*table, y0, y1, base, stride, n);
            const uint32_t* bot = mixedRow(*table, y1, y0, base, stride, n);
            mixDownAndBlend(d, top, bot, n, wy, mod, plain, store || (plain && src.opaque));
            return;
        }
        for (int x = xa; x <= xb; ++x, d += 4, fu += du, fv += dv) {
            const int64_t iu = fu >> 16, iv = fv >> 16;
            uint32_t wx = static_cast<uint32_t>((fu >> 8) & 0xFF);
            uint32_t wy = static_cast<uint32_t>((fv >> 8) & 0xFF);
            const int x0 = static_cast<int>(std::clamp<int64_t>(iu, 0, lastU));
            const int x1 = static_cast<int>(std::clamp<int64_t>(iu + 1, 0, lastU));
            const int y0 = static_cast<int>(std::clamp<int64_t>(iv, 0, lastV));
            const int y1 = static_cast<int>(std::clamp<int64_t>(iv + 1, 0, lastV));
            const uint8_t* r0 = base + static_cast<size_t>(y0) * stride;
            const uint8_t* r1 = base + static_cast<size_t>(y1) * stride;
            uint32_t top = lerp32(load32(r0 + x0 * 4), load32(r0 + x1 * 4), wx);
            uint32_t bot = lerp32(load32(r1 + x0 * 4), load32(r1 + x1 * 4), wx);
            uint32_t px = lerp32(top, bot, wy);
            if (store)
                store32(d, px);
            else
                blend32(d, plain ? px : modulate32(px, mod));
        }
    };

    const size_t budget = g_keepBudget.load(std::memory_order_relaxed);
    // Only calls clipped by nothing inside the target: a redrawn band of a frame is a new clip
    // each time.
    const bool unclipped =
        clip.x0 <= 0 && clip.y0 <= 0 && clip.x1 >= fb.width() && clip.y1 >= fb.height();
    if (src.id != 0 && budget > 0 && unclipped &&
        static_cast<int64_t>(span.y1 - span.y0) * (xMax - xMin + 1) >= kKeepMinPixels) {
        SampleKey key{src.id,
                      sx,
                      sy,
                      sw,
                      sh,
                      {toFb.a, toFb.b, toFb.c, toFb.d, toFb.tx, toFb.ty},
                      {clip.x0, clip.y0, clip.x1, clip.y1},
                      fb.width(),
                      fb.height()};
        SampleStore& store = sampleStore();
        const uint64_t hash = hashOf(key);
        if (const KeptSamples* k = store.find(key, hash)) {
            drawKept(fb, *k, mod, plain, src.opaque);
            return;
        }
        if (store.seenBefore(hash)) {
            std::unique_ptr<KeptSamples> k = store.fresh();
            k->key = key;
            k->y0 = span.y0;
            const size_t rows = static_cast<size_t>(span.y1 - span.y0);
            k->xa.reserve(rows);
            k->xb.reserve(rows);
            k->start.reserve(rows);
            k->px.reserve(rows * static_cast<size_t>(xMax - xMin + 1));
            for (int y = span.y0; y < span.y1; ++y) {
                Row row;
                const bool any = quadRow(inv, y, fw, fh, xMin, xMax, row);
                k->xa.push_back(any ? row.xa : 0);
                k->xb.push_back(any ? row.xb : -1);
                k->start.push_back(static_cast<uint32_t>(k->px.size()));
                if (!any) continue;
                k->px.resize(k->px.size() + static_cast<size_t>(row.xb - row.xa + 1));
                sampleRow(row, reinterpret_cast<uint8_t*>(k->px.data() + k->start.back()), true);
            }
            drawKept(fb, *k, mod, plain, src.opaque);
            if (k->bytes() <= budget)
                store.add(std::move(k), hash, budget);
            else
                store.recycle(std::move(k));
            return;
        }
    }

    for (int y = span.y0; y < span.y1; ++y) {
        Row row;
        if (!quadRow(inv, y, fw, fh, xMin, xMax, row)) continue;
        sampleRow(row, fb.pixel(row.xa, y), false);
    }
}

bool coversTarget(const Framebuffer& fb, const ClipRect& clip, const PixelSource& src, int sx,
                  int sy, int sw, int sh, const Mat& toFb, Modulate mod) {
    const int w = fb.width(), h = fb.height();
    if (!src.pixels || !src.opaque || mod.a != 255 || w <= 0 || h <= 0) return false;
    if (clip.x0 > 0 || clip.y0 > 0 || clip.x1 < w || clip.y1 < h) return false;
    if (sx < 0 || sy < 0 || sw <= 0 || sh <= 0 || sx + sw > src.width || sy + sh > src.height)
        return false;
    // The map drawImage uses (snapped when it copies texel for pixel), unturned: then every
    // row has the same columns and the covered rows are one run, so the first and last rows
    // tell.
    Mat m = toFb;
    if (near(std::fabs(toFb.a), 1) && near(std::fabs(toFb.d), 1) && near(toFb.b, 0) &&
        near(toFb.c, 0)) {
        m.a = toFb.a > 0 ? 1.f : -1.f;
        m.d = toFb.d > 0 ? 1.f : -1.f;
        m.b = m.c = 0;
        m.tx = std::round(toFb.tx);
        m.ty = std::round(toFb.ty);
    }
    if (m.b != 0 || m.c != 0) return false;
    Mat inv;
    if (!m.invert(inv)) return false;
    const float fw = static_cast<float>(sw), fh = static_cast<float>(sh);
    for (int y : {0, h - 1}) {
        Row row;
        if (!quadRow(inv, y, fw, fh, 0, w - 1, row) || row.xa != 0 || row.xb != w - 1) return false;
    }
    return true;
}

void fillQuad(Framebuffer& fb, const ClipRect& clip, float w, float h, const Mat& toFb, uint8_t r,
              uint8_t g, uint8_t b, uint8_t a) {
    if (a == 0 || w <= 0 || h <= 0) return;
    Mat inv;
    if (!toFb.invert(inv)) return;
    Span span;
    int xMin, xMax;
    if (!rowSpan(fb, clip, w, h, toFb, span, xMin, xMax)) return;
    const uint32_t px = mul255(r, a) | (mul255(g, a) << 8) | (mul255(b, a) << 16) |
                        (static_cast<uint32_t>(a) << 24);
    for (int y = span.y0; y < span.y1; ++y) {
        Row row;
        if (!quadRow(inv, y, w, h, xMin, xMax, row)) continue;
        fillRun(fb.pixel(row.xa, y), px, row.xb - row.xa + 1);
    }
}

}  // namespace raster
}  // namespace lw
