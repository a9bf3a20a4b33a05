// The play layer: its build, its kept nodes, the level start and the teardown.
#include "GamePlay.h"

#include <algorithm>
#include <cstdlib>

#include "AssetNames.h"
#include "UiManager.h"
#include "csvreader/CsvReader.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/core/Scene.h"
#include "engine/render/Label.h"
#include "engine/render/Menu.h"
#include "engine/render/Scale9Sprite.h"
#include "engine/render/Sprite.h"
#include "engine/render/TextureCache.h"
#include "engine/services/Random.h"
#include "engine/services/UserDefault.h"

namespace {

constexpr const char* kCharMap = "Common/zi_mu.png";
constexpr int kCharWidth = 118;
constexpr int kCharHeight = 116;
constexpr int kWheelLetterZ = 3;
// Degrees of tilt for a wheel letter: upright, or 15 to either side.
constexpr float kTilts[3] = {0.f, 15.f, -15.f};
// Bounds the reshuffling in RefreshWordPosition, which would otherwise never end for a wheel with
// a single letter.
constexpr int kShuffleAttempts = 64;

// Indexed by PreViewState, so the order follows the enum and not the picture numbers: state 3
// takes picture 5 and state 4 takes picture 4.
const char* const kBubbleFrames[5] = {
    "GamePlay/ti_shi_kuang_1.png",  // PREVIEW_NORMAL
    "GamePlay/ti_shi_kuang_2.png",  // PREVIEW_WRONG
    "GamePlay/ti_shi_kuang_3.png",  // PREVIEW_RIGHT
    "GamePlay/ti_shi_kuang_5.png",  // PREVIEW_ALREADY
    "GamePlay/ti_shi_kuang_4.png",  // PREVIEW_HIDDEN
};
// Build order of the bubbles: normal, right, already, hidden, wrong.
constexpr PreViewState kBubbleBuildOrder[5] = {PREVIEW_NORMAL, PREVIEW_RIGHT, PREVIEW_ALREADY,
                                               PREVIEW_HIDDEN, PREVIEW_WRONG};

const char* const kPraisePictures[5] = {"Common/awesome.png", "Common/bingo.png",
                                        "Common/bravo.png", "Common/candelicious.png",
                                        "Common/terrific.png"};

float randomTilt() {
    return kTilts[lw::random(0, 2)];
}

}  // namespace

// ---- factories ----

lw::Scene* GamePlay::createScene(int /*unused*/) {
    lw::Scene* scene = lw::Scene::create();
    if (!scene) return nullptr;
    GamePlay* layer = GamePlay::create();
    if (!layer) return nullptr;
    // playLayer() finds the layer through this tag, so the two must stay in step.
    scene->addChild(layer, 2, TAG_GAMEPLAY_LAYER);
    return scene;
}

