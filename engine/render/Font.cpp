/*
 * Turns UTF-8 text into placed glyphs, and those into either a size or a premultiplied RGBA
 * picture. Measuring and drawing share the same cached faces and layout pass, so their sizes
 * agree. Drawing gathers fill and outline coverage in two separate planes and mixes in the colours
 * only at the end. Both entry points hold the library's mutex throughout, because the faces and
 * the stroker are shared state that each glyph load or stroke setting changes.
 */
#include "engine/render/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace lw {

namespace {

// The size is kept in 1/64 pixel units, so 12.5 becomes 800 and keys compare exactly as integers.
struct FaceKey {
    std::string path;
    int size26_6;
    bool operator<(const FaceKey& o) const {
        return path != o.path ? path < o.path : size26_6 < o.size26_6;
    }
};

class FontLibrary {
public:
    static FontLibrary& instance() {
        static FontLibrary lib;
        return lib;
    }
    // Callers lock this before face() or stroker() and keep it while using the result; neither
    // method locks by itself.
    std::mutex mutex;

    // Returns a face owned by the cache, which callers must not free. A failed open or sizing is
    // not stored, so the next request tries again.
    FT_Face face(const std::string& path, float size, std::string* err) {
        if (!lib_) {
            if (err) *err = "FreeType is not available";
            return nullptr;
        }
        FaceKey key{path, static_cast<int>(std::lround(size * 64))};
        auto it = faces_.find(key);
        if (it != faces_.end()) return it->second;
        FT_Face f = nullptr;
        if (FT_New_Face(lib_, path.c_str(), 0, &f) != 0) {
            if (err) *err = "cannot open font " + path;
            return nullptr;
        }
        // At 72 dpi one point is one pixel, which makes the size a pixel size.
        if (FT_Set_Char_Size(f, 0, key.size26_6, 72, 72) != 0) {
            FT_Done_Face(f);
            if (err) *err = "cannot size font " + path;
            return nullptr;
        }
        faces_[key] = f;
        return f;
    }
    FT_Stroker stroker() { return stroker_; }

private:
    FontLibrary() {
        if (FT_Init_FreeType(&lib_) != 0) lib_ = nullptr;
        // Without a stroker, text still draws but gets no outline.
        if (lib_ && FT_Stroker_New(lib_, &stroker_) != 0) stroker_ = nullptr;
    }
    ~FontLibrary() {
        // Faces and stroker go first, since they belong to the library closed last.
        for (auto& kv : faces_) FT_Done_Face(kv.second);
        if (stroker_) FT_Stroker_Done(stroker_);
        if (lib_) FT_Done_FreeType(lib_);
    }
    FT_Library lib_ = nullptr;
    FT_Stroker stroker_ = nullptr;
    std::map<FaceKey, FT_Face> faces_;
};

struct PlacedGlyph {
    uint32_t cp;
    float x;  // pen position from the line start
    int line;
};

// After layoutText there is at least one line width, and each glyph's line is an index into
// lineWidths. A trailing newline adds a line of width 0.
struct Layout {
    std::vector<PlacedGlyph> glyphs;
    std::vector<float> lineWidths;
    float lineHeight = 0;
    float ascender = 0;
};

// Advances are in 1/64 pixel. A character that fails to load takes no width, and renderText skips
// it on the same failure.
float advanceOf(FT_Face f, uint32_t cp) {
    if (FT_Load_Char(f, cp, FT_LOAD_DEFAULT) != 0) return 0;
    return static_cast<float>(f->glyph->advance.x) / 64.0f;
}

// Walks the characters with a pen that adds up advances without kerning, storing each line's width
// when the line closes.
void layoutText(FT_Face f, const std::vector<uint32_t>& cps, float maxWidth, Layout& out) {
    out.lineHeight = std::ceil(static_cast<float>(f->size->metrics.height) / 64.0f);
    out.ascender = std::ceil(static_cast<float>(f->size->metrics.ascender) / 64.0f);
    out.lineWidths.assign(1, 0.0f);
    int line = 0;
    float pen = 0;
    bool lineHasGlyph = false;
    for (uint32_t cp : cps) {
        if (cp == '\n') {
            out.lineWidths[line] = pen;
            ++line;
            out.lineWidths.push_back(0);
            pen = 0;
            lineHasGlyph = false;
            continue;
        }
        if (cp == '\r') continue;
        float adv = advanceOf(f, cp);
        // The lineHasGlyph test lets a character wider than the limit stand alone instead of
        // leaving an empty line before it. With a limit of 25 and advances of 10, the third
        // character would reach 30, so the first line closes at 20.
        if (maxWidth > 0 && lineHasGlyph && pen + adv > maxWidth) {
            out.lineWidths[line] = pen;
            ++line;
            out.lineWidths.push_back(0);
            pen = 0;
        }
        out.glyphs.push_back({cp, pen, line});
        pen += adv;
        lineHasGlyph = true;
    }
    out.lineWidths[line] = pen;
}

// Draws an 8-bit coverage bitmap into a coverage plane at (x, y) = its top-left corner.
void stamp(std::vector<uint8_t>& plane, int pw, int ph, const FT_Bitmap& bm, int x, int y) {
    for (unsigned r = 0; r < bm.rows; ++r) {
        int yy = y + static_cast<int>(r);
        if (yy < 0 || yy >= ph) continue;
        const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
        for (unsigned c = 0; c < bm.width; ++c) {
            int xx = x + static_cast<int>(c);
            if (xx < 0 || xx >= pw) continue;
            uint8_t& d = plane[static_cast<size_t>(yy) * pw + xx];
            // Keeping the larger value makes overlapping glyphs independent of drawing order and
            // never overflows a byte.
            d = std::max(d, src[c]);
        }
    }
}

// Rounded a * b / 255 without a division, for inputs from 0 to 255: 255 * 255 gives 255, and 128 *
// 128 gives 64.
inline uint32_t mul255(uint32_t a, uint32_t b) {
    uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

}  // namespace

std::vector<uint32_t> decodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    size_t i = 0, n = s.size();
    while (i < n) {
        uint8_t c = static_cast<uint8_t>(s[i]);
        uint32_t cp;
        int extra;
        if (c < 0x80) {
            out.push_back(c);
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            // The lead byte's low bits start the code point and each later byte adds six: E2 82 AC
            // goes 0x2, 0x82, 0x20AC.
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // A sequence that would run past the end yields one replacement character and ends the
        // decoding.
        if (i + extra >= n) {
            out.push_back(0xFFFD);
            break;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            uint8_t cc = static_cast<uint8_t>(s[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Only the lead byte is consumed, so the byte that broke the sequence is decoded again
            // on its own.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

bool measureText(const std::string& utf8, const TextStyle& style, TextMetrics& out,
                 std::string* err) {
    FontLibrary& lib = FontLibrary::instance();
    std::lock_guard<std::mutex> lock(lib.mutex);
    FT_Face f = lib.face(style.fontPath, style.size, err);
    if (!f) return false;
    out = {};
    // The font is opened before this check, so a bad font is reported even for empty text.
    if (utf8.empty()) return true;
    Layout lay;
    layoutText(f, decodeUtf8(utf8), style.maxLineWidth, lay);
    float w = 0;
    for (float lw : lay.lineWidths) w = std::max(w, lw);
    float ow = static_cast<float>(std::max(0, style.outlineWidth));
    out.lines = static_cast<int>(lay.lineWidths.size());
    // A fixed box width replaces the widest line but does not affect wrapping, which follows
    // maxLineWidth alone.
    out.width = (style.boxWidth > 0 ? std::ceil(style.boxWidth) : std::ceil(w)) + 2 * ow;
    out.height = lay.lineHeight * out.lines + 2 * ow;
    return true;
}

bool renderText(const std::string& utf8, const TextStyle& style, Image& img, TextMetrics& metrics,
                std::string* err) {
    FontLibrary& lib = FontLibrary::instance();
    std::lock_guard<std::mutex> lock(lib.mutex);
    FT_Face f = lib.face(style.fontPath, style.size, err);
    if (!f) return false;
    metrics = {};
    img = Image();
    if (utf8.empty()) return true;
    Layout lay;
    layoutText(f, decodeUtf8(utf8), style.maxLineWidth, lay);
    float w = 0;
    for (float lw : lay.lineWidths) w = std::max(w, lw);
    const int ow = std::max(0, style.outlineWidth);
    metrics.lines = static_cast<int>(lay.lineWidths.size());
    const float inner = style.boxWidth > 0 ? std::ceil(style.boxWidth) : std::ceil(w);
    metrics.width = inner + 2 * ow;
    metrics.height = lay.lineHeight * metrics.lines + 2 * ow;
    const int pw = static_cast<int>(std::ceil(metrics.width));
    const int ph = static_cast<int>(std::ceil(metrics.height));
    if (pw <= 0 || ph <= 0) return true;
    std::vector<uint8_t> fill(static_cast<size_t>(pw) * ph, 0);
    std::vector<uint8_t> outline;
    if (ow > 0) outline.assign(fill.size(), 0);

    FT_Stroker stroker = lib.stroker();
    // The radius is in 1/64 pixel, so a width of 2 passes 128. The outline reaches that far on
    // every side, matching the margin added to the size.
    if (stroker && ow > 0)
        FT_Stroker_Set(stroker, ow * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);

    for (const PlacedGlyph& g : lay.glyphs) {
        if (FT_Load_Char(f, g.cp, FT_LOAD_DEFAULT) != 0) continue;
        // Lines are shifted by whole pixels: a 61 pixel line in a 100 pixel box moves 19 when
        // centred and 39 when right-aligned.
        float shift = 0;
        if (style.align == 1) shift = std::floor((inner - lay.lineWidths[g.line]) / 2);
        if (style.align == 2) shift = std::floor(inner - lay.lineWidths[g.line]);
        const float baseX = ow + g.x + shift;
        const float baseY = ow + lay.ascender + g.line * lay.lineHeight;
        FT_Glyph glyph = nullptr;
        if (FT_Get_Glyph(f->glyph, &glyph) != 0) continue;
        if (ow > 0 && stroker) {
            FT_Glyph stroked = nullptr;
            if (FT_Glyph_Copy(glyph, &stroked) == 0) {
                // Strokes the outer border of a copy, leaving the original for the fill. Each
                // successful call frees its input and replaces the pointer, so the single
                // FT_Done_Glyph below frees whatever it holds last.
                if (FT_Glyph_StrokeBorder(&stroked, stroker, 0, 1) == 0 &&
                    FT_Glyph_To_Bitmap(&stroked, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
                    auto* bg = reinterpret_cast<FT_BitmapGlyph>(stroked);
                    stamp(outline, pw, ph, bg->bitmap,
                          static_cast<int>(std::lround(baseX)) + bg->left,
                          static_cast<int>(std::lround(baseY)) - bg->top);
                }
                FT_Done_Glyph(stroked);
            }
        }
        if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
            auto* bg = reinterpret_cast<FT_BitmapGlyph>(glyph);
            // The bitmap's top is measured upwards from the baseline while rows count downwards,
            // hence the subtraction.
            stamp(fill, pw, ph, bg->bitmap, static_cast<int>(std::lround(baseX)) + bg->left,
                  static_cast<int>(std::lround(baseY)) - bg->top);
        }
        FT_Done_Glyph(glyph);
    }

    img.width = pw;
    img.height = ph;
    img.rgba.assign(static_cast<size_t>(pw) * ph * 4, 0);
    const uint32_t fa = style.color[3];
    const uint32_t oa = style.outlineColor[3];
    for (size_t i = 0; i < fill.size(); ++i) {
        // Coverage times alpha becomes the pixel's alpha and also scales the colour, which gives
        // premultiplied output.
        uint32_t cf = mul255(fill[i], fa);
        uint32_t r = mul255(style.color[0], cf), g = mul255(style.color[1], cf),
                 b = mul255(style.color[2], cf), a = cf;
        if (ow > 0 && outline[i]) {
            uint32_t co = mul255(outline[i], oa);
            // The outline lies beneath the fill and shows only through what the fill leaves.
            // Opaque white fill at coverage 128 over a full opaque black outline gives colour 128
            // and alpha 128 + 127 = 255.
            uint32_t ia = 255 - a;
            r += mul255(mul255(style.outlineColor[0], co), ia);
            g += mul255(mul255(style.outlineColor[1], co), ia);
            b += mul255(mul255(style.outlineColor[2], co), ia);
            a += mul255(co, ia);
        }
        uint8_t* p = &img.rgba[i * 4];
        p[0] = static_cast<uint8_t>(std::min<uint32_t>(r, 255));
        p[1] = static_cast<uint8_t>(std::min<uint32_t>(g, 255));
        p[2] = static_cast<uint8_t>(std::min<uint32_t>(b, 255));
        p[3] = static_cast<uint8_t>(std::min<uint32_t>(a, 255));
    }
    return true;
}

}  // namespace lw
