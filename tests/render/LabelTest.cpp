/*
 * Draws labels, character maps and render textures into a small framebuffer and inspects the
 * pixels, then follows a render texture through a delayed save. saveToFile() only queues the work;
 * the next frame() writes the file and runs the callback. Until then the queue holds a reference
 * to the texture, so several tests depend on the order in which the pool, the scene and the
 * director let go of it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/render/Label.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "tests/render/EngineFixture.h"

namespace lw {
namespace {

using test::kBlue;
using test::kGreen;
using test::kNone;
using test::kRed;
using test::Px;
using test::worldPixel;

class LabelDraw : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The tests name the font by a relative path, so it's copied into the temporary folder
        // that the base SetUp() made the search path.
        std::filesystem::create_directories(dir.file("fonts"));
        std::filesystem::copy_file(LW_TEST_FONT, dir.file("fonts/test.ttf"));
    }
};

TEST_F(LabelDraw, InkStaysInsideTheMeasuredBox) {
    Label* l = Label::createWithTTF("Hgj Wq", "fonts/test.ttf", 30);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(l->getTextColor(), Color4B::WHITE);
    // The middle of the 100x60 frame. With the centred anchor checked above, the box lies around
    // this point.
    l->setPosition(50, 30);
    Size cs = l->getContentSize();
    ASSERT_GT(cs.width, 40);
    ASSERT_GT(cs.height, 20);
    Rect box = l->getBoundingBox();
    Framebuffer fb = draw(l, 100, 60);
    int inside = 0, outside = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
            if (worldPixel(fb, x, y).a == 0) continue;
            // Pixel x covers the span from x to x + 1, so both of its edges are compared. Half a
            // pixel of slack allows for a box that falls between whole pixels.
            bool in = x >= box.getMinX() - 0.5f && x + 1 <= box.getMaxX() + 0.5f &&
                      y >= box.getMinY() - 0.5f && y + 1 <= box.getMaxY() + 0.5f;
            (in ? inside : outside)++;
        }
    // Guards against a label that draws nothing, which would also leave no ink outside.
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
}

TEST_F(LabelDraw, TextColourLinesAndSettersKeepTheSizeCurrent) {
    Label* l = Label::createWithTTF("A", "fonts/test.ttf", 20);
    float one = l->getContentSize().width;
    float lineHeight = l->getContentSize().height;
    l->setString("AAAA");
    EXPECT_EQ(l->getString(), "AAAA");
    EXPECT_NEAR(l->getContentSize().width, 4 * one, 2);
    // Room for two letters and a little more, so the four set above wrap into two lines. The size
    // must follow without another setString().
    l->setMaxLineWidth(one * 2 + 1);
    EXPECT_EQ(l->getStringNumLines(), 2);
    EXPECT_NEAR(l->getContentSize().height, 2 * lineHeight, 0.01);
    l->setString("  A\nA");
    EXPECT_EQ(l->getStringNumLines(), 2);
    // 0 removes the limit again.
    l->setMaxLineWidth(0);
    l->setString("A");
    l->setTextColor(Color4B(255, 168, 0, 255));
    // Puts the lower left corner of the box at the origin; with a centred anchor most of the text
    // would lie outside the frame.
    l->setAnchorPoint(Vec2(0, 0));
    Framebuffer fb = draw(l, 30, 30);
    bool sawOrange = false;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            Px p = worldPixel(fb, x, y);
            // Partly covered edge pixels are skipped, and sawOrange makes sure that at least one
            // full pixel was compared.
            if (p.a == 255) {
                EXPECT_EQ(p, (Px{255, 168, 0, 255}));
                sawOrange = true;
            }
        }
    EXPECT_TRUE(sawOrange);
    // The outline widens the box by 2 on each side even though its alpha is 0.
    l->enableOutline(Color4B(69, 139, 0, 0), 2);
    EXPECT_NEAR(l->getContentSize().width, one + 4, 0.01);
}

TEST_F(LabelDraw, MissingFontGivesAnEmptyLabel) {
    Label* l = Label::createWithTTF("abc", "fonts/none.ttf", 20);
    // A missing font doesn't give null: the label exists and keeps its string, but has no size.
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getString(), "abc");
    EXPECT_EQ(l->getContentSize(), Size(0, 0));
}

// A character map of three 2x2 cells from '0': red, green, blue.
Image charMap() {
    Image img = test::solidImage(6, 2, 255, 0, 0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 2; x < 4; ++x) test::setPixel(img, x, y, 0, 255, 0);
        for (int x = 4; x < 6; ++x) test::setPixel(img, x, y, 0, 0, 255);
    }
    return img;
}

TEST_F(LabelDraw, CharacterMapPicksCellsAndSkipsUnknownCharacters) {
    LabelAtlas* l = LabelAtlas::create("21x0", picture("digits.png", charMap()), 2, 2, '0');
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getString(), "21x0");
    // Every character takes up a cell of 2, known or not, so four of them are 8 wide.
    EXPECT_EQ(l->getContentSize(), Size(8, 2));
    l->setAnchorPoint(Vec2(0, 0));
    Framebuffer fb = draw(l, 8, 2);
    // Cells are chosen by distance from '0': '2' is the third, blue, and '1' the second, green.
    // 'x' lies past the three cells and leaves a gap at columns 4 and 5, and '0' is red at 6 and
    // 7.
    EXPECT_EQ(worldPixel(fb, 0, 0), kBlue);
    EXPECT_EQ(worldPixel(fb, 3, 1), kGreen);
    EXPECT_EQ(worldPixel(fb, 4, 0), kNone);
    EXPECT_EQ(worldPixel(fb, 7, 1), kRed);
    l->setString("0");
    EXPECT_EQ(l->getContentSize(), Size(2, 2));
    l->setPosition(10, 10);
    EXPECT_EQ(l->getBoundingBox(), Rect(10, 10, 2, 2));
}

class RenderTarget : public test::EngineFixture {};

TEST_F(RenderTarget, CreationRefusesBadSizes) {
    EXPECT_EQ(RenderTexture::create(0, 10), nullptr);
    EXPECT_EQ(RenderTexture::create(10, -1), nullptr);
    // There is an upper bound on the size too, not only the check for zero and negative values.
    EXPECT_EQ(RenderTexture::create(100000, 10), nullptr);
    RenderTexture* rt = RenderTexture::create(20, 10);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(rt->getContentSize(), Size(20, 10));
    ASSERT_NE(rt->getSprite(), nullptr);
}

TEST_F(RenderTarget, CaptureIsTheSceneAtTheCallAndTheJpegIsWrittenNextFrame) {
    Sprite* bg = Sprite::create(picture("bg.png", test::solidImage(20, 10, 200, 30, 30)));
    bg->setAnchorPoint(Vec2(0, 0));
    scene->addChild(bg);
    RenderTexture* rt = RenderTexture::create(20, 10);
    ASSERT_NE(rt, nullptr);
    // Between begin() and end() the returned renderer draws into the texture, so the scene is
    // captured as it stands at this moment.
    Renderer& r = rt->begin();
    Director::getInstance()->getRunningScene()->visit(r, AffineTransform::IDENTITY, 255);
    rt->end();
    // Added after the capture: must not show in the file.
    Sprite* later = Sprite::create(picture("g.png", test::solidImage(20, 10, 0, 255, 0)));
    later->setAnchorPoint(Vec2(0, 0));
    // The texture isn't drawn again when it's saved. If it were, this green sprite would cover the
    // picture.
    scene->addChild(later);

    int calls = 0;
    std::string savedPath;
    ASSERT_TRUE(rt->saveToFile("shot.jpg", ImageFormat::JPEG, true,
                               [&](RenderTexture* who, const std::string& path) {
                                   EXPECT_EQ(who, rt);
                                   ++calls;
                                   savedPath = path;
                               }));
    std::string expected = FileUtils::getInstance()->getWritablePath() + "shot.jpg";
    // Neither the file nor the callback may appear before the next frame.
    EXPECT_FALSE(std::filesystem::exists(expected));
    EXPECT_EQ(calls, 0);
    frame();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(savedPath, expected);
    Image back;
    ASSERT_TRUE(loadImageFile(expected, back));
    ASSERT_EQ(back.width, 20);
    ASSERT_EQ(back.height, 10);
    const uint8_t* p = back.pixel(10, 5);
    // The tolerance is for JPEG loss; the green sprite would be far outside it.
    EXPECT_NEAR(p[0], 200, 8);
    EXPECT_NEAR(p[1], 30, 8);
    EXPECT_NEAR(p[2], 30, 8);
    // A second frame shows that the request was taken off the queue and isn't repeated.
    frame();
    EXPECT_EQ(calls, 1);
}

TEST_F(RenderTarget, TheCallbackRunsEvenWhenTheWriteFails) {
    RenderTexture* rt = RenderTexture::create(4, 4);
    int calls = 0;
    // A value the callback never passes, so that an empty path can be told from a callback that
    // didn't run.
    std::string savedPath = "unset";
    // True means only that the save was queued. The failed write shows up later, as an empty path
    // in the callback.
    ASSERT_TRUE(rt->saveToFile("no/such/folder/x.jpg", ImageFormat::JPEG, true,
                               [&](RenderTexture*, const std::string& path) {
                                   ++calls;
                                   savedPath = path;
                               }));
    // An empty name is refused at once and queues nothing, so the count below stays at 1.
    EXPECT_FALSE(rt->saveToFile("", ImageFormat::JPEG, true, nullptr));
    frame();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(savedPath, "");
}

TEST_F(RenderTarget, TheTargetOutlivesItsOwnerUntilTheSave) {
    int calls = 0;
    {
        RenderTexture* rt = RenderTexture::create(4, 4);
        scene->addChild(rt);
        // Ends the pool's hold on the texture, leaving the scene as its owner.
        frame();  // only the scene holds it now
        rt->saveToFile("a.png", ImageFormat::PNG, true,
                       [&](RenderTexture* who, const std::string&) {
                           EXPECT_EQ(who->getContentSize(), Size(4, 4));
                           ++calls;
                       });
        // Drops the scene's reference while the save is still queued. The callback reads the size
        // through its pointer, so the queue must have kept the texture alive.
        rt->removeFromParent();
    }
    frame();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(std::filesystem::exists(FileUtils::getInstance()->getWritablePath() + "a.png"));
}

// Flags its own destruction.
class Sentinel : public Node {
public:
    // The caller's flag is written from the destructor, so it must outlive the node. The node is
    // handed to the autorelease pool, and a parent that adds it keeps it alive afterwards.
    static Sentinel* make(bool* gone) {
        auto* s = new Sentinel();
        s->gone_ = gone;
        s->autorelease();
        return s;
    }
    ~Sentinel() override { *gone_ = true; }

private:
    bool* gone_ = nullptr;
};

TEST_F(RenderTarget, ASaveThatNeverRunsStillLetsTheTargetGo) {
    bool gone = false;
    bool called = false;
    RenderTexture* rt = RenderTexture::create(4, 4);
    // As a child of the texture it's destroyed along with it, which makes the end of the texture
    // visible to the test.
    rt->addChild(Sentinel::make(&gone));
    rt->saveToFile("never.png", ImageFormat::PNG, true,
                   [&](RenderTexture*, const std::string&) { called = true; });
    AutoreleasePool::getInstance().clear();  // only the queued save holds the target now
    EXPECT_FALSE(gone);
    // Destroying the director drops the queued save without running it. The reference has to go
    // with it, or the texture would leak.
    Director::destroyInstance();  // quits before the next frame
    EXPECT_TRUE(gone);
    EXPECT_FALSE(called);
}

TEST_F(RenderTarget, ShowsWhatWasDrawnAsANode) {
    Sprite* red = Sprite::create(picture("r.png", test::solidImage(4, 4, 255, 0, 0)));
    red->setAnchorPoint(Vec2(0, 0));
    RenderTexture* rt = RenderTexture::create(4, 4);
    // Draws the sprite into the texture in one call, without begin() and end() around it here.
    rt->visitNode(red);
    // The texture is 4x4 with a centred anchor, so at (2, 2) it fills the frame from 0 to 4, and
    // both opposite corners must be red.
    rt->setPosition(2, 2);  // centred there
    Framebuffer fb = draw(rt, 4, 4);
    EXPECT_EQ(worldPixel(fb, 0, 0), kRed);
    EXPECT_EQ(worldPixel(fb, 3, 3), kRed);
}

}  // namespace
}  // namespace lw