// Two-step construction: a layer whose init fails was never autoreleased, so it is deleted
// directly. The destructor then runs on a half-built layer, which works because ReleaseHeldRefs
// checks its pointers for null. On success the caller gets an autoreleased layer and must attach
// or retain it to keep it.
GamePlay* GamePlay::create() {
    GamePlay* layer = new GamePlay();
    if (layer->init()) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

GamePlay::GamePlay() = default;

GamePlay::~GamePlay() {
    ReleaseHeldRefs(true);
}

lw::Sprite* GamePlay::MakeFrameSprite(const std::string& frame) {
    return lw::Sprite::createWithSpriteFrameName(frame);
}

lw::LabelAtlas* GamePlay::MakeCharLabel(const std::string& text) {
    // The labels share the one texture held by the cache; 'a' is the character of the first cell,
    // so 'c' is drawn from the third.
    lw::Texture* texture = lw::TextureCache::getInstance()->addImage(kCharMap);
    return lw::LabelAtlas::create(text, texture, kCharWidth, kCharHeight, 'a');
}

// ---- build ----

bool GamePlay::init() {
    if (!lw::Layer::init()) return false;

    lw::Director* director = lw::Director::getInstance();
    const lw::Size visible = director->getVisibleSize();
    const lw::Vec2 origin = director->getVisibleOrigin();
    const lw::Size window = director->getWinSize();
    const float W = visible.width, H = visible.height, ox = origin.x, oy = origin.y;
    const float WW = window.width, WH = window.height;

    questionLabels.fill(nullptr);
    currentWord.clear();
    hintIndex = hintLetter = 0;
    boxScale = 1.f;
    firstX = firstY = firstColumn = firstRow = -1;

    lineDots.reserve(kLineDotPool);
    arcDots.reserve(kArcDotPool);
    // Fills both pools up front. ReleaseHeldRefs later releases each dot once, so every pool entry
    // has to carry a reference of its own, whether or not the dot is attached.
    for (int i = 0; i < kLineDotPool; ++i) getDot(i);
    for (int i = 0; i < kArcDotPool; ++i) getCircleDot(i);

    background = lw::Sprite::create("Common/bg.png");
    background->setPosition(WW / 2.f, WH / 2.f);
    addChild(background, 1);

    board = lw::Sprite::create("Common/zi_mu_kuang.png");
    addChild(board, 2);

    jarButton = lw::MenuItemImage::create("GamePlay/ping_zi.png", "GamePlay/ping_zi.png",
                                          "GamePlay/ping_zi.png", nullptr);
    const lw::Size jar = jarButton->getContentSize();
    jarButton->setPosition(ox + 0.55f * jar.width, oy + 1.3f * jar.height);
    jarButton->setOpacity(0);
    jarLid = MakeFrameSprite("GamePlay/ping_gai.png");
    // Lid, ray and glow are children of the jar button, so these positions are fractions of the
    // jar's own size and the parts move along with it.
    jarLid->setPosition(0.8f * jar.width, 0.86f * jar.height);
    jarLid->setOpacity(0);
    jarButton->addChild(jarLid, 2);
    jarRay = lw::Sprite::create("loading/ray_01.png");
    jarRay->setPosition(jar.width / 2.f, jar.height / 2.f);
    jarRay->setVisible(false);
    jarButton->addChild(jarRay, 6);
    jarGlow = MakeFrameSprite("GamePlay/pingzi_guang.png");
    jarGlow->setPosition(jar.width / 2.f, jar.height / 2.f);
    jarGlow->setOpacity(0);
    jarButton->addChild(jarGlow, 2);

    introHand = MakeFrameSprite("GamePlay/hand.png");
    addChild(introHand, 2);
    wheelShadow = MakeFrameSprite("GamePlay/pan_zi1.png");
    addChild(wheelShadow, 2);
    wheelPlate = MakeFrameSprite("GamePlay/pan_zi_2.png");
    addChild(wheelPlate, 2);

    for (size_t i = 0; i < praisePictures.size(); ++i) {
        praisePictures[i] = lw::Sprite::create(kPraisePictures[i]);
        praisePictures[i]->setPosition(ox + 0.5f * W, oy + 0.7f * H);
        // Zero scale keeps the praise pictures out of sight although they stay visible nodes.
        praisePictures[i]->setScale(0.f);
        addChild(praisePictures[i], 6);
    }

    eventBadge = MakeFrameSprite("PickScene/independence_day.png");
    eventBadge->setPosition(0.11f * WW, 0.89f * WH);
    eventBadge->setVisible(false);
    addChild(eventBadge, 3);

    topBar = MakeFrameSprite("GamePlay/biao_qian_1.png");
    // Half the bar's height below the top of the visible area puts its upper edge exactly on that
    // top. The level tag below is aligned the same way inside the bar.
    topBar->setPosition(WW / 2.f, oy + H - topBar->getContentSize().height / 2.f);
    topBar->setOpacity(0);
    addChild(topBar, 2);
    levelTag = MakeFrameSprite("GamePlay/biao_qian_2.png");
    levelTag->setPosition(
        WW / 2.f, topBar->getContentSize().height - levelTag->getContentSize().height / 2.f);
    topBar->addChild(levelTag);
    levelLabel = lw::Label::createWithTTF("0", kFont, 40);
    levelLabel->setPosition(levelTag->getContentSize().width / 2.f,
                            levelTag->getContentSize().height / 2.f);
    levelTag->addChild(levelLabel);

    coinBox = MakeFrameSprite("GamePlay/gold_box.png");
    const lw::Size coin = coinBox->getContentSize();
    // A centre 0.55 widths from the right leaves a gap of 0.05 widths; 0.65 heights from the top
    // leaves 0.15 heights.
    coinBox->setPosition(ox + W - 0.55f * coin.width, oy + H - 0.65f * coin.height);
    coinLabel = lw::Label::createWithTTF("0", kFont, 30);
    coinLabel->setPosition(coin.width / 2.f, coin.height / 2.f);
    coinBox->addChild(coinLabel);

    shopButton = lw::MenuItemImage::create("GamePlay/plus_normal.png", "GamePlay/plus_select.png",
                                           "GamePlay/plus_normal.png", nullptr);
    shopButton->setPosition(ox + W - 0.78f * shopButton->getContentSize().width,
                            oy + H - 0.75f * shopButton->getContentSize().height);
    pauseButton =
        lw::MenuItemImage::create("GamePlay/cai_dan_normal.png", "GamePlay/cai_dan_select.png",
                                  "GamePlay/cai_dan_normal.png", nullptr);
    pauseButton->setPosition(ox + 0.6f * pauseButton->getContentSize().width,
                             oy + H - 0.6f * pauseButton->getContentSize().height);
    hintButton =
        lw::MenuItemImage::create("GamePlay/ti_shi_normal.png", "GamePlay/ti_shi_select.png",
                                  "GamePlay/ti_shi_normal.png", nullptr);
    hintButton->setPosition(ox + W - 0.7f * hintButton->getContentSize().width, oy + 0.43f * H);
    videoHintButton = lw::MenuItemImage::create("GamePlay/tv_1.png", "GamePlay/tv_2.png",
                                                "GamePlay/tv_1.png", nullptr);
    videoHintButton->setPosition(ox + W - 0.7f * videoHintButton->getContentSize().width,
                                 oy + 0.34f * H);
    freeHintSign = MakeFrameSprite("GamePlay/freehint.png");
    // Uses the video button's width, not the sign's own, so that both stand on the same vertical
    // line.
    freeHintSign->setPosition(ox + W - 0.7f * videoHintButton->getContentSize().width,
                              oy + 0.29f * H);
    addChild(freeHintSign, 3);
    shuffleButton =
        lw::MenuItemImage::create("GamePlay/shua_xin_normal.png", "GamePlay/shua_xin_select.png",
                                  "GamePlay/shua_xin_normal.png", nullptr);
    shuffleButton->setPosition(ox + 0.7f * shuffleButton->getContentSize().width, oy + 0.43f * H);

    menu = lw::Menu::create();
    for (lw::MenuItemImage* item :
         {pauseButton, jarButton, shopButton, hintButton, videoHintButton, shuffleButton})
        menu->addChild(item);
    // With the menu at the origin, the item positions computed above in layer coordinates hold
    // unchanged.
    menu->setPosition(0.f, 0.f);
    addChild(menu, 3);
    addChild(coinBox, 2);

    // All five bubbles are stacked hidden at the window centre. They are added in build order but
    // stored by state, so previewBubbles can be indexed with a PreViewState.
    for (PreViewState state : kBubbleBuildOrder) {
        lw::Scale9Sprite* bubble =
            lw::Scale9Sprite::createWithSpriteFrameName(kBubbleFrames[state]);
        bubble->setAnchorPoint(lw::Vec2(0.5f, 0.5f));
        bubble->setPosition(WW / 2.f, WH / 2.f);
        bubble->setVisible(false);
        addChild(bubble, 3);
        previewBubbles[static_cast<size_t>(state)] = bubble;
    }
    // Every bubble takes the height of the normal one, so a change of state swaps the picture
    // without a jump in size.
    const float bubbleHeight = previewBubbles[PREVIEW_NORMAL]->getContentSize().height;
    for (lw::Scale9Sprite* bubble : previewBubbles)
        bubble->setContentSize(lw::Size(61.f, bubbleHeight));
    currentBubble = previewBubbles[PREVIEW_NORMAL];

    previewLabel = MakeCharLabel("a");
    // The label has no parent yet, so this reference keeps it alive; ReleaseHeldRefs gives it
    // back.
    previewLabel->retain();
    previewLabel->setAnchorPoint(lw::Vec2(0.5f, 0.5f));
    previewLabel->setScale(0.5f);
    const lw::Size first = previewBubbles[PREVIEW_NORMAL]->getContentSize();
    // Cut to whole units: a bubble 61 wide puts the label at 30, not 30.5.
    previewLabel->setPosition(static_cast<float>(TruncToInt(first.width / 2.f)),
                              static_cast<float>(TruncToInt(first.height / 2.f)));

    // Built once and retained so that it outlives init and can be run again for later judgements.
    // The callback captures this, which is why ReleaseHeldRefs stops the action before dropping
    // it.
    resetAction = lw::Sequence::create(lw::DelayTime::create(0.3f),
                                       lw::CallFunc::create([this] { ChangeNomal(); }));
    resetAction->retain();

    // Both calls come last: the fitting needs the finished board and top bar, and the wiring needs
    // the buttons to exist.
    AdaptWinsize(board, topBar);
    WireControls();
    return true;
}

// ---- scene pieces ----

lw::Sprite* GamePlay::CreateLetterSprite(std::string letter) {
    if (letter.size() == 1 && letter[0] >= 'a' && letter[0] <= 'z')
        return MakeFrameSprite("GamePlay/" + letter + ".png");
    return MakeFrameSprite("GamePlay/z.png");
}

void GamePlay::UpdateMoney(int n) {
    if (!coinLabel) return;
    // Zero means "ask UiManager", so a caller cannot force the label to 0 while the player has
    // coins.
    const int shown = n == 0 ? UiManager::getInstance()->PlayerMoney() : n;
    coinLabel->setString(std::to_string(shown));
}

void GamePlay::ShowFlowers(bool shown) {
    if (eventBadge) eventBadge->setVisible(shown);
}

bool GamePlay::CheckVectIsHaveSame(const std::vector<lw::Vec2>& a, const std::vector<lw::Vec2>& b) {
    // Only indexes present in both lists are compared; an empty list therefore gives false.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) return true;
    }
    return false;
}

