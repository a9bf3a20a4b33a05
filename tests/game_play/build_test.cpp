// The nodes the play layer builds once and keeps.
#include <algorithm>

#include "engine/render/Menu.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "tests/game_play/play_env.h"

namespace {

class PlayBuild : public gp::PlayTest {
protected:
    size_t indexOf(lw::Node* n) const {
        const auto& kids = gp::play()->getChildren();
        return static_cast<size_t>(std::find(kids.begin(), kids.end(), n) - kids.begin());
    }
};

TEST_F(PlayBuild, KeptNodesStandWhereTheLayoutPutsThem) {
    GamePlay* p = gp::play();
    // The fixture window is 870 x 1430 with the visible area the whole window.
    struct Case {
        const char* name;
        lw::Node* node;
        lw::Vec2 at;
        int z;
        bool visible;
    } const cases[] = {
        {"background", p->background, {435, 715}, 1, true},
        {"praise picture", p->praisePictures[4], {435, 1001}, 6, true},
        {"event badge", p->eventBadge, {0.11f * 870, 0.89f * 1430}, 3, false},
        {"top bar", p->topBar, {435, 1430 - gp::kTopBarHeight / 2.f}, 2, true},
        {"coin box", p->coinBox, {870 - 0.55f * 150, 1430 - 0.65f * 60}, 2, true},
        {"bubble", p->previewBubbles[PREVIEW_ALREADY], {435, 715}, 3, false},
        {"menu", p->menu, {0, 0}, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.node, nullptr);
        EXPECT_EQ(c.node->getParent(), p);
        EXPECT_NEAR(c.node->getPositionX(), c.at.x, 1e-3);
        EXPECT_NEAR(c.node->getPositionY(), c.at.y, 1e-3);
        EXPECT_EQ(c.node->getLocalZOrder(), c.z);
        EXPECT_EQ(c.node->isVisible(), c.visible);
    }
    EXPECT_EQ(p->topBar->getOpacity(), 0);
    EXPECT_FLOAT_EQ(p->praisePictures[0]->getScale(), 0);
    EXPECT_EQ(indexOf(p->coinBox), indexOf(p->menu) + 1);  // added right after the menu
    const std::vector<lw::Node*> items{p->pauseButton, p->jarButton,       p->shopButton,
                                       p->hintButton,  p->videoHintButton, p->shuffleButton};
    EXPECT_EQ(p->menu->getChildren(), items);
    // Every test has a layer of its own, built for it: no level has started on it, and the
    // jar, which a normal level start may bring into view, is still out of sight.
    ASSERT_EQ(p->CurLevel(), 0);
    EXPECT_EQ(p->jarButton->getOpacity(), 0);
    EXPECT_EQ(p->jarLid->getParent(), p->jarButton);
    EXPECT_FALSE(p->jarRay->isVisible());
}

TEST_F(PlayBuild, EachJudgementHasItsBubblePicture) {
    GamePlay* p = gp::play();
    const struct {
        PreViewState state;
        const char* frame;
    } cases[] = {
        {PREVIEW_NORMAL, "GamePlay/ti_shi_kuang_1.png"},
        {PREVIEW_WRONG, "GamePlay/ti_shi_kuang_2.png"},
        {PREVIEW_RIGHT, "GamePlay/ti_shi_kuang_3.png"},
        {PREVIEW_ALREADY, "GamePlay/ti_shi_kuang_5.png"},
        {PREVIEW_HIDDEN, "GamePlay/ti_shi_kuang_4.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        lw::Scale9Sprite* bubble = p->previewBubbles[static_cast<size_t>(c.state)];
        EXPECT_EQ(bubble->getTextureRect(), gp::frameRect(c.frame));
        EXPECT_FLOAT_EQ(bubble->getContentSize().height, gp::kBubbleHeight);
    }
    // Until a word is swiped the label waits outside the tree, held by the layer.
    gp::open(gp::kCat);
    EXPECT_EQ(p->previewLabel->getParent(), p->previewBubbles[PREVIEW_NORMAL]);
    p->ChangePreView(static_cast<PreViewState>(9));  // no such state: the bubble stays
    EXPECT_EQ(p->currentBubble, p->previewBubbles[PREVIEW_NORMAL]);
    EXPECT_EQ(p->previewLabel->getParent(), p->previewBubbles[PREVIEW_NORMAL]);
}

TEST_F(PlayBuild, LineDotsArePooledOffTheLayer) {
    GamePlay* p = gp::play();
    ASSERT_GE(p->lineDots.size(), 401u);
    ASSERT_GE(p->arcDots.size(), 101u);
    gp::open(gp::kCat);
    for (auto* dot : p->lineDots) EXPECT_EQ(dot->getParent(), nullptr);
    for (auto* dot : p->arcDots) EXPECT_EQ(dot->getParent(), nullptr);
    EXPECT_EQ(p->lineDots[0]->getTextureRect(), gp::frameRect("GamePlay/dian.png"));
}

}  // namespace
