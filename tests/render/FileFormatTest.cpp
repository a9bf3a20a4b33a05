/*
 * Feeds literal text to the sheet and node parsers and checks both what they read and what they
 * refuse. Each parser returns a bool, fills an output object and can write a reason into a string.
 * The well-formed samples cover the syntax, and the node sample is also used to evaluate animation
 * tracks between and beyond their keys. The tables of malformed text require the reason to name
 * the failing line or the missing part, and a field preset in the output to survive the failure.
 */
#include <gtest/gtest.h>

#include "engine/render/NodeFile.h"
#include "engine/render/SheetFile.h"

namespace lw {
namespace {

// The sample mixes a byte order mark, CRLF and LF endings, a blank line and an indented comment,
// none of which may disturb the parse. A frame name runs to the end of its line, so spaces stay in
// it and its spelling is kept as written.
TEST(SheetFormat, ReadsTextureAndFramesWithNamesTakenVerbatim) {
    const std::string text =
        "\xEF\xBB\xBF# a sheet\r\n"
        "lwsheet 1\r\n"
        "\n"
        "texture sheets/ui.png\n"
        "  # indented comment\n"
        "frame 0 0 10 12 GamePlay/a.png\n"
        "frame 10 4 3 5 TutorialLayer/how to piay.png\n";
    SheetFile sheet;
    std::string err;
    ASSERT_TRUE(parseSheetFile(text, sheet, &err)) << err;
    EXPECT_EQ(sheet.texture, "sheets/ui.png");
    ASSERT_EQ(sheet.frames.size(), 2u);
    EXPECT_EQ(sheet.frames[0].name, "GamePlay/a.png");
    // The numbers on a frame line are x, y, width and height, so "0 0 10 12" has height 12.
    EXPECT_EQ(sheet.frames[0].h, 12);
    EXPECT_EQ(sheet.frames[1].name, "TutorialLayer/how to piay.png");
    EXPECT_EQ(sheet.frames[1].x, 10);
    EXPECT_EQ(sheet.frames[1].y, 4);
    EXPECT_EQ(sheet.frames[1].w, 3);
}

TEST(SheetFormat, MalformedLinesAreRefusedWithTheLineNumber) {
    struct Case {
        const char* text;
        const char* where;
    } cases[] = {
        {"", "header"},
        {"frame 0 0 1 1 a\n", "line 1"},
        {"lwsheet 2\n", "line 1"},
        {"lwsheet 1\nframe 0 0 1 a\n", "line 2"},
        {"lwsheet 1\nframe 0 0 1 1\n", "line 2"},
        {"lwsheet 1\nframe x 0 1 1 a\n", "line 2"},
        {"lwsheet 1\nframe 0 0 0 1 a\n", "line 2"},
        {"lwsheet 1\nframe -1 0 1 1 a\n", "line 2"},
        {"lwsheet 1\nframe 0 0 99999999999 1 a\n", "line 2"},
        {"lwsheet 1\n\nframe 0 0 1 1 a\nframe 1 1 1 1 a\n", "line 4"},
        {"lwsheet 1\ntexture\n", "line 2"},
        {"lwsheet 1\ntexture a.png\ntexture b.png\n", "line 3"},
        {"lwsheet 1\nsprite 0 0 1 1 a\n", "line 2"},
    };
    for (const auto& c : cases) {
        SheetFile sheet;
        // A marker that would be lost if the parser wrote to its output before the whole text had
        // passed.
        sheet.texture = "untouched";
        std::string err;
        EXPECT_FALSE(parseSheetFile(c.text, sheet, &err)) << c.text;
        EXPECT_NE(err.find(c.where), std::string::npos) << c.text << " -> " << err;
        EXPECT_EQ(sheet.texture, "untouched");
    }
}

// Shared by the two tests below. A node line holds id, parent, kind, x, y and z, then a picture
// for sprites; the root has parent -1. The position keys are listed as 10, 0, 20 on purpose, to
// exercise sorting. The tests index tracks by number, here position, opacity and visible in the
// order the keys first mention them, so new key lines could shift those indexes.
const char* kNodeFile =
    "lwnode 1\n"
    "size 870 300\n"
    "node 0 -1 group 0 0 0\n"
    "node 1 0 sprite 100 50 2 Home/title 1.png\n"
    "node 2 1 group 5 6 -1\n"
    "prop 1 anchor 0 1\n"
    "prop 1 scale 2 3\n"
    "prop 2 rotation 45\n"
    "prop 2 opacity 128\n"
    "prop 2 visible 0\n"
    "timeline 100 50\n"
    "clip animation 0 94\n"
    "clip animation1 95 99\n"
    "key 1 10 position 0 0\n"
    "key 1 0 position 100 50\n"
    "key 1 20 position 50 100\n"
    "key 1 0 opacity 0\n"
    "key 1 10 opacity 255\n"
    "key 2 0 visible 0\n"
    "key 2 10 visible 1\n";

TEST(NodeFormat, ReadsNodesPropertiesClipsAndKeys) {
    NodeFile nf;
    std::string err;
    ASSERT_TRUE(parseNodeFile(kNodeFile, nf, &err)) << err;
    EXPECT_EQ(nf.size.width, 870);
    ASSERT_EQ(nf.nodes.size(), 3u);
    EXPECT_EQ(nf.nodes[0].kind, NodeFileNode::Kind::Group);
    // No prop line sets an anchor for this group, so this is the default, while the sprite's
    // anchor below comes from its prop line.
    EXPECT_EQ(nf.nodes[0].anchor, Vec2(0, 0));
    EXPECT_EQ(nf.nodes[1].kind, NodeFileNode::Kind::Sprite);
    EXPECT_EQ(nf.nodes[1].picture, "Home/title 1.png");
    EXPECT_EQ(nf.nodes[1].anchor, Vec2(0, 1));
    EXPECT_EQ(nf.nodes[1].scaleY, 3);
    EXPECT_EQ(nf.nodes[1].z, 2);
    EXPECT_EQ(nf.nodes[2].parent, 1);
    EXPECT_EQ(nf.nodes[2].rotation, 45);
    EXPECT_EQ(nf.nodes[2].opacity, 128);
    EXPECT_FALSE(nf.nodes[2].visible);
    EXPECT_EQ(nf.nodes[2].z, -1);
    EXPECT_EQ(nf.frameCount, 100);
    EXPECT_EQ(nf.fps, 50);
    ASSERT_NE(nf.findClip("animation1"), nullptr);
    EXPECT_EQ(nf.findClip("animation1")->start, 95);
    // An unknown clip name gives null, so callers have to test the result.
    EXPECT_EQ(nf.findClip("nope"), nullptr);
    // Seven key lines collapse into three tracks, one for each pair of node and property.
    ASSERT_EQ(nf.tracks.size(), 3u);
    // Keys given out of order are sorted.
    const NodeFileTrack& pos = nf.tracks[0];
    ASSERT_EQ(pos.keys.size(), 3u);
    EXPECT_EQ(pos.keys[0].frame, 0);
    EXPECT_EQ(pos.keys[1].frame, 10);
}

TEST(NodeFormat, TracksInterpolateLinearlyHoldOutsideAndStepVisibility) {
    NodeFile nf;
    // The error string is optional; null is accepted.
    ASSERT_TRUE(parseNodeFile(kNodeFile, nf, nullptr));
    const NodeFileTrack& pos = nf.tracks[0];
    // The keys are (100,50) at 0, (0,0) at 10 and (50,100) at 20. Frame 5 is halfway through the
    // first span and gives (50,25); frame 15 is halfway through the second and gives (25,50).
    // Frames -5 and 90 lie outside the keys and hold the nearest one.
    struct Case {
        float frame, x, y;
    } cases[] = {{-5, 100, 50}, {0, 100, 50},  {5, 50, 25},  {10, 0, 0},
                 {15, 25, 50},  {20, 50, 100}, {90, 50, 100}};
    for (const auto& c : cases) {
        NodeFileKey k = pos.sample(c.frame);
        EXPECT_FLOAT_EQ(k.v0, c.x) << c.frame;
        EXPECT_FLOAT_EQ(k.v1, c.y) << c.frame;
    }
    const NodeFileTrack& vis = nf.tracks[2];
    EXPECT_EQ(vis.property, NodeFileProperty::Visible);
    // Visibility keeps the earlier key until the next is reached. Linear blending would give about
    // 0.99 here instead of 0.
    EXPECT_EQ(vis.sample(9.9f).v0, 0);
    EXPECT_EQ(vis.sample(10).v0, 1);
}

TEST(NodeFormat, MalformedLinesAreRefusedWithTheLineNumber) {
    const std::string head = "lwnode 1\nnode 0 -1 group 0 0 0\n";
    // Frames run from 0 to the count minus one: with "timeline 10 30" the last is 9, so a clip
    // ending at 10 and a key at 10 are both refused.
    struct Case {
        std::string text;
        const char* where;
    } cases[] = {
        {"", "header"},
        {"lwnode 2\n", "line 1"},
        {"lwnode 1\n", "root"},
        {"lwnode 1\nnode 1 0 group 0 0 0\n", "line 2"},       // root missing
        {"lwnode 1\nnode 0 3 group 0 0 0\n", "line 2"},       // root with a parent
        {head + "node 1 7 group 0 0 0\n", "line 3"},          // unknown parent
        {head + "node 1 -1 group 0 0 0\n", "line 3"},         // second root
        {head + "node 0 0 group 0 0 0\n", "line 3"},          // declared twice
        {head + "node 1 0 sprite 0 0 0\n", "line 3"},         // sprite without picture
        {head + "node 1 0 group 0 0 0 pic.png\n", "line 3"},  // group with a picture
        {head + "node 1 0 label 0 0 0\n", "line 3"},
        {head + "node 1 0 group x 0 0\n", "line 3"},
        {head + "node 1 0 group 0 0\n", "line 3"},
        {head + "node 99999 0 group 0 0 0\n", "line 3"},
        {head + "prop 5 scale 1 1\n", "line 3"},
        {head + "prop 0 scale 1\n", "line 3"},
        {head + "prop 0 opacity 300\n", "line 3"},
        {head + "prop 0 visible 2\n", "line 3"},
        {head + "prop 0 colour 1 2 3\n", "line 3"},
        {head + "clip a 0 1\n", "line 3"},  // before the timeline
        {head + "timeline 0 30\n", "line 3"},
        {head + "timeline 10 0\n", "line 3"},
        {head + "timeline 10 30\nclip a 5 10\n", "line 4"},  // past the last frame
        {head + "timeline 10 30\nclip a 5 4\n", "line 4"},
        {head + "timeline 10 30\nclip a 0 1\nclip a 2 3\n", "line 5"},
        {head + "timeline 10 30\nkey 0 10 position 0 0\n", "line 4"},
        {head + "timeline 10 30\nkey 0 1 position 0\n", "line 4"},
        {head + "timeline 10 30\nkey 0 1 spin 0\n", "line 4"},
        {head + "timeline 10 30\nkey 3 1 rotation 0\n", "line 4"},
        {head + "timeline 10 30\nkey 0 1 visible 0.5\n", "line 4"},
        {head + "timeline 10 30\ntimeline 10 30\n", "line 4"},
        {head + "size 1\n", "line 3"},
        {head + "wobble\n", "line 3"},
    };
    for (const auto& c : cases) {
        NodeFile nf;
        // An arbitrary value that must still be there after the refusal, even in cases where a
        // valid timeline line was read before the bad one.
        nf.frameCount = 1234;
        std::string err;
        EXPECT_FALSE(parseNodeFile(c.text, nf, &err)) << c.text;
        EXPECT_NE(err.find(c.where), std::string::npos) << c.text << " -> " << err;
        EXPECT_EQ(nf.frameCount, 1234);
    }
}

}  // namespace
}  // namespace lw