// Shuffles the current positions until no letter keeps its place, then hands them out by index.
// The order of wheelLabels and the selected flags stay as they are; only the nodes move.
void GamePlay::RefreshWordPosition() {
    std::vector<lw::Vec2> points;
    points.reserve(wheelLabels.size());
    for (const auto& entry : wheelLabels) points.push_back(entry.first->getPosition());
    // Each attempt is compared with this copy, since points itself is reordered in place.
    const std::vector<lw::Vec2> original = points;
    // With two letters in different slots an attempt succeeds half the time, with three a third of
    // the time, so 64 attempts practically suffice. If all fail, the last shuffle is used, and a
    // single letter stays where it is.
    for (int attempt = 0; attempt < kShuffleAttempts; ++attempt) {
        lw::shuffle(points.begin(), points.end());
        if (!CheckVectIsHaveSame(points, original)) break;
    }
    for (size_t i = 0; i < wheelLabels.size(); ++i) {
        wheelLabels[i].first->setPosition(points[i]);
        wheelLabels[i].first->setRotation(randomTilt());
    }
}

void GamePlay::BuildWheelLetters() {
    const int pw = TruncToInt(wheelPlate->getContentSize().width);
    const int ph = TruncToInt(wheelPlate->getContentSize().height);
    // Stops at the shorter list, so letters without a slot get no label.
    for (size_t k = 0; k < wheelLetters.size() && k < letterSlots.size(); ++k) {
        const std::string& letter = wheelLetters[k];
        lw::LabelAtlas* label = MakeCharLabel(letter);
        // Slots are fractions of the plate size: on a plate 400 wide, x = 0.25 gives 100. Results
        // are cut to whole units.
        label->setPosition(
            static_cast<float>(TruncToInt(static_cast<double>(pw) * letterSlots[k].x)),
            static_cast<float>(TruncToInt(static_cast<double>(ph) * letterSlots[k].y)));
        label->setRotation(randomTilt());
        wheelPlate->addChild(label, kWheelLetterZ);
        wheelLabels.emplace_back(label, false);
        // The label was already recorded, so wheelLabels keeps one entry for each letter placed.
        if (letter.empty()) continue;  // no character: no picture to key
        const std::string key = letter.substr(0, 1);
        // One picture serves all copies of a letter: h, e, l, l, o makes five labels but four
        // pictures.
        if (!letterPictures.count(key)) {
            lw::Sprite* picture = CreateLetterSprite(letter);
            // The picture is created without a parent, so the map must own a reference until
            // ReleaseHeldRefs releases it.
            picture->retain();
            letterPictures.emplace(key, picture);
        }
    }
}

