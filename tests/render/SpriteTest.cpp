/*
 * Draws sprites, nine-slice sprites and progress bars into small framebuffers and compares single
 * pixels with the colours expected there. Test pictures use flat colour areas, so a wrong
 * rectangle, turn or offset shows up as a wrong colour. Pictures are written to files, loaded
 * through the texture cache and, where frames are tested, registered in the sprite frame cache
 * before sprites ask for them by name. Pixels are read in world coordinates with y growing
 * upwards, so the top row of a box has the largest y.
 */
#include <gtest/gtest.h>

#include "engine/render/ProgressTimer.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "tests/render/EngineFixture.h"

namespace lw {
namespace {

using test::kBlue;
using test::kGreen;
using test::kNone;
using test::kRed;
using test::kWhite;
using test::Px;
using test::worldPixel;

class SpriteDraw : public test::EngineFixture {};

// The quadrant picture (red top-left, green top-right, blue bottom-left, white bottom-right)
// as a sprite, drawn under various transforms: each corner of the drawn box must show the
// right colour and the pixels just outside must stay empty.
TEST_F(SpriteDraw, CornersFollowAnchorRotationAndScale) {
    std::string pic = picture("q.png", test::quadrantImage(4, 4));
    // The box follows from the anchor: a 4 x 4 picture at (10, 10) with a centre anchor starts at
    // 10 - 2 = 8 and ends at 12. Scaled twice it is 8 wide and starts at 10 - 4 = 6; with anchor
    // (1, 1) it ends at 10 and starts at 6.
    struct Case {
        const char* what;
        Vec2 anchor;
        float rotation, scale;
        // world box [x0, x1) x [y0, y1) and the colours at its top-left, top-right,
        // bottom-left, bottom-right corner pixels
        int x0, y0, x1, y1;
        Px tl, tr, bl, br;
    } cases[] = {
        {"centre anchor", {0.5f, 0.5f}, 0, 1, 8, 8, 12, 12, kRed, kGreen, kBlue, kWhite},
        {"corner anchor", {0, 0}, 0, 1, 10, 10, 14, 14, kRed, kGreen, kBlue, kWhite},
        {"top-right anchor", {1, 1}, 0, 1, 6, 6, 10, 10, kRed, kGreen, kBlue, kWhite},
        {"scaled twice", {0.5f, 0.5f}, 0, 2, 6, 6, 14, 14, kRed, kGreen, kBlue, kWhite},
        // A quarter turn clockwise: what was on the left is now on top.
        {"quarter turn", {0.5f, 0.5f}, 90, 1, 8, 8, 12, 12, kBlue, kRed, kWhite, kGreen},
        {"half turn", {0.5f, 0.5f}, 180, 1, 8, 8, 12, 12, kWhite, kBlue, kGreen, kRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sprite* s = Sprite::create(pic);
        ASSERT_NE(s, nullptr);
        s->setAnchorPoint(c.anchor);
        s->setPosition(10, 10);
        s->setRotation(c.rotation);
        s->setScale(c.scale);
        Framebuffer fb = draw(s, 20, 20);
        // x1 and y1 are exclusive, so the last pixels inside are at x1 - 1 and y1 - 1.
        EXPECT_EQ(worldPixel(fb, c.x0, c.y1 - 1), c.tl);
        EXPECT_EQ(worldPixel(fb, c.x1 - 1, c.y1 - 1), c.tr);
        EXPECT_EQ(worldPixel(fb, c.x0, c.y0), c.bl);
        EXPECT_EQ(worldPixel(fb, c.x1 - 1, c.y0), c.br);
        // One pixel past each side: left, right, below and above. A box that is too large or
        // shifted by one lights one of them.
        EXPECT_EQ(worldPixel(fb, c.x0 - 1, c.y0), kNone);
        EXPECT_EQ(worldPixel(fb, c.x1, c.y1 - 1), kNone);
        EXPECT_EQ(worldPixel(fb, c.x0, c.y0 - 1), kNone);
        EXPECT_EQ(worldPixel(fb, c.x1 - 1, c.y1), kNone);
    }
}

TEST_F(SpriteDraw, DefaultsAndSizes) {
    // Width and height differ, so swapping them would be noticed.
    Sprite* s = Sprite::create(picture("q.png", test::quadrantImage(6, 4)));
    EXPECT_EQ(s->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(s->getContentSize(), Size(6, 4));
    // Missing pictures and frames give an empty sprite, not null.
    Sprite* missing = Sprite::create("nope.png");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->getContentSize(), Size(0, 0));
    Sprite* noFrame = Sprite::createWithSpriteFrameName("nope");
    ASSERT_NE(noFrame, nullptr);
    EXPECT_EQ(noFrame->getTexture(), nullptr);
    // An empty sprite must also survive drawing and leave the target as it was.
    Framebuffer fb = draw(missing, 4, 4);
    EXPECT_EQ(worldPixel(fb, 0, 0), kNone);
}

TEST_F(SpriteDraw, OpacityFadesTheSpriteButNotItsChildren) {
    Sprite* parent = Sprite::create(picture("w.png", test::solidImage(4, 4, 255, 255, 255)));
    parent->setAnchorPoint(Vec2(0, 0));
    // Fully transparent, yet the child must still be drawn: opacity isn't inherited.
    parent->setOpacity(0);
    Sprite* child = Sprite::create(picture("r.png", test::solidImage(2, 2, 255, 0, 0)));
    child->setAnchorPoint(Vec2(0, 0));
    child->setPosition(1, 1);
    parent->addChild(child);
    Framebuffer fb = draw(parent, 4, 4);
    // The child covers 1 to 3 on both axes, so (0, 0) shows the parent alone and (1, 1) shows the
    // child.
    EXPECT_EQ(worldPixel(fb, 0, 0), kNone);
    EXPECT_EQ(worldPixel(fb, 1, 1), kRed);
    // Half opacity and a tint.
    parent->setOpacity(128);
    // The tint multiplies the white picture, which leaves red 255 and green 0. Half opacity then
    // gives alpha 128, and red is also about 128 because the framebuffer holds premultiplied
    // colour.
    parent->setColor(Color3B(255, 0, 0));
    fb = draw(parent, 4, 4);
    Px p = worldPixel(fb, 0, 0);
    EXPECT_NEAR(p.r, 128, 1);
    EXPECT_EQ(p.g, 0);
    EXPECT_NEAR(p.a, 128, 1);
}

TEST_F(SpriteDraw, FramesFromASheetAndTextureSwapsKeepTheRectangle) {
    // Sheet picture 8x4: left half red, right half green.
    Image sheetImg = test::solidImage(8, 4, 255, 0, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x) test::setPixel(sheetImg, x, y, 0, 255, 0);
    picture("sheets/ui.png", sheetImg);
    // Frame lines give x, y, width, height and a name that may contain a space. "a/outside.png"
    // ends at 6 + 4 = 10, past the sheet's width of 8. For "a/far.png", 2147483000 + 2000 exceeds
    // the largest 32-bit int, so a bounds check that adds in int would overflow.
    text("sheets/ui.sheet",
         "lwsheet 1\ntexture sheets/ui.png\nframe 0 0 4 4 a/red.png\nframe 4 0 4 4 a/green "
         "one.png\nframe 6 0 4 4 a/outside.png\nframe 2147483000 0 2000 4 a/far.png\n");
    // Frames outside the picture are skipped one by one; the sheet as a whole still loads.
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("sheets/ui.sheet"));
    EXPECT_FALSE(SpriteFrameCache::getInstance()->hasSpriteFrame("a/outside.png"));
    EXPECT_FALSE(SpriteFrameCache::getInstance()->hasSpriteFrame("a/far.png"));

    Sprite* s = Sprite::createWithSpriteFrameName("a/green one.png");
    s->setAnchorPoint(Vec2(0, 0));
    EXPECT_EQ(s->getContentSize(), Size(4, 4));
    EXPECT_EQ(worldPixel(draw(s, 4, 4), 0, 0), kGreen);

    // A box takes another sprite's frame.
    Sprite* box = Sprite::create(picture("w.png", test::solidImage(2, 2, 255, 255, 255)));
    box->setAnchorPoint(Vec2(0, 0));
    // The box takes the frame's size along with its picture, growing from 2 x 2 to 4 x 4.
    box->setSpriteFrame(Sprite::createWithSpriteFrameName("a/red.png")->getSpriteFrame());
    EXPECT_EQ(box->getContentSize(), Size(4, 4));
    // (3, 3) lies outside the old 2 x 2 box, so it is lit only if the size followed the frame.
    EXPECT_EQ(worldPixel(draw(box, 4, 4), 3, 3), kRed);

    // A new texture keeps the rectangle (the right half of the new one shows).
    Image other = test::solidImage(8, 4, 0, 0, 255);
    for (int y = 0; y < 4; ++y)
        for (int x = 4; x < 8; ++x) test::setPixel(other, x, y, 255, 255, 255);
    // Had the rectangle been reset to the whole new picture, the left edge would show blue instead
    // of white.
    s->setTexture(TextureCache::getInstance()->addImage(picture("other.png", other)));
    EXPECT_EQ(s->getTextureRect(), Rect(4, 0, 4, 4));
    EXPECT_EQ(worldPixel(draw(s, 4, 4), 0, 0), kWhite);
}

TEST_F(SpriteDraw, SheetProblemsAddNothing) {
    picture("p.png", test::solidImage(4, 4, 1, 2, 3));
    // The width in the second frame line isn't a number. The valid line before it must not be
    // added either.
    text("bad.sheet", "lwsheet 1\nframe 0 0 2 2 ok\nframe 0 0 x 2 bad\n");
    text("notex.sheet", "lwsheet 1\nframe 0 0 2 2 ok\n");
    SpriteFrameCache* c = SpriteFrameCache::getInstance();
    EXPECT_FALSE(c->addSpriteFramesWithFile("bad.sheet"));
    EXPECT_FALSE(c->addSpriteFramesWithFile("missing.sheet"));
    EXPECT_FALSE(c->addSpriteFramesWithFile("notex.sheet"));
    // Passing a texture rules out the missing texture line as the reason for failure, leaving the
    // malformed frame line.
    EXPECT_FALSE(
        c->addSpriteFramesWithFile("bad.sheet", TextureCache::getInstance()->addImage("p.png")));
    // Checked after all four failures, so a frame kept from any of them would be counted.
    EXPECT_EQ(c->size(), 0u);
    // The same sheet that failed on its own loads once the caller supplies the texture.
    EXPECT_TRUE(
        c->addSpriteFramesWithFile("notex.sheet", TextureCache::getInstance()->addImage("p.png")));
    EXPECT_TRUE(c->hasSpriteFrame("ok"));
}

// A 9x9 picture: 3x3 red corners, green edges, blue centre.
Image nineSlicePicture() {
    Image img = test::solidImage(9, 9, 0, 0, 255);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // True in the outer three columns or rows. Both make a corner, one an edge: (7, 4) has
            // ex but not ey and turns green, while (4, 4) has neither and stays blue.
            bool ex = x < 3 || x >= 6, ey = y < 3 || y >= 6;
            if (ex && ey)
                test::setPixel(img, x, y, 255, 0, 0);
            else if (ex || ey)
                test::setPixel(img, x, y, 0, 255, 0);
        }
    return img;
}

TEST_F(SpriteDraw, NineSliceKeepsCornersAndStretchesTheMiddle) {
    Texture* tex = TextureCache::getInstance()->addImage(picture("n.png", nineSlicePicture()));
    // Without a rectangle the frame covers the whole texture, hence the 9 x 9 size below.
    SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::create(tex), "n");
    Scale9Sprite* s = Scale9Sprite::createWithSpriteFrameName("n");
    EXPECT_EQ(s->getContentSize(), Size(9, 9));
    s->setAnchorPoint(Vec2(0, 0));
    // No insets are set, so the borders are a third of the picture, 3 pixels. The centre then
    // stretches to 24 x 6, covering columns 3 to 26 and rows 3 to 8.
    s->setContentSize(Size(30, 12));
    Framebuffer fb = draw(s, 30, 12);
    // Each corner is exactly 3 x 3 red.
    for (auto [x, y] : {std::pair{0, 0}, {2, 2}, {27, 0}, {29, 2}, {0, 9}, {2, 11}, {29, 11}})
        EXPECT_EQ(worldPixel(fb, x, y), kRed) << x << "," << y;
    EXPECT_EQ(worldPixel(fb, 3, 0), kGreen);    // bottom edge starts right after the corner
    EXPECT_EQ(worldPixel(fb, 26, 11), kGreen);  // top edge
    EXPECT_EQ(worldPixel(fb, 0, 3), kGreen);    // left edge
    EXPECT_EQ(worldPixel(fb, 29, 8), kGreen);
    // The three blue checks take two opposite corners of the stretched centre and a point inside
    // it.
    EXPECT_EQ(worldPixel(fb, 3, 3), kBlue);  // centre stretched both ways
    EXPECT_EQ(worldPixel(fb, 26, 8), kBlue);
    EXPECT_EQ(worldPixel(fb, 15, 6), kBlue);
    // Zero width draws nothing.
    s->setContentSize(Size(0, 12));
    Framebuffer empty = draw(s, 30, 12);
    EXPECT_EQ(worldPixel(empty, 0, 0), kNone);
}

