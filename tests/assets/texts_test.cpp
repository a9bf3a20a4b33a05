// Every text of the tables fits the width that its dialog, toast or board gives it, measured
// in the shipped font with the engine's own text layout.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/render/Font.h"
#include "tests/assets/asset_reader.h"

using namespace lwassets;

namespace {

constexpr float kWindowWidth = 870;      // the design width
constexpr float kDialogLineWidth = 800;  // the dialog's lines break past this width
constexpr float kToastPadding = 40;      // the toast's background is the label plus this
constexpr float kQuestionX = 70;         // an event question line starts here on the board

// The table's texts turn "#" back into ",".
std::string shown(std::string text) {
    for (auto& c : text) {
        if (c == '#') c = ',';
    }
    return text;
}

float widthOf(const std::string& text, float size) {
    lw::TextStyle style;
    style.fontPath = resPath("fonts/MOSSWICK.otf");
    style.size = size;
    lw::TextMetrics m;
    std::string err;
    EXPECT_TRUE(lw::measureText(text, style, m, &err)) << err;
    return m.width;
}

float frameWidth(const std::string& frame) {
    const auto size = frameSize(frame);
    EXPECT_TRUE(size.has_value()) << frame;
    return size ? static_cast<float>(size->width) : 0.f;
}

struct Text {
    std::string where;  // e.g. "tip row 11 line 1"
    std::string text;
};

const std::set<int> kDialogRows = {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 15, 16, 21, 23};
const std::set<int> kToastRows = {1, 10, 13, 14, 22};
const std::set<int> kMarkupRows = {17, 18};

// Sections of a markup row: the title, the captions (one for row 17, two for row 18), lines.
struct Markup {
    std::vector<Text> titles, captions, lines;
};

Markup markup(int row) {
    Markup out;
    const auto sections = split(loadTable("tip/tipConfig").cell(row, "english"), '%');
    const std::size_t captions = row == 17 ? 1 : 2;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const std::string where =
            "tip row " + std::to_string(row) + " section " + std::to_string(i + 1);
        const auto text = shown(split(sections[i], '|').at(0));
        if (i == 0) {
            out.titles.push_back({where, text});
        } else if (i <= captions) {
            out.captions.push_back({where, text});
        } else {
            out.lines.push_back({where, text});
        }
    }
    return out;
}

struct TextKind {
    const char* name;
    float size;
    std::function<float()> room;  // the width the text may take
    std::function<std::vector<Text>()> texts;
};

const std::vector<TextKind>& kinds() {
    static const std::vector<TextKind> all = {
        {"DialogLines", 40, [] { return kDialogLineWidth; },
         [] {
             std::vector<Text> out;
             for (const int row : kDialogRows) {
                 const auto lines = split(loadTable("tip/tipConfig").cell(row, "english"), '|');
                 for (std::size_t i = 0; i < lines.size(); ++i) {
                     out.push_back(
                         {"tip row " + std::to_string(row) + " line " + std::to_string(i + 1),
                          shown(lines[i])});
                 }
             }
             for (const int row : kMarkupRows) {
                 for (const auto& t : markup(row).lines) out.push_back(t);
             }
             return out;
         }},
        // The title is one line across the dialog's panel, inside its rim.
        {"DialogTitles", 60, [] { return frameWidth("Common/messageprompt.png") - 80; },
         [] {
             std::vector<Text> out;
             for (const int row : kDialogRows) {
                 out.push_back({"tip row " + std::to_string(row) + " title",
                                shown(loadTable("tip/tipConfig").cell(row, "title"))});
             }
             for (const int row : kMarkupRows) {
                 for (const auto& t : markup(row).titles) out.push_back(t);
             }
             return out;
         }},
        {"ButtonCaptions", 33, [] { return frameWidth("Common/bt_1_normal.png") - 40; },
         [] {
             std::vector<Text> out;
             for (const int row : kMarkupRows) {
                 for (const auto& t : markup(row).captions) out.push_back(t);
             }
             return out;
         }},
        {"Toasts", 38, [] { return kWindowWidth - kToastPadding; },
         [] {
             std::vector<Text> out;
             for (const int row : kToastRows) {
                 out.push_back({"tip row " + std::to_string(row),
                                shown(loadTable("tip/tipConfig").cell(row, "english"))});
             }
             return out;
         }},
        // Event questions start at x 70 on the board and keep the same margin on the right.
        {"EventQuestions", 47,
         [] {
             const auto board = imageSize(readFile(resPath("Common/zi_mu_kuang.png")).value_or(""));
             EXPECT_TRUE(board.has_value());
             return board ? static_cast<float>(board->width) - 2 * kQuestionX : 0.f;
         },
         [] {
             std::vector<Text> out;
             const auto& t = loadTable("Stage/ActiveMap");
             for (const int id : t.ids()) {
                 const auto lines = split(t.cell(id, "Description"), '|');
                 for (std::size_t i = 0; i < lines.size(); ++i) {
                     out.push_back({"event level " + std::to_string(id + 1) + " line " +
                                        std::to_string(i + 1),
                                    shown(lines[i])});
                 }
             }
             return out;
         }},
    };
    return all;
}

void PrintTo(const TextKind& kind, std::ostream* os) {
    *os << kind.name;
}

class TableTexts : public ::testing::TestWithParam<TextKind> {};

TEST_P(TableTexts, FitTheirWidthInTheShippedFont) {
    const auto& kind = GetParam();
    const float room = kind.room();
    ASSERT_GT(room, 100.f);
    // The measure is the engine's: a long text is wider than the room, an empty one is not.
    ASSERT_GT(widthOf(std::string(60, 'W'), kind.size), room);
    const auto texts = kind.texts();
    ASSERT_FALSE(texts.empty());
    for (const auto& t : texts) {
        EXPECT_FALSE(t.text.empty()) << t.where;
        const float w = widthOf(t.text, kind.size);
        EXPECT_LE(w, room) << t.where << ": \"" << t.text << "\" is " << w << " px wide at size "
                           << kind.size << ", its room is " << room << " px";
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, TableTexts, ::testing::ValuesIn(kinds()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
