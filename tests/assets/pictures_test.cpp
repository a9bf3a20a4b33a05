// Checks on the shipped pictures, sheets, title animation and font: every name the game
// looks up is there in the form it is looked up in, and the sizes the layouts depend on hold.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/assets/asset_reader.h"

using namespace lwassets;

namespace {

// Checks the shipped files by reading them directly, without running a scene. A picture can be
// reached in two ways: fileSize opens a loose file below the resource folder, while frameIndex and
// frameSize answer from the sprite sheets. Kind says which way must work for a name: File for the
// first, Frame for the second, Both for the two together with equal sizes. requiredNames feeds
// that rule to one test, and the others check sheet packing, file signatures, layout sizes, the
// title animation and the font. EXPECT is used where a test can go on and report more, ASSERT
// mostly where the next lines need the value.
enum class Kind { File, Frame, Both };

// Builds the list afresh on each call, in three groups by Kind. A name the game starts to look up
// belongs in the group that matches how it is looked up; in the wrong group the test would demand
// a form that is not needed or miss one that is.
std::vector<std::pair<std::string, Kind>> requiredNames() {
    std::vector<std::pair<std::string, Kind>> out;
    // Takes the kind first so that one call covers a whole group, but stores the name first, which
    // is the order the structured binding in the test unpacks.
    auto add = [&](Kind k, std::initializer_list<std::string> names) {
        for (const auto& n : names) out.emplace_back(n, k);
    };
    add(Kind::File,
        {"loading/loading_bg.jpg", "loading/loading-candies.jpg", "loading/loading2.png",
         "loading/loading1.png", "Common/grayMask.png", "Common/bg.png", "Common/zi_mu_kuang.png",
         "Common/awesome.png", "Common/bingo.png", "Common/bravo.png", "Common/candelicious.png",
         "Common/terrific.png", "Common/zi_mu.png", "Common/pausedBg.png", "Common/tutorialBg.png",
         "Common/shopNum.png", "Common/stageClearBg.png", "Common/scoreNum.png"});
    // Numbered pictures are spelled out by the loop: k = 3 adds loading/ray_03.png and
    // TutorialLayer/yin_dao_3.jpg. The zero is part of the fixed text, so this form works for
    // single digits only.
    for (int k = 1; k <= 5; ++k) {
        add(Kind::File, {"loading/ray_0" + std::to_string(k) + ".png",
                         "TutorialLayer/yin_dao_" + std::to_string(k) + ".jpg"});
    }
    add(Kind::Both, {"Common/welcomeBg.jpg",
                     "Common/signBg.png",
                     "Common/rewardBg.png",
                     "Common/gameShopBg.png",
                     "GamePlay/score_box.png",
                     "PickScene/guan_qia_an_niu_1_normal.png",
                     "PickScene/guan_qia_an_niu_3_normal.png",
                     "PickScene/guan_qia_an_niu_2.png",
                     "PickScene/xing_xing_1.png",
                     "PickScene/xing_xing_2.png",
                     "PickScene/activityBtn.png",
                     "PickScene/shi_jian_kuang.png",
                     "SettingsScene/shutdown.png",
                     "SignLayer/reward1.png",
                     "SignLayer/reward3.png",
                     "SignLayer/check.png",
                     "SignLayer/jin_bi.png",
                     "SignLayer/dailyRewardsTitle.png",
                     "TutorialLayer/dian_1.png",
                     "TutorialLayer/dian_2.png",
                     "TutorialLayer/left_fan_ye_normal.png",
                     "TutorialLayer/left_fan_ye_select.png",
                     "TutorialLayer/right_fan_ye_normal.png",
                     "TutorialLayer/right_fan_ye_select.png"});
    // These six are needed as loose files and as frames, so each of them is also compared for
    // size.
    for (int k = 1; k <= 6; ++k) add(Kind::Both, {"GamePlay/xing" + std::to_string(k) + ".png"});
    add(Kind::Frame, {"Common/huan_cun.png",
                      "Common/messageprompt.png",
                      "Common/bt_1_normal.png",
                      "Common/bt_1_select.png",
                      "Common/bt_2_normal.png",
                      "Common/bt_2_select.png",
                      "Common/ti_shi_tiao.png",
                      "Common/exit_normal.png",
                      "Common/exit_select.png",
                      "MainScene/btn_play_normal.png",
                      "MainScene/btn_play_select.png",
                      "MainScene/you_jian_normal.png",
                      "MainScene/you_jian_select.png",
                      "MainScene/ping_fen_normal.png",
                      "MainScene/ping_fen_select.png",
                      "SettingsScene/she_zhi_normal.png",
                      "SettingsScene/she_zhi_select.png",
                      "SettingsScene/yin_xiao_1_normal.png",
                      "SettingsScene/yin_xiao_1_select.png",
                      "SettingsScene/sheng_yin_1_normal.png",
                      "SettingsScene/sheng_yin_1_select.png",
                      "SettingsScene/How_to_play_normal.png",
                      "SettingsScene/How_to_play_select.png",
                      "GamePlay/di_kuang.png",
                      "GamePlay/specialWord.png",
                      "GamePlay/ping_zi.png",
                      "GamePlay/ping_gai.png",
                      "GamePlay/pingzi_guang.png",
                      "GamePlay/hand.png",
                      "GamePlay/pan_zi1.png",
                      "GamePlay/pan_zi_2.png",
                      "GamePlay/biao_qian_1.png",
                      "GamePlay/biao_qian_2.png",
                      "GamePlay/gold_box.png",
                      "GamePlay/plus_normal.png",
                      "GamePlay/plus_select.png",
                      "GamePlay/cai_dan_normal.png",
                      "GamePlay/cai_dan_select.png",
                      "GamePlay/ti_shi_normal.png",
                      "GamePlay/ti_shi_select.png",
                      "GamePlay/tv_1.png",
                      "GamePlay/tv_2.png",
                      "GamePlay/freehint.png",
                      "GamePlay/shua_xin_normal.png",
                      "GamePlay/shua_xin_select.png",
                      "GamePlay/ti_shi_kuang_1.png",
                      "GamePlay/ti_shi_kuang_2.png",
                      "GamePlay/ti_shi_kuang_3.png",
                      "GamePlay/ti_shi_kuang_4.png",
                      "GamePlay/ti_shi_kuang_5.png",
                      "GamePlay/dian.png",
                      "PickScene/independence_day.png",
                      "StageClearLayer/buttonGold.png",
                      "PausedLayer/pausedTitle.png",
                      "PausedLayer/pauseQuit_normal.png",
                      "PausedLayer/pauseQuit_select.png",
                      "PausedLayer/askFriends_normal.png",
                      "PausedLayer/askFriends_select.png",
                      "TutorialLayer/how to piay.png",
                      "RewardLayer/hideWordTitle.png",
                      "RewardLayer/progressBarForeground_1.png",
                      "RewardLayer/progressBarForeground.png",
                      "RewardLayer/progressBarBackground.png",
                      "RewardLayer/bottleSprite.png",
                      "RewardLayer/yin_cang_ci_guang.png",
                      "RewardLayer/obtainBtn_normal.png",
                      "RewardLayer/obtainBtn_select.png",
                      "ShopScene/shopTitle.png",
                      "ShopScene/mostPopular.png",
                      "ShopScene/gameShopRecommond.png",
                      "ShopScene/gameFreePurchase_normal.png",
                      "ShopScene/gameFreePurchase_select.png",
                      "ShopScene/gameShopPurchase_normal.png",
                      "ShopScene/gameShopPurchase_select.png",
                      "ShopScene/gameShopRestore_normal.png",
                      "ShopScene/gameShopRestore_select.png",
                      "StageClearLayer/cai_dai.png",
                      "StageClearLayer/starDarkLeft.png",
                      "StageClearLayer/starDarkMedium.png",
                      "StageClearLayer/starDarkRight.png",
                      "StageClearLayer/starLightLeft.png",
                      "StageClearLayer/starLightMedium.png",
                      "StageClearLayer/starLightRight.png",
                      "StageClearLayer/nextStageBtn_normal.png",
                      "StageClearLayer/nextStageBtn_select.png",
                      "StageClearLayer/xing_guang.png",
                      "SignLayer/reward2.png",
                      "SignLayer/reward4.png",
                      "SignLayer/qian_dao_guang.png"});
    // One frame for each lower-case letter, GamePlay/a.png to GamePlay/z.png, 26 in all. Frame
    // names are matched by exact text, so an upper-case name would not be found.
    for (char c = 'a'; c <= 'z'; ++c) add(Kind::Frame, {std::string("GamePlay/") + c + ".png"});
    return out;
}

// Empty both when the file cannot be read and when its bytes are not a PNG or JPEG that imageSize
// understands. A has_value check on the result therefore proves more than that the file exists.
// The whole file is read on every call; nothing is kept.
std::optional<ImageSize> fileSize(const std::string& path) {
    const auto bytes = readFile(resPath(path));
    if (!bytes) return std::nullopt;
    return imageSize(*bytes);
}

// Regroups the frame index by sheet, then checks each frame against its texture's bounds, its
// sheet's name and the frames before it.
TEST(Sheets, FramesLieInsideTheirTexturesApartAndUnderTheirPrefix) {
    const auto& idx = frameIndex();
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list. The same holds for the duplicates below.
    EXPECT_TRUE(idx.errors.empty()) << idx.errors.front();
    EXPECT_TRUE(idx.duplicates.empty()) << "frame in two sheets: " << idx.duplicates.front();
    // The index is keyed by frame name, but overlap matters only between frames of one sheet. A
    // group comes into being with its first frame, so no group is empty and frames.front() below
    // is valid.
    std::map<std::string, std::vector<IndexedFrame>> bySheet;
    for (const auto& [name, f] : idx.frames) bySheet[f.sheet].push_back(f);
    // An exact count: adding or removing a sheet in the loading list means changing this number
    // too. A listed sheet that contributed no frame is not counted, so it shows up here as well.
    ASSERT_EQ(bySheet.size(), 11u);
    for (const auto& [sheet, frames] : bySheet) {
        SCOPED_TRACE(sheet);
        // The first frame's texture stands for the whole sheet; the bounds of all its frames are
        // tested against this one size.
        const auto tex = fileSize(frames.front().texture);
        ASSERT_TRUE(tex.has_value()) << frames.front().texture;
        EXPECT_LE(std::max(tex->width, tex->height), 4096)
            << "textures larger than 4096 do not load everywhere";
        // The sheet's file name without folder and extension. For "a/GamePlay.plist" the slash is
        // at 1 and the dot at 10, so substr(2, 8) gives "GamePlay". Without a slash, rfind gives
        // npos and the unsigned arithmetic wraps round to start at 0 with the right length.
        const std::string prefix =
            sheet.substr(sheet.rfind('/') + 1, sheet.rfind('.') - sheet.rfind('/') - 1);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const auto& a = frames[i].frame;
            SCOPED_TRACE(a.name);
            // The part of the frame name before its first slash must equal the sheet's name, so
            // GamePlay/dian.png may only come from a sheet called GamePlay. A frame name without a
            // slash is compared whole.
            EXPECT_EQ(a.name.substr(0, a.name.find('/')), prefix);
            EXPECT_TRUE(a.w > 0 && a.h > 0);
            // x + w is one past the last column, so a frame that ends exactly at the texture's
            // edge is still inside.
            EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.w <= tex->width && a.y + a.h <= tex->height)
                << "frame outside the texture";
            // Comparing only with earlier frames visits each pair once and never a frame with
            // itself. A gap along one axis is enough: a frame at x 0 with width 10 allows a
            // neighbour from x 12 on, while one at x 11 must be clear of it vertically.
            for (std::size_t j = 0; j < i; ++j) {
                const auto& b = frames[j].frame;
                // Two pixels of clear space between frames keep filtering from bleeding.
                const bool apart = a.x + a.w + 2 <= b.x || b.x + b.w + 2 <= a.x ||
                                   a.y + a.h + 2 <= b.y || b.y + b.h + 2 <= a.y;
                EXPECT_TRUE(apart) << "too close to " << b.name;
            }
        }
    }
}