TEST_F(SpriteDraw, ProgressBarFillsFromTheLeft) {
    Sprite* bar = Sprite::create(picture("bar.png", test::solidImage(10, 2, 255, 255, 255)));
    ProgressTimer* p = ProgressTimer::create(bar);
    ASSERT_NE(p, nullptr);
    p->setType(ProgressTimer::Type::BAR);
    p->setMidpoint(Vec2(0, 0));
    // Only the width follows the percentage; the height stays full. With the midpoint at x = 0 the
    // bar grows from its left edge.
    p->setBarChangeRate(Vec2(1, 0));
    p->setAnchorPoint(Vec2(0, 0));
    EXPECT_EQ(p->getContentSize(), Size(10, 2));
    // 50 percent of 10 pixels lights 5. Values below 0 or above 100 act as 0 and 100.
    struct Case {
        float percent;
        int lit;
    } cases[] = {{0, 0}, {50, 5}, {100, 10}, {-20, 0}, {250, 10}};
    for (const auto& c : cases) {
        p->setPercentage(c.percent);
        // Two columns wider than the bar, so drawing past its right end at 250 percent would be
        // seen.
        Framebuffer fb = draw(p, 12, 2);
        for (int x = 0; x < 12; ++x)
            for (int y = 0; y < 2; ++y)
                EXPECT_EQ(worldPixel(fb, x, y), x < c.lit ? kWhite : kNone)
                    << c.percent << "% at " << x << "," << y;
    }
    // Without a sprite there is nothing to fill, and create gives null rather than an empty timer.
    EXPECT_EQ(ProgressTimer::create(nullptr), nullptr);
}

}  // namespace
}  // namespace lw
