// Checks that the shipped pictures line up where the game puts them: text pictures keep their
// ink inside the canvas, the coin shop's parts, the sign-in tiles' marks and labels and the jar
// popup's bar and reward do not overlap or float off, the jar's lid sits on the jar, and the
// level-select road runs on across every page join and stops at the last level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/render/Font.h"
#include "engine/render/Image.h"
#include "tests/assets/asset_reader.h"

using namespace lwassets;

namespace {

struct Rect {
    std::string name;
    double x0, y0, x1, y1;  // x0 < x1, y0 < y1
    double w() const { return x1 - x0; }
};

Rect centred(const std::string& name, double cx, double cy, double w, double h) {
    return {name, cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
}

bool overlap(const Rect& a, const Rect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

bool inside(const Rect& a, const Rect& outer) {
    return a.x0 >= outer.x0 && a.y0 >= outer.y0 && a.x1 <= outer.x1 && a.y1 <= outer.y1;
}

ImageSize frame(const std::string& name) {
    const auto s = frameSize(name);
    EXPECT_TRUE(s.has_value()) << name;
    return s.value_or(ImageSize{});
}

// A TTF label's size in the shipped font, as the engine lays it out.
lw::TextMetrics label(const std::string& text, float size, int outline = 0) {
    lw::TextStyle style;
    style.fontPath = resPath("fonts/MOSSWICK.otf");
    style.size = size;
    style.outlineWidth = outline;
    lw::TextMetrics m;
    std::string err;
    EXPECT_TRUE(lw::measureText(text, style, m, &err)) << err;
    return m;
}

void expectApart(const std::vector<Rect>& parts) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        for (std::size_t j = i + 1; j < parts.size(); ++j) {
            EXPECT_FALSE(overlap(parts[i], parts[j]))
                << parts[i].name << " overlaps " << parts[j].name;
        }
    }
}

lw::Image picture(const std::string& path) {
    lw::Image img;
    std::string err;
    EXPECT_TRUE(lw::loadImageFile(resPath(path), img, &err)) << path << ": " << err;
    return img;
}

// The pixels of a sheet frame, cut out of its texture.
lw::Image framePicture(const std::string& name) {
    lw::Image out;
    const auto it = frameIndex().frames.find(name);
    if (it == frameIndex().frames.end()) {
        ADD_FAILURE() << "no frame " << name;
        return out;
    }
    const lw::Image sheet = picture(it->second.texture);
    const SheetFrame& f = it->second.frame;
    out.width = f.w;
    out.height = f.h;
    out.rgba.resize(static_cast<std::size_t>(f.w) * f.h * 4);
    for (int y = 0; y < f.h; ++y) {
        for (int x = 0; x < f.w; ++x) {
            std::copy_n(sheet.pixel(f.x + x, f.y + y), 4, out.pixel(x, y));
        }
    }
    return out;
}

// Inked pixels (alpha above 8) on the picture's outermost rows and columns.
int edgeInk(const lw::Image& img, int x0, int y0, int w, int h) {
    int ink = 0;
    for (int x = x0; x < x0 + w; ++x) {
        ink += img.pixel(x, y0)[3] > 8;
        ink += img.pixel(x, y0 + h - 1)[3] > 8;
    }
    for (int y = y0; y < y0 + h; ++y) {
        ink += img.pixel(x0, y)[3] > 8;
        ink += img.pixel(x0 + w - 1, y)[3] > 8;
    }
    return ink;
}

// ---- text pictures ----

struct TextPicture {
    const char* name;
    const char* path;
    int cellW, cellH;  // 0: the whole picture is one text
};

class TextPictures : public ::testing::TestWithParam<TextPicture> {};

TEST_P(TextPictures, KeepTheirInkOffTheCanvasEdge) {
    const auto& p = GetParam();
    const lw::Image img = picture(p.path);
    ASSERT_FALSE(img.empty());
    const int cw = p.cellW ? p.cellW : img.width;
    const int ch = p.cellH ? p.cellH : img.height;
    ASSERT_EQ(img.width % cw, 0);
    ASSERT_EQ(img.height % ch, 0);
    int inked = 0;
    for (int y = 0; y < img.height; y += ch) {
        for (int x = 0; x < img.width; x += cw) {
            EXPECT_EQ(edgeInk(img, x, y, cw, ch), 0) << p.path << ": the text of the cell at (" << x
                                                     << ", " << y << ") reaches its edge";
            for (int yy = y; yy < y + ch; ++yy) inked += img.pixel(x + cw / 2, yy)[3] > 128;
        }
    }
    EXPECT_GT(inked, 0) << "the text is drawn";
}

INSTANTIATE_TEST_SUITE_P(
    Shipped, TextPictures,
    ::testing::Values(TextPicture{"Awesome", "Common/awesome.png", 0, 0},
                      TextPicture{"Bingo", "Common/bingo.png", 0, 0},
                      TextPicture{"Bravo", "Common/bravo.png", 0, 0},
                      TextPicture{"Candelicious", "Common/candelicious.png", 0, 0},
                      TextPicture{"Terrific", "Common/terrific.png", 0, 0},
                      TextPicture{"WheelLetters", "Common/zi_mu.png", 118, 116},
                      TextPicture{"ShopDigits", "Common/shopNum.png", 36, 45},
                      TextPicture{"ScoreDigits", "Common/scoreNum.png", 83, 87}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the coin shop ----

struct ShopRow {
    const char* coins;
    double y;
    const char* price;  // nullptr: the free row
    const char* badge;  // nullptr: none
};

const ShopRow kShopRows[] = {
    {"25", 0.84, nullptr, nullptr},  {"240", 0.71, "0.99", nullptr},
    {"720", 0.57, "2.99", nullptr},  {"1200", 0.42, "4.99", "ShopScene/mostPopular.png"},
    {"2880", 0.27, "9.99", nullptr}, {"6240", 0.125, "19.99", "ShopScene/gameShopRecommond.png"},
};

TEST(ShopLayout, CountsBadgesButtonsAndRestoreDoNotOverlap) {
    const ImageSize panel = frame("Common/gameShopBg.png");
    const double pw = panel.width, ph = panel.height;
    ASSERT_GT(pw, 0);
    const Rect panelRect{"panel", 0, 0, pw, ph};
    std::vector<Rect> parts;
    for (const auto& row : kShopRows) {
        const std::string tag = std::string(" of ") + row.coins;
        const double y = row.y * ph;
        // The count is a character-map label of 36 x 45 cells, centred.
        parts.push_back(
            centred("count" + tag, 0.37 * pw, y, 36.0 * std::string(row.coins).size(), 45));
        if (row.badge) {
            const ImageSize b = frame(row.badge);
            parts.push_back(centred("badge" + tag, 0.6 * pw, y, 0.75 * b.width, 0.75 * b.height));
        }
        const ImageSize bs = frame(row.price ? "ShopScene/gameShopPurchase_normal.png"
                                             : "ShopScene/gameFreePurchase_normal.png");
        parts.push_back(centred("button" + tag, 0.8 * pw, y, bs.width, bs.height));
        if (row.price) {
            // "USD" and the price on the button, each with its outline of 2.
            const double uw = label("USD", 33, 2).width;
            const auto pm = label(row.price, 33, 2);
            const Rect usd =
                centred("USD" + tag, bs.width / 2.0 - 0.57 * uw, bs.height / 2.0, uw, pm.height);
            const Rect price = centred("price" + tag, bs.width / 2.0 + 0.5 * uw, bs.height / 2.0,
                                       pm.width, pm.height);
            // Clear of the button's rounded ends (6 px).
            EXPECT_GE(usd.x0, 6.0) << "USD runs off the button" << tag;
            EXPECT_LE(price.x1, bs.width - 6.0) << "the price runs off the button" << tag;
            EXPECT_GE(price.x0 - usd.x1, 4.0) << "USD and " << row.price << " run together";
        }
    }
    const ImageSize restore = frame("ShopScene/gameShopRestore_normal.png");
    parts.push_back(centred("restore", 0.5 * pw, 0.09375 * ph, restore.width, restore.height));
    for (const auto& p : parts) EXPECT_TRUE(inside(p, panelRect)) << p.name << " leaves the panel";
    const ImageSize exit = frame("Common/exit_normal.png");
    parts.push_back(
        centred("exit", pw - exit.width / 3.0, ph - exit.height / 3.0, exit.width, exit.height));
    expectApart(parts);
}

// ---- the daily sign-in ----

struct SignDay {
    const char* tile;
    double checkX, checkY;
    const char* coins;
};

const SignDay kSignDays[] = {
    {"SignLayer/reward1.png", 0.85, 0.1, "15"},  {"SignLayer/reward1.png", 0.85, 0.2, "25"},
    {"SignLayer/reward1.png", 0.85, 0.2, "35"},  {"SignLayer/reward1.png", 0.85, 0.2, "40"},
    {"SignLayer/reward3.png", 0.78, 0.2, "50"},  {"SignLayer/reward3.png", 0.85, 0.2, "70"},
    {"SignLayer/reward3.png", 0.85, 0.2, "100"},
};

TEST(SignInLayout, CheckMarksLeaveTheAmountAndTheDayNumberClear) {
    const ImageSize check = frame("SignLayer/check.png");
    int day = 1;
    for (const auto& d : kSignDays) {
        const ImageSize tile = frame(d.tile);
        const auto amount = label(d.coins, 25);
        const auto number = label(std::to_string(day), 25);
        const std::string tag = " of day " + std::to_string(day);
        expectApart({centred("check mark" + tag, d.checkX * tile.width, d.checkY * tile.height,
                             check.width, check.height),
                     centred("amount" + tag, 0.5 * tile.width, 0.15 * tile.height, amount.width,
                             amount.height),
                     centred("day number" + tag, 0.7 * tile.width, 0.85 * tile.height, number.width,
                             number.height)});
        ++day;
    }
}

// Today's tile is the lit day button drawn over the resting tile: it must change the tile's
// look plainly, not by a faint gloss.
TEST(SignInLayout, TodaysTileIsClearlyLit) {
    for (const auto& [button, tile] : std::vector<std::pair<std::string, std::string>>{
             {"SignLayer/reward2.png", "SignLayer/reward1.png"},
             {"SignLayer/reward4.png", "SignLayer/reward3.png"}}) {
        const lw::Image lit = framePicture(button);
        ASSERT_FALSE(lit.empty());
        EXPECT_EQ(lit.width, frame(tile).width);
        EXPECT_EQ(lit.height, frame(tile).height);
        int strong = 0;
        for (int y = 0; y < lit.height; ++y) {
            for (int x = 0; x < lit.width; ++x) strong += lit.pixel(x, y)[3] >= 200;
        }
        // A solid frame round the tile at the least: a fifth of its rim's length, 4 px deep.
        EXPECT_GE(strong, (lit.width + lit.height) * 2 * 4 / 5) << button;
    }
}

// ---- the jar popup and the jar ----

TEST(JarLayout, TheRewardLabelAndTheBarSitOnTheBarPlate) {
    const ImageSize panel = frame("Common/rewardBg.png");
    const double pw = panel.width, ph = panel.height;
    const ImageSize plate = frame("RewardLayer/progressBarForeground_1.png");
    const ImageSize bar = frame("RewardLayer/progressBarBackground.png");
    const Rect plateRect = centred("bar plate", 0.5 * pw, 0.45 * ph, plate.width, plate.height);
    const Rect barRect = centred("bar", 0.46 * pw, 0.455 * ph, bar.width, bar.height);
    EXPECT_TRUE(inside(barRect, plateRect)) << "the bar leaves its plate";
    const auto& jars = loadTable("box/HiddenWord");
    ASSERT_GT(jars.size(), 0);
    for (const int id : jars.ids()) {
        const auto reward = label(jars.cell(id, "reward_coin"), 20);
        const Rect r = centred("reward " + jars.cell(id, "reward_coin"), 0.835 * pw, 0.4 * ph,
                               reward.width, reward.height);
        EXPECT_TRUE(inside(r, plateRect)) << r.name << " floats off the bar plate";
        EXPECT_FALSE(overlap(r, barRect)) << r.name << " covers the bar";
    }
}

TEST(JarLayout, TheLidSitsOnTheJarsMouth) {
    const lw::Image jar = framePicture("GamePlay/ping_zi.png");
    const lw::Image lid = framePicture("GamePlay/ping_gai.png");
    ASSERT_FALSE(jar.empty());
    ASSERT_FALSE(lid.empty());
    // The play scene centres the lid at (0.8, 0.86) of the jar, from its bottom-left.
    const int ox = static_cast<int>(std::lround(0.8 * jar.width - lid.width / 2.0));
    const int oy = static_cast<int>(std::lround(0.14 * jar.height - lid.height / 2.0));
    // The lid rests on glass: under the lowest inked pixel of most of its columns the jar is
    // inked within 3 px.
    int columns = 0, resting = 0;
    for (int x = 0; x < lid.width; ++x) {
        int lowest = -1;
        for (int y = 0; y < lid.height; ++y) {
            if (lid.pixel(x, y)[3] > 128) lowest = y;
        }
        if (lowest < 0) continue;
        ++columns;
        const int jx = ox + x;
        bool glass = false;
        for (int d = 1; d <= 3 && jx >= 0 && jx < jar.width; ++d) {
            const int jy = oy + lowest + d;
            glass = glass || (jy >= 0 && jy < jar.height && jar.pixel(jx, jy)[3] > 128);
        }
        resting += glass;
    }
    ASSERT_GT(columns, 0);
    EXPECT_GE(resting * 4, columns * 3)
        << "the lid rests on the jar along " << resting << " of its " << columns << " columns";
}

// ---- the level-select road ----

// The road's light middle stripe, as the map pictures draw it.
bool roadPixel(const uint8_t* p) {
    return std::abs(p[0] - 255) <= 14 && std::abs(p[1] - 236) <= 16 && std::abs(p[2] - 196) <= 20;
}

// The road's columns on one picture row, as [first, last] runs.
std::vector<std::pair<int, int>> roadRuns(const lw::Image& img, int y) {
    std::vector<std::pair<int, int>> runs;
    for (int x = 0; x < img.width; ++x) {
        if (!roadPixel(img.pixel(x, y))) continue;
        if (!runs.empty() && runs.back().second >= x - 3) {
            runs.back().second = x;
        } else {
            runs.emplace_back(x, x);
        }
    }
    runs.erase(std::remove_if(runs.begin(), runs.end(),
                              [](const auto& r) { return r.second - r.first < 12; }),
               runs.end());
    return runs;
}

TEST(MapRoad, RunsOnAcrossEveryPageJoinAndStopsAtTheLastLevel) {
    const auto& levels = loadTable("Stage/StageLevel");
    const auto& pages = loadTable("box/PicMap");
    const int pageCount = (levels.size() + 14) / 15;
    ASSERT_GT(pageCount, 1);
    ASSERT_GT(pages.size(), 0);
    std::vector<lw::Image> pics;
    for (int p = 0; p < pageCount; ++p) {
        pics.push_back(picture(pages.cell(p % pages.size(), "ImageName")));
        ASSERT_FALSE(pics.back().empty());
    }
    for (int p = 0; p + 1 < pageCount; ++p) {
        SCOPED_TRACE("join of pages " + std::to_string(p + 1) + " and " + std::to_string(p + 2));
        // Page p's top row meets page p + 1's bottom row (picture rows run top-down).
        const auto below = roadRuns(pics[p], 1);
        const auto above = roadRuns(pics[p + 1], pics[p + 1].height - 2);
        ASSERT_EQ(below.size(), 1u) << "the road leaves the page once";
        ASSERT_EQ(above.size(), 1u) << "the road enters the next page once";
        EXPECT_LE(std::abs(below[0].first - above[0].first), 4);
        EXPECT_LE(std::abs(below[0].second - above[0].second), 4);
    }
    // The last page: the road ends at the last level's button, below the page's top.
    const lw::Image& last = pics.back();
    EXPECT_TRUE(roadRuns(last, 1).empty()) << "the road runs on past the last level";
    const int lastSlot = levels.size() - 15 * (pageCount - 1);
    const auto pos = split(
        pages.cell((pageCount - 1) % pages.size(), "buttonPos" + std::to_string(lastSlot)), '|');
    ASSERT_EQ(pos.size(), 2u);
    const int topOfButton = last.height - atoiLike(pos[1]) - 60;
    ASSERT_GT(topOfButton, 0);
    for (int y = 0; y < topOfButton; y += 4) {
        EXPECT_TRUE(roadRuns(last, y).empty()) << "road above the last level at row " << y;
    }
}

}  // namespace