// The checks here do not stop the test, so one run lists every name that is missing or has the
// wrong form.
TEST(Pictures, EveryNamedPictureIsShippedInTheFormItIsLookedUpIn) {
    const auto& idx = frameIndex();
    for (const auto& [name, kind] : requiredNames()) {
        SCOPED_TRACE(name);
        if (kind != Kind::Frame) {
            EXPECT_TRUE(fileSize(name).has_value()) << "no loose image file";
        }
        // The index is a map, so the count is 0 or 1. A name found in two sheets still counts 1
        // here and is reported by the sheet test through duplicates.
        if (kind != Kind::File) {
            EXPECT_EQ(idx.frames.count(name), 1u) << "no sheet frame";
        }
        // Sizes are compared only once both forms are known to exist, since a missing one has been
        // reported above and has no size to read. Equal sizes mean that a layout comes out the
        // same whichever form supplies the picture.
        if (kind == Kind::Both && fileSize(name) && idx.frames.count(name)) {
            const auto f = frameSize(name);
            EXPECT_EQ(fileSize(name)->width, f->width) << "file and frame differ in size";
            EXPECT_EQ(fileSize(name)->height, f->height) << "file and frame differ in size";
        }
    }
}

// Goes through the paths in the loading table, not through requiredNames, and compares the first
// bytes with the format that the extension promises.
TEST(Pictures, FilesMatchTheirExtensions) {
    const auto& t = loadTable("Loading/LoadingImage");
    for (const int id : t.ids()) {
        const auto path = t.cell(id, "path");
        // An unreadable file becomes an empty string, which then fails the length check below.
        // That check ends the test, so later rows are not looked at after a missing or very short
        // file.
        const auto bytes = readFile(resPath(path)).value_or("");
        SCOPED_TRACE(path);
        ASSERT_GE(bytes.size(), 8u);
        // JPEG data starts with the two bytes FF D8. Every path with another ending is held to be
        // a PNG, so a table row with a third format would fail here.
        if (path.ends_with(".jpg")) {
            EXPECT_EQ(bytes.substr(0, 2), "\xFF\xD8");
        } else {
            // The full eight-byte PNG signature. It includes both a CR LF pair and a lone LF, so a
            // file damaged by line-end conversion fails too.
            EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
        }
    }
}