// ---- teardown ----

void GamePlay::ReleaseHeldRefs(bool destructing) {
    // While destructing, only drop references: the tree is taken down by the node
    // itself.
    for (auto& [letter, picture] : letterPictures) {
        if (picture) picture->release();
    }
    letterPictures.clear();
    // These jumps are held by the map and need a release. The labels are owned by wheelPlate, so
    // their map is only emptied.
    for (auto& [position, jump] : jarLetterActions) {
        if (jump) jump->release();
    }
    jarLetterActions.clear();
    jarLetterLabels.clear();
    if (resetAction) {
        // Stopped first, so the delayed ChangeNomal cannot run after the teardown.
        if (!destructing) stopAction(resetAction);
        resetAction->release();
        resetAction = nullptr;
    }
    if (previewLabel) {
        if (!destructing && previewLabel->getParent())
            previewLabel->removeFromParentAndCleanup(false);
        previewLabel->release();
        previewLabel = nullptr;
    }
    // Iterates over pointers to the pools so that clear() empties the members themselves, not
    // copies.
    for (auto* pool : {&lineDots, &arcDots}) {
        for (lw::Sprite* dot : *pool) {
            if (!destructing && dot->getParent()) dot->removeFromParentAndCleanup(false);
            dot->release();
        }
        pool->clear();
    }
}

// The tree still exists here, so ReleaseHeldRefs may stop actions and detach nodes. It leaves
// containers empty and pointers null, so its second run from the destructor releases nothing
// twice.
void GamePlay::DestroyGamePlay() {
    ResetGame();
    ReleaseHeldRefs(false);
}
