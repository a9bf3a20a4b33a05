#pragma once
// FreeType text layout and rasterising.
//
// Layout rules: lines are broken at each "\n"; with a maximum line width above zero a line
// is also broken between any two characters (words are not kept whole) as soon as the next
// character would pass that width. Spaces are kept wherever they are, leading ones too. The
// measured size is the widest line's advance by the number of lines times the face's line
// height, each grown by twice the outline width. An empty text measures (0, 0).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/Image.h"

namespace lw {

struct TextStyle {
    std::string fontPath;  // a file system path
    float size = 12;       // pixel size of the em
    uint8_t color[4] = {255, 255, 255, 255};
    uint8_t outlineColor[4] = {0, 0, 0, 0};
    int outlineWidth = 0;    // pixels; 0 = no outline
    float maxLineWidth = 0;  // pixels; 0 = no limit
    int align = 0;           // 0 left, 1 centre, 2 right: each line inside the widest
    float boxWidth = 0;      // when above zero, the measured width is this fixed width
};

struct TextMetrics {
    float width = 0;
    float height = 0;
    int lines = 0;
};

// Splits UTF-8 into code points; malformed bytes become U+FFFD.
std::vector<uint32_t> decodeUtf8(const std::string& s);

// Measures without drawing. Returns false (and err) when the font cannot be opened.
bool measureText(const std::string& utf8, const TextStyle& style, TextMetrics& out,
                 std::string* err = nullptr);

// Lays out and draws the text into a premultiplied RGBA picture of the measured size
// (rounded up to whole pixels). The picture is empty for an empty text.
bool renderText(const std::string& utf8, const TextStyle& style, Image& premultipliedOut,
                TextMetrics& metrics, std::string* err = nullptr);

}  // namespace lw