// An ASSERT leaves only the function it stands in, so a missing picture ends this helper and the
// calling test goes on. Such a helper has to return void.
void expectSize(const std::optional<ImageSize>& s, int w, int h, const std::string& what) {
    ASSERT_TRUE(s.has_value()) << what;
    EXPECT_EQ(s->width, w) << what;
    EXPECT_EQ(s->height, h) << what;
}

// Two missing pictures count as a failure, not as equal, because both sizes must be present before
// they are compared. The names serve only for the messages.
void expectSame(const std::string& a, const std::optional<ImageSize>& sa, const std::string& b,
                const std::optional<ImageSize>& sb) {
    ASSERT_TRUE(sa && sb) << a << " / " << b;
    EXPECT_EQ(sa->width, sb->width) << a << " and " << b << " differ";
    EXPECT_EQ(sa->height, sb->height) << a << " and " << b << " differ";
}

// Each block ties picture sizes to numbers that a layout relies on. Replacing a picture with one
// of another size can break a screen even though the file loads.
TEST(Pictures, SizesTheLayoutsDependOn) {
    for (const char* full : {"loading/loading_bg.jpg", "Common/welcomeBg.jpg", "Common/bg.png",
                             "Common/stageClearBg.png"}) {
        expectSize(fileSize(full), 870, 1430, full);
    }
    // The mask may be larger than 870 x 1430 but not smaller in either direction, unlike the
    // backgrounds above, which must match exactly.
    const auto mask = fileSize("Common/grayMask.png");
    ASSERT_TRUE(mask.has_value());
    EXPECT_TRUE(mask->width >= 870 && mask->height >= 1430)
        << "the mask covers the visible area unscaled";
    for (int k = 1; k <= 5; ++k) {
        expectSize(fileSize("TutorialLayer/yin_dao_" + std::to_string(k) + ".jpg"), 670, 745,
                   "tutorial page");
        // All rays are measured against the first. At k = 1 the picture is compared with itself,
        // which still proves that it is there and readable.
        const std::string ray = "loading/ray_0" + std::to_string(k) + ".png";
        expectSame("loading/ray_01.png", fileSize("loading/ray_01.png"), ray, fileSize(ray));
    }
    expectSame("loading/loading1.png", fileSize("loading/loading1.png"), "loading/loading2.png",
               fileSize("loading/loading2.png"));

    // Boxes: the special box and the letter pictures replace the empty box at the same scale.
    const auto box = frameSize("GamePlay/di_kuang.png");
    expectSame("GamePlay/di_kuang.png", box, "GamePlay/specialWord.png",
               frameSize("GamePlay/specialWord.png"));
    // Every letter must have the empty box's size, so swapping one for the other moves nothing on
    // the board.
    for (char c = 'a'; c <= 'z'; ++c) {
        const std::string n = std::string("GamePlay/") + c + ".png";
        expectSame("GamePlay/di_kuang.png", box, n, frameSize(n));
    }
    // The fixed grid must fit on the board: 9 columns and 6 rows of boxes.
    const auto board = fileSize("Common/zi_mu_kuang.png");
    ASSERT_TRUE(board && box);
    // Columns are one box plus 20 px apart. From the first centre to the last there are 8 such
    // steps, and half a box sticks out at each end. A box 70 wide needs 8 * 90 + 70 = 790 px.
    EXPECT_GE(board->width, 8 * (box->width + 20) + box->width);
    // Row 0 is centred at 0.85 of the board's height from the bottom, and each further row lies
    // one box plus 30 px lower. With a board 700 high and boxes of 70, row 5 is centred at 595 - 5
    // * 100 = 95, which leaves more than the 35 px of half a box below it.
    EXPECT_GE(0.85 * board->height - 5 * (box->height + 30), box->height / 2.0);
    EXPECT_LE(0.85 * board->height + box->height / 2.0, board->height) << "row 0 leaves the board";

    expectSame("GamePlay/pan_zi_2.png", frameSize("GamePlay/pan_zi_2.png"), "GamePlay/pan_zi1.png",
               frameSize("GamePlay/pan_zi1.png"));
    const auto plate = frameSize("GamePlay/pan_zi_2.png");
    ASSERT_TRUE(plate.has_value());
    // The smaller side decides: it must take three letter widths, 354 px. The width of 118 is used
    // for both directions, being the larger side of a letter cell.
    EXPECT_GE(std::min(plate->width, plate->height), 3 * 118)
        << "the plate holds seven 118 x 116 letters";
    const auto topBar = frameSize("GamePlay/biao_qian_1.png");
    ASSERT_TRUE(topBar.has_value());
    EXPECT_EQ(topBar->width, 870);

    // Preview bubbles: one height, tall enough for the half-size letters.
    const auto bubble = frameSize("GamePlay/ti_shi_kuang_1.png");
    // The first bubble sets the height for the other four, so it has to exist before the loop
    // reads it. Widths are not compared and may differ from bubble to bubble.
    ASSERT_TRUE(bubble.has_value());
    EXPECT_GE(bubble->height, 60);
    for (int k = 2; k <= 5; ++k) {
        const std::string n = "GamePlay/ti_shi_kuang_" + std::to_string(k) + ".png";
        // A missing frame turns into height 0 and so fails against the first bubble, without
        // ending the test.
        EXPECT_EQ(frameSize(n).value_or(ImageSize{}).height, bubble->height) << n;
    }

    // Only the dark and the light star of the same place must match; the left, medium and right
    // stars may differ among themselves.
    for (const char* part : {"Left", "Medium", "Right"}) {
        const std::string dark = std::string("StageClearLayer/starDark") + part + ".png";
        const std::string light = std::string("StageClearLayer/starLight") + part + ".png";
        expectSame(dark, frameSize(dark), light, frameSize(light));
    }
    const auto sign = fileSize("Common/signBg.png");
    const auto tile1 = frameSize("SignLayer/reward1.png");
    const auto tile3 = frameSize("SignLayer/reward3.png");
    ASSERT_TRUE(sign && tile1 && tile3);
    // Four tiles of less than 0.23 each take less than 0.92 of the panel's width, so some space is
    // left between them. In the row of three, the limit of 0.25 keeps the sum below 0.75.
    EXPECT_LT(tile1->width, 0.23 * sign->width) << "four day tiles share the panel's width";
    EXPECT_LT(tile3->width, 0.25 * sign->width) << "three day tiles share the panel's width";
    // The second picture of each pair is drawn over the first for the current day, so a difference
    // in size would leave an edge of the resting tile showing or run past it.
    expectSame("SignLayer/reward1.png", tile1, "SignLayer/reward2.png",
               frameSize("SignLayer/reward2.png"));
    expectSame("SignLayer/reward3.png", tile3, "SignLayer/reward4.png",
               frameSize("SignLayer/reward4.png"));

    const auto tutorial = fileSize("Common/tutorialBg.png");
    ASSERT_TRUE(tutorial.has_value());
    // The page view is 0.9 of the panel wide, so the panel needs at least 745 px: 0.9 * 745 =
    // 670.5, while 744 gives only 669.6.
    EXPECT_GE(0.9 * tutorial->width, 670) << "the page view holds a 670 wide page";
    EXPECT_GE(tutorial->height, 745);
}

