/*
 * Checks how text scripts become steps, either all at once or one at a time from a stream.
 * parseScript() is all or nothing: one bad line yields an error and no steps. ScriptReader hands
 * out the good steps first and meets the error only on reaching its line. Both count lines from 1,
 * including blank lines and comments, so an error points at the right place in the text.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "host/Script.h"

using lwhost::parseScript;
using lwhost::parseScriptLine;
using lwhost::Point;
using lwhost::ScriptReader;
using lwhost::StepKind;

TEST(ScriptParser, EachStepKind) {
    const char* text =
        "# a comment line\n"
        "\n"
        "wait 1.5\n"
        "frames 12\n"
        "down 100 200.5\n"
        "  move -3 4   # trailing comment\n"
        "up 5 6\n"
        "swipe 1 2 3 4 5 6\n"
        "back\n"
        "background\n"
        "foreground\n"
        "snapshot out/pic.png\n"
        "state\n"
        "quit\n";
    auto r = parseScript(text);
    ASSERT_FALSE(r.error) << r.error->describe();
    // The text has 14 lines, and the comment and the blank line produce no step.
    ASSERT_EQ(r.steps.size(), 12u);
    const StepKind kinds[] = {StepKind::Wait,     StepKind::Frames,     StepKind::Down,
                              StepKind::Move,     StepKind::Up,         StepKind::Swipe,
                              StepKind::Back,     StepKind::Background, StepKind::Foreground,
                              StepKind::Snapshot, StepKind::State,      StepKind::Quit};
    for (size_t i = 0; i < r.steps.size(); ++i) EXPECT_EQ(r.steps[i].kind, kinds[i]) << i;

    EXPECT_DOUBLE_EQ(r.steps[0].seconds, 1.5);
    EXPECT_EQ(r.steps[0].line, 3);
    EXPECT_EQ(r.steps[1].frames, 12);
    // The touch steps share the path field: down, move and up store one point, while swipe stores
    // each pair, so its six numbers make three points.
    EXPECT_EQ(r.steps[2].path, (std::vector<Point>{{100, 200.5f}}));
    EXPECT_EQ(r.steps[3].path, (std::vector<Point>{{-3, 4}}));
    EXPECT_EQ(r.steps[3].line, 6);
    EXPECT_EQ(r.steps[4].path, (std::vector<Point>{{5, 6}}));
    EXPECT_EQ(r.steps[5].path, (std::vector<Point>{{1, 2}, {3, 4}, {5, 6}}));
    EXPECT_EQ(r.steps[9].file, "out/pic.png");
    EXPECT_EQ(r.steps[11].line, 14);
}

TEST(ScriptParser, CrLfLinesAndZeroValues) {
    // The carriage return must not stick to the last word, or "state" would be unknown and "0" a
    // bad number. Zero is valid for both counts, unlike negative values.
    auto r = parseScript("wait 0\r\nframes 0\r\nstate\r\n");
    ASSERT_FALSE(r.error) << r.error->describe();
    ASSERT_EQ(r.steps.size(), 3u);
    EXPECT_EQ(r.steps[0].seconds, 0);
    EXPECT_EQ(r.steps[1].frames, 0);
}

// The expected text is only a fragment of the message, so the rest of the wording can change
// freely.
struct BadLine {
    const char* text;
    const char* expectedInMessage;
};

class ScriptParserBadLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(ScriptParserBadLine, FailsWithItsLineNumber) {
    const BadLine& c = GetParam();
    // Two good lines and a comment before the bad one: it is line 4.
    std::string text = std::string("frames 1\n# note\nstate\n") + c.text + "\nquit\n";
    auto r = parseScript(text);
    ASSERT_TRUE(r.error) << c.text;
    EXPECT_EQ(r.error->line, 4) << c.text;
    // The two good steps before the bad line are dropped too.
    EXPECT_TRUE(r.steps.empty());
    EXPECT_NE(r.error->message.find(c.expectedInMessage), std::string::npos)
        << "message: " << r.error->message;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(r.error->describe().rfind("script line 4: ", 0), 0u) << r.error->describe();
}

// Step names are case-sensitive, frame counts must be whole, and "nan" is refused although common
// number parsers accept it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptParserBadLine,
    ::testing::Values(BadLine{"jump 1 2", "unknown step 'jump'"},
                      BadLine{"Wait 1", "unknown step 'Wait'"}, BadLine{"wait", "'wait' needs"},
                      BadLine{"wait soon", "'soon'"}, BadLine{"wait -1", "'-1'"},
                      BadLine{"wait 1 2", "takes only"}, BadLine{"wait nan", "'nan'"},
                      BadLine{"frames 2.5", "'2.5'"}, BadLine{"frames -3", "'-3'"},
                      BadLine{"frames", "'frames' needs"}, BadLine{"down 10", "two coordinates"},
                      BadLine{"move x 3", "'x'"}, BadLine{"up 1 2 3", "takes only"},
                      BadLine{"down 1 2abc", "'2abc'"}, BadLine{"swipe 1 2", "at least two points"},
                      BadLine{"swipe 1 2 3 4 5", "even number"},
                      BadLine{"swipe 1 2 3 four", "'four'"}, BadLine{"snapshot", "file name"},
                      BadLine{"back now", "no arguments"}, BadLine{"state 1", "no arguments"},
                      BadLine{"quit please", "no arguments"}),
    [](const ::testing::TestParamInfo<BadLine>& info) {
        std::string name;
        // Test names allow only letters, digits and underscores, so "wait -1" becomes "wait__1".
        // The index added at the end, here "_4", keeps names distinct when different texts reduce
        // to the same letters.
        for (const char* p = info.param.text; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name + "_" + std::to_string(info.index);
    });

// A line can give neither a step nor an error, so callers must check both.
TEST(ScriptParser, BlankAndCommentLinesYieldNothing) {
    for (const char* text : {"", "   ", "\t", "# just a note", "   # indented note"}) {
        auto r = parseScriptLine(text, 7);
        EXPECT_FALSE(r.step) << text;
        EXPECT_FALSE(r.error) << text;
    }
}

TEST(ScriptReader, ReadsStepByStepAndStopsAtTheBadLine) {
    std::istringstream in("frames 2\n\n# c\ndown 1 2\nbogus\nstate\n");
    ScriptReader reader(in);
    auto a = reader.next();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->kind, StepKind::Frames);
    auto b = reader.next();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->kind, StepKind::Down);
    EXPECT_EQ(b->line, 4);
    // An empty result means either a bad line or the end of the stream; error() tells them apart.
    EXPECT_FALSE(reader.next());
    ASSERT_TRUE(reader.error());
    EXPECT_EQ(reader.error()->line, 5);
    // After an error nothing more is read.
    EXPECT_FALSE(reader.next());
}

TEST(ScriptReader, EndOfStreamIsNotAnError) {
    // The last line counts even without a newline after it.
    std::istringstream in("state");
    ScriptReader reader(in);
    ASSERT_TRUE(reader.next());
    EXPECT_FALSE(reader.next());
    EXPECT_FALSE(reader.error());
}
