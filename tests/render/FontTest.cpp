/*
 * Checks text measuring, drawing and UTF-8 decoding with a real font file. Most expectations
 * compare one measurement with another, such as two letters against one, so that they depend
 * little on the font in use. The style() and measure() helpers build the input and the metrics;
 * the drawing tests then examine the pixels of the image that renderText() fills.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/render/Font.h"

namespace lw {
namespace {

// A maxWidth of 0 means no limit. Fields not set here keep the defaults of TextStyle, and the font
// path is a macro supplied by the build.
TextStyle style(float size = 20, float maxWidth = 0) {
    TextStyle s;
    s.fontPath = LW_TEST_FONT;
    s.size = size;
    s.maxLineWidth = maxWidth;
    return s;
}

// A failure is recorded without stopping the test, and the metrics are returned even then.
TextMetrics measure(const std::string& text, const TextStyle& s) {
    TextMetrics m;
    std::string err;
    EXPECT_TRUE(measureText(text, s, m, &err)) << err;
    return m;
}

TEST(Text, WidthGrowsWithTextAndHeightWithLines) {
    TextMetrics one = measure("A", style());
    TextMetrics two = measure("AA", style());
    TextMetrics lines = measure("A\nA", style());
    EXPECT_GT(one.width, 0);
    EXPECT_NEAR(two.width, 2 * one.width, 2);
    EXPECT_EQ(lines.lines, 2);
    EXPECT_NEAR(lines.height, 2 * one.height, 0.01);
    EXPECT_NEAR(lines.width, one.width, 0.01);
    // Empty text has no height at all, not the height of one blank line.
    TextMetrics none = measure("", style());
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
}

TEST(Text, LeadingSpacesAreKept) {
    // Three spaces must add more than 5 to the width, both at the start of the text and after a
    // line break.
    EXPECT_GT(measure("   A", style()).width, measure("A", style()).width + 5);
    EXPECT_GT(measure("A\n   A", style()).width, measure("A\nA", style()).width + 5);
}

TEST(Text, MaxLineWidthBreaksBetweenAnyCharacters) {
    // The limit used below is two such widths plus 1 for rounding, so six letters break into three
    // lines of two.
    TextMetrics w = measure("W", style());
    // No spaces at all: a long word still breaks where the width runs out.
    TextMetrics broken = measure("WWWWWW", style(20, w.width * 2 + 1));
    EXPECT_EQ(broken.lines, 3);
    EXPECT_LE(broken.width, w.width * 2 + 1);
    // A limit narrower than one character puts one character on each line.
    EXPECT_EQ(measure("WWW", style(20, 1)).lines, 3);
    // No limit: one line.
    EXPECT_EQ(measure("WWWWWW", style()).lines, 1);
    // Explicit breaks still count under a limit.
    EXPECT_EQ(measure("W\nW", style(20, 1000)).lines, 2);
}

TEST(Text, InkStaysInsideTheMeasuredBoxAndTakesTheColour) {
    TextStyle s = style(30);
    s.color[0] = 255;
    s.color[1] = 168;
    s.color[2] = 0;
    Image img;
    TextMetrics m;
    ASSERT_TRUE(renderText("Hg j", s, img, m));
    // The image is the measured box rounded up to whole pixels: a width of 41.2 would need 42
    // columns.
    ASSERT_EQ(img.width, static_cast<int>(std::ceil(m.width)));
    ASSERT_EQ(img.height, static_cast<int>(std::ceil(m.height)));
    int inked = 0, maxA = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = img.pixel(x, y);
            // Only fully opaque pixels are compared; the soft edges of glyphs are left out.
            if (p[3] == 255) {
                ++inked;
                EXPECT_EQ(p[0], 255);
                EXPECT_EQ(p[1], 168);
                EXPECT_EQ(p[2], 0);
            }
            maxA = std::max(maxA, static_cast<int>(p[3]));
        }
    // Without a minimum count, an image with no ink would pass the colour checks above.
    EXPECT_GT(inked, 20);
    EXPECT_EQ(maxA, 255);
}

TEST(Text, OutlineWidensTheBoxAndDrawsItsColourAroundTheGlyphs) {
    TextStyle plain = style(30);
    TextStyle outlined = style(30);
    outlined.outlineWidth = 2;
    outlined.outlineColor[0] = 0;
    outlined.outlineColor[1] = 0;
    outlined.outlineColor[2] = 255;
    outlined.outlineColor[3] = 255;
    Image a, b;
    TextMetrics ma, mb;
    ASSERT_TRUE(renderText("O", plain, a, ma));
    ASSERT_TRUE(renderText("O", outlined, b, mb));
    // An outline of 2 is added on both sides, so each dimension grows by 4.
    EXPECT_NEAR(mb.width, ma.width + 4, 0.01);
    EXPECT_NEAR(mb.height, ma.height + 4, 0.01);
    int blue = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const uint8_t* p = b.pixel(x, y);
            // Red has to be 0 as well, since a white pixel also has full blue.
            if (p[3] == 255 && p[2] == 255 && p[0] == 0) ++blue;
        }
    EXPECT_GT(blue, 10);
}

// The first column holding ink on the rows of the first line.
int firstInkColumn(const Image& img, int rows) {
    // Columns are the outer loop, so the first hit is the leftmost. Faint edge pixels, with alpha
    // up to 128, don't count as ink. The caller must keep rows within the image height.
    for (int x = 0; x < img.width; ++x)
        for (int y = 0; y < rows; ++y)
            if (img.pixel(x, y)[3] > 128) return x;
    return -1;
}

TEST(Text, ShortLinesAlignInsideTheWidestOne) {
    TextMetrics one = measure("W", style(30));
    // Stops two rows short of the second line. That line is the widest and starts at the left edge
    // under every alignment, so including it would hide the shift being measured.
    const int firstLineRows = static_cast<int>(one.height) - 2;
    int at[3];
    // 0 is left, 1 centred and 2 right. The first line is two letters narrower than the second, so
    // centring moves it by one letter width and right alignment by two.
    for (int align = 0; align < 3; ++align) {
        TextStyle s = style(30);
        s.align = align;
        Image img;
        TextMetrics m;
        ASSERT_TRUE(renderText("W\nWWW", s, img, m));
        at[align] = firstInkColumn(img, firstLineRows);
    }
    EXPECT_LT(at[0], 3);
    EXPECT_NEAR(at[1] - at[0], one.width, 2);      // centred: one W in from the left
    EXPECT_NEAR(at[2] - at[0], 2 * one.width, 2);  // right: two Ws in
}

TEST(Text, MissingFontIsAnErrorNotACrash) {
    TextStyle s = style();
    s.fontPath = "/nonexistent/font.ttf";
    TextMetrics m;
    Image img;
    std::string err;
    // The font is looked up on measuring as well as on drawing, so both must report failure.
    EXPECT_FALSE(measureText("abc", s, m, &err));
    EXPECT_NE(err.find("font"), std::string::npos);
    EXPECT_FALSE(renderText("abc", s, img, m, &err));
}

TEST(Text, Utf8DecodingReplacesBrokenSequences) {
    // The bytes C3 A9 carry the bits 00011 and 101001, which join to 0xE9.
    EXPECT_EQ(decodeUtf8("a\xC3\xA9"), (std::vector<uint32_t>{'a', 0xE9}));
    EXPECT_EQ(decodeUtf8("\xE4\xB8\xAD"), (std::vector<uint32_t>{0x4E2D}));
    // The literal is split because a hex escape takes every hex digit that follows, and 'b' is
    // one.
    EXPECT_EQ(decodeUtf8("\xFF"
                         "b"),
              (std::vector<uint32_t>{0xFFFD, 'b'}));
    EXPECT_EQ(decodeUtf8("\xC3"), (std::vector<uint32_t>{0xFFFD}));
    // Only the lone lead byte is replaced. The 'b' after it isn't a continuation byte and must
    // come through as itself.
    EXPECT_EQ(decodeUtf8("\xC3"
                         "b"),
              (std::vector<uint32_t>{0xFFFD, 'b'}));
}

}  // namespace
}  // namespace lw