// A picture cut into equal cells, one for each character. cells is the least number it must hold,
// not an exact count.
struct CharMap {
    const char* path;
    int cellW, cellH, cells;
};

TEST(Pictures, CharacterMapsHoldTheirCells) {
    for (const auto& m :
         {CharMap{"Common/zi_mu.png", 118, 116, 26}, CharMap{"Common/shopNum.png", 36, 45, 10},
          CharMap{"Common/scoreNum.png", 83, 87, 10}}) {
        SCOPED_TRACE(m.path);
        const auto s = fileSize(m.path);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->width % m.cellW, 0);
        EXPECT_EQ(s->height % m.cellH, 0);
        // The cells may be laid out in any grid: letters of 118 x 116 fit in one row of 26 or, at
        // 1534 x 232, in two rows of 13. The remainder checks above make sure that no partly cut
        // cell is lost in the division.
        EXPECT_GE((s->width / m.cellW) * (s->height / m.cellH), m.cells);
    }
}

// Checks the parsed node file from the top down: canvas, root, nodes, clips, then keys. The order
// matters, because the keys are tested against the ids collected from the nodes.
TEST(TitleAnimation, HasBothClipsAndDrawsOnlyShippedPictures) {
    const auto text = readFile(resPath("Node.csb"));
    ASSERT_TRUE(text.has_value());
    const auto f = parseNode(*text);
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_EQ(f.width, 870);
    EXPECT_EQ(f.height, 1430);
    ASSERT_FALSE(f.nodes.empty());
    EXPECT_EQ(f.nodes[0].id, 0);
    EXPECT_EQ(f.nodes[0].parent, -1);
    EXPECT_EQ(f.nodes[0].kind, "group");
    std::set<int> ids;
    for (const auto& n : f.nodes) {
        SCOPED_TRACE("node " + std::to_string(n.id));
        // Looked up before the node's own id is added, so a node that names itself or a later node
        // as its parent fails. Only node 0, the root, is excused.
        EXPECT_TRUE(n.id == 0 || ids.count(n.parent)) << "parent defined first";
        EXPECT_TRUE(ids.insert(n.id).second) << "repeated id";
        // A sprite's picture has to be available both as a loose file and as a sheet frame, the
        // same demand as Kind::Both but without comparing sizes.
        if (n.kind == "sprite") {
            EXPECT_TRUE(fileSize(n.picture).has_value()) << n.picture << " has no loose file";
            EXPECT_EQ(frameIndex().frames.count(n.picture), 1u) << n.picture << " has no frame";
        }
    }
    // at() throws for an unknown clip, so both names are confirmed first.
    ASSERT_EQ(f.clips.count("animation"), 1u);
    ASSERT_EQ(f.clips.count("animation1"), 1u);
    EXPECT_EQ(f.clips.at("animation"), std::make_pair(0, 94));
    const auto idle = f.clips.at("animation1");
    // The second clip must start after the first has ended and be at least two frames long. Its
    // end is a frame number, so with frameCount frames the highest allowed is frameCount - 1.
    EXPECT_GT(idle.first, 94);
    EXPECT_GT(idle.second, idle.first);
    EXPECT_LT(idle.second, f.frameCount);
    EXPECT_GT(f.fps, 0);
    // A node may have several keys on one frame as long as they set different properties. The same
    // property twice would leave two values for one moment.
    std::set<std::tuple<int, int, std::string>> slots;
    bool keyAt94 = false;
    for (const auto& k : f.keys) {
        EXPECT_EQ(ids.count(k.id), 1u) << "key for a missing node";
        EXPECT_TRUE(k.frame >= 0 && k.frame < f.frameCount);
        EXPECT_TRUE(slots.insert({k.id, k.frame, k.property}).second)
            << "two keys of node " << k.id << " at frame " << k.frame;
        if (k.property == "opacity") {
            EXPECT_TRUE(k.values[0] >= 0 && k.values[0] <= 255);
        }
        keyAt94 = keyAt94 || k.frame == 94;
    }
    EXPECT_TRUE(keyAt94) << "the first clip ends on a keyed frame 94";
}

TEST(Font, ShipsATrueTypeFontWithItsLicence) {
    const auto font = readFile(resPath("fonts/MOSSWICK.otf"));
    ASSERT_TRUE(font.has_value());
    ASSERT_GT(font->size(), 1000u);
    const std::string tag = font->substr(0, 4);
    // The length 4 is needed because this tag begins with a zero byte, at which a plain string
    // literal would end. The three tags stand for TrueType outlines, OpenType with CFF outlines
    // and the older Apple form, so the .otf ending does not decide which is accepted.
    EXPECT_TRUE(tag == std::string("\0\1\0\0", 4) || tag == "OTTO" || tag == "true")
        << "not a font file";
    // The licence text has to be shipped beside the font. Both searches are case-sensitive, so a
    // reworded or differently capitalised text fails.
    const auto licence = readFile(resPath("fonts/MOSSWICK-LICENSE.txt"));
    ASSERT_TRUE(licence.has_value());
    EXPECT_NE(licence->find("Comfortaa"), std::string::npos) << "names the font it covers";
    EXPECT_NE(licence->find("SIL OPEN FONT LICENSE"), std::string::npos);
}

}  // namespace
