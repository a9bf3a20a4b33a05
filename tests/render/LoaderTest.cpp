/*
 * Drives the texture cache and the node reader through real files that the fixture writes, then
 * checks what the engine made of them. The texture tests start loads and run frames until the
 * callbacks have arrived. The node tests share one small scene file: createNode turns it into a
 * tree, createTimeline reads the clips from the same file, and running the timeline on the root
 * moves the children. Timeline tests advance time by hand through frame(), at 0.1 seconds per
 * timeline frame, so their results don't depend on the clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/render/NodeReader.h"
#include "engine/render/Sprite.h"
#include "tests/render/EngineFixture.h"

namespace lw {
namespace {

class TextureLoads : public test::EngineFixture {
protected:
    // Runs frames until `done` holds; the workers need real time to decode.
    template <typename F>
    void runUntil(F done) {
        // Gives up after 20000 rounds, at least four seconds of sleep, so a lost callback can't
        // hang the run. The loop may therefore end with `done` still false, and callers must check
        // the result themselves.
        for (int i = 0; i < 20000 && !done(); ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
};

TEST_F(TextureLoads, AsyncCompletionsComeInStartOrderOnTheEngineThread) {
    // A large picture first, so that later small ones finish decoding before it.
    picture("big.png", test::quadrantImage(1500, 1500));
    picture("small.png", test::solidImage(2, 2, 1, 2, 3));
    picture("cached.png", test::solidImage(3, 3, 1, 2, 3));
    // Begins with a valid PNG signature but has no picture data after it, so the file is found and
    // the failure comes from decoding, unlike "missing.png".
    text("broken.png", "\x89PNG\r\n\x1a\nnot really");
    TextureCache* cache = TextureCache::getInstance();
    // Loaded before the asynchronous requests, so that the last of them asks for a name the cache
    // already holds.
    Texture* cached = cache->addImage("cached.png");
    ASSERT_NE(cached, nullptr);

    const std::thread::id engine = std::this_thread::get_id();
    std::vector<std::pair<std::string, Texture*>> done;
    auto record = [&](const std::string& name) {
        // `name` is captured by value because the parameter of `record` is gone by the time the
        // callback runs; `done` and `engine` outlive the callbacks and are taken by reference.
        return [&, name](Texture* t) {
            EXPECT_EQ(std::this_thread::get_id(), engine);
            done.emplace_back(name, t);
        };
    };
    cache->addImageAsync("big.png", record("big"));
    cache->addImageAsync("missing.png", record("missing"));
    cache->addImageAsync("small.png", record("small"));
    cache->addImageAsync("broken.png", record("broken"));
    cache->addImageAsync("cached.png", record("cached"));
    EXPECT_TRUE(done.empty());  // never inside the call
    // Failed loads count too: each request must report once, with null when there is no texture.
    runUntil([&] { return done.size() == 5; });
    // Must stop the test here if callbacks are short, since the checks below index `done`.
    ASSERT_EQ(done.size(), 5u);
    EXPECT_EQ(done[0].first, "big");
    EXPECT_EQ(done[1].first, "missing");
    EXPECT_EQ(done[2].first, "small");
    EXPECT_EQ(done[3].first, "broken");
    EXPECT_EQ(done[4].first, "cached");
    ASSERT_NE(done[0].second, nullptr);
    EXPECT_EQ(done[0].second->getPixelsWide(), 1500);
    EXPECT_EQ(done[1].second, nullptr);
    ASSERT_NE(done[2].second, nullptr);
    EXPECT_EQ(done[3].second, nullptr);
    // The cached request still waits its turn behind the others, yet delivers the very texture
    // loaded at the start.
    EXPECT_EQ(done[4].second, cached);
    // Loaded textures are cached under their names.
    EXPECT_EQ(cache->getTextureForKey("small.png"), done[2].second);
    EXPECT_EQ(cache->addImage("big.png"), done[0].second);
    EXPECT_EQ(cache->pendingAsyncCount(), 0u);
}

TEST_F(TextureLoads, SynchronousLoadsShareOneTexture) {
    picture("a.png", test::solidImage(2, 3, 1, 2, 3));
    TextureCache* cache = TextureCache::getInstance();
    Texture* a = cache->addImage("a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getPixelsHigh(), 3);
    // The path inside the test directory and the short name must lead to one texture, not two
    // copies.
    EXPECT_EQ(cache->addImage(dir.file("a.png")), a);
    EXPECT_EQ(cache->getTextureForKey("a.png"), a);
    // A failed load returns null and leaves no entry behind under its name.
    EXPECT_EQ(cache->addImage("none.png"), nullptr);
    EXPECT_EQ(cache->getTextureForKey("none.png"), nullptr);
    cache->removeTextureForKey("a.png");
    EXPECT_EQ(cache->getTextureForKey("a.png"), nullptr);
}

class NodeFiles : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        picture("title.png", test::solidImage(10, 4, 255, 0, 0));
        Texture* t = TextureCache::getInstance()->addImage(
            picture("sheet.png", test::solidImage(6, 6, 0, 255, 0)));
        // The frame is 5 high while its picture is 6, so a sprite's size tells whether it took the
        // frame or the whole picture.
        SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::create(t, Rect(0, 0, 6, 5)),
                                                        "Home/star.png");
        // Node lines give id, parent id, kind, x, y, local z and picture; node 2 becomes the child
        // "#2" with z 2. Keys give node, frame, property and values. "Home/star.png" exists as a
        // frame and not as a file.
        text("Node.csb",
             "lwnode 1\n"
             "size 870 400\n"
             "node 0 -1 group 0 0 0\n"
             "node 1 0 sprite 100 200 1 title.png\n"
             "node 2 0 sprite 50 60 2 Home/star.png\n"
             "prop 2 opacity 100\n"
             "timeline 20 10\n"
             "clip animation 0 4\n"
             "clip animation1 10 12\n"
             "key 1 0 position 100 200\n"
             "key 1 4 position 140 100\n"
             "key 2 10 rotation 0\n"
             "key 2 12 rotation 90\n");
    }
};

TEST_F(NodeFiles, TreeIsBuiltWithFramesFirstThenFiles) {
    Node* root = NodeReader::createNode("Node.csb");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getContentSize(), Size(870, 400));
    ASSERT_EQ(root->getChildrenCount(), 2u);
    auto* title = dynamic_cast<Sprite*>(root->getChildByName("#1"));
    auto* star = dynamic_cast<Sprite*>(root->getChildByName("#2"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(title->getContentSize(), Size(10, 4));
    EXPECT_EQ(star->getContentSize(), Size(6, 5));  // the frame, not a file
    EXPECT_EQ(star->getOpacity(), 100);
    EXPECT_EQ(star->getLocalZOrder(), 2);
    EXPECT_EQ(title->getPosition(), Vec2(100, 200));
    EXPECT_EQ(NodeReader::createNode("Missing.csb"), nullptr);
    // Node 1 names parent 5, which the file doesn't define, so no partial tree may come back.
    text("Bad.csb", "lwnode 1\nnode 0 -1 group 0 0 0\nnode 1 5 group 0 0 0\n");
    EXPECT_EQ(NodeReader::createNode("Bad.csb"), nullptr);
    EXPECT_EQ(NodeReader::createTimeline("Bad.csb"), nullptr);
}

TEST_F(NodeFiles, TimelinePlaysClipsAndChainsFromTheLastFrameCallback) {
    Node* root = NodeReader::createNode("Node.csb");
    scene->addChild(root);
    ActionTimeline* tl = NodeReader::createTimeline("Node.csb");
    ASSERT_NE(tl, nullptr);
    ASSERT_TRUE(tl->play("animation", true));
    // An unknown clip is refused without disturbing the one already playing, as the end at frame 4
    // below shows.
    EXPECT_FALSE(tl->play("nope", true));
    std::vector<int> endFrames;
    // Calls play() from inside the timeline's own callback. The test for frame 4 limits the switch
    // to the end of the first clip; at frame 12 "animation1" is left to loop by itself.
    tl->setLastFrameCallFunc([&] {
        endFrames.push_back(tl->getCurrentFrame());
        if (tl->getCurrentFrame() == 4) tl->play("animation1", true);
    });
    root->runAction(tl);
    Node* title = root->getChildByName("#1");
    Node* star = root->getChildByName("#2");
    frame(0.1f);  // the action starts: frame 0
    EXPECT_EQ(tl->getCurrentFrame(), 0);
    EXPECT_EQ(title->getPosition(), Vec2(100, 200));
    frame(0.1f);
    frame(0.1f);  // frame 2: half way
    EXPECT_EQ(tl->getCurrentFrame(), 2);
    // Half way between the keys (100, 200) and (140, 100) is (120, 150).
    EXPECT_TRUE(title->getPosition().fuzzyEquals(Vec2(120, 150), 1e-3f));
    frame(0.2f);  // frame 4, the end of "animation": the callback switches clips
    EXPECT_EQ(endFrames, std::vector<int>{4});
    EXPECT_EQ(tl->getCurrentFrame(), 10);
    // The end key of the first clip was applied before the switch, and "animation1" has no keys
    // for this node, so it stays there.
    EXPECT_TRUE(title->getPosition().fuzzyEquals(Vec2(140, 100), 1e-3f));
    frame(0.1f);
    // Frame 11 lies midway between the keys at 10 and 12, so the rotation is half of 90.
    EXPECT_FLOAT_EQ(star->getRotation(), 45);
    frame(0.1f);  // 12: end of the looping "animation1"
    EXPECT_EQ(endFrames, (std::vector<int>{4, 12}));
    // Going from the end frame back to the start takes a step of its own: 12, then 10, then 12
    // again after 0.2 seconds.
    frame(0.1f);  // starts over
    EXPECT_EQ(tl->getCurrentFrame(), 10);
    frame(0.2f);
    EXPECT_EQ(endFrames, (std::vector<int>{4, 12, 12}));
    EXPECT_TRUE(tl->isPlaying());
    EXPECT_FALSE(tl->isDone());
}

TEST_F(NodeFiles, WithoutLoopItStopsOnTheEndFrame) {
    Node* root = NodeReader::createNode("Node.csb");
    scene->addChild(root);
    ActionTimeline* tl = NodeReader::createTimeline("Node.csb");
    int calls = 0;
    tl->setLastFrameCallFunc([&] { ++calls; });
    tl->play("animation", false);
    root->runAction(tl);
    // Two seconds is far longer than the 0.4 second clip, so a repeated callback or a move past
    // frame 4 would show.
    for (int i = 0; i < 20; ++i) frame(0.1f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(tl->getCurrentFrame(), 4);
    EXPECT_FALSE(tl->isPlaying());
}

}  // namespace
}  // namespace lw
