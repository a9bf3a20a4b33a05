/*
 * Turns script text into Step values, one line at a time. Both ways in use parseScriptLine():
 * parseScript() takes the whole text and gives either all its steps or one error, while
 * ScriptReader hands out steps as lines arrive, so earlier steps may have run before a bad line is
 * met. A line is split into words, its first word is looked up in a table, and the rest are
 * checked for that kind. Argument counts and number formats are settled here, so the code that
 * runs a step can index its path directly.
 */
#include "host/Script.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace lwhost {
namespace {

struct KindName {
    StepKind kind;
    std::string_view name;
};

// Serves both directions, parsing and stepName(). A new step kind needs a row here, or its word is
// reported as unknown.
constexpr KindName kKinds[] = {
    {StepKind::Wait, "wait"},
    {StepKind::Frames, "frames"},
    {StepKind::Down, "down"},
    {StepKind::Move, "move"},
    {StepKind::Up, "up"},
    {StepKind::Swipe, "swipe"},
    {StepKind::Back, "back"},
    {StepKind::Background, "background"},
    {StepKind::Foreground, "foreground"},
    {StepKind::Snapshot, "snapshot"},
    {StepKind::State, "state"},
    {StepKind::Quit, "quit"},
};

bool isSpace(char c) {
    // Counting '\r' as space lets files with CRLF line ends parse, since lines are cut at '\n'
    // alone.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Splits a line into words; a word that starts with '#' ends the line.
std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) ++i;
        // Tested only at the start of a word: "snapshot a#1.png # note" gives "snapshot" and
        // "a#1.png". There is no quoting, so a file name cannot contain spaces.
        if (i >= text.size() || text[i] == '#') break;
        size_t start = i;
        while (i < text.size() && !isSpace(text[i])) ++i;
        words.emplace_back(text.substr(start, i - start));
    }
    return words;
}

bool parseNumber(const std::string& word, double& out) {
    if (word.empty()) return false;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    // The whole word must be used up, so "1.5s" fails. The finite test turns away "inf" and "nan",
    // which strtod accepts. out is written only on success.
    if (end != word.c_str() + word.size() || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool parseCount(const std::string& word, long& out) {
    // strtol would accept a sign, so it is refused first; "+5" fails as well as "-5". "1e3" fails
    // later because parsing stops at the 'e'.
    if (word.empty() || word[0] == '-' || word[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    if (end != word.c_str() + word.size() || errno == ERANGE) return false;
    out = v;
    return true;
}

LineResult fail(int line, std::string message) {
    LineResult r;
    r.error = ScriptError{line, std::move(message)};
    return r;
}

}  // namespace

std::string ScriptError::describe() const {
    return "script line " + std::to_string(line) + ": " + message;
}

std::string_view stepName(StepKind kind) {
    for (const auto& k : kKinds)
        if (k.kind == kind) return k.name;
    return "?";
}

LineResult parseScriptLine(std::string_view text, int lineNumber) {
    const std::vector<std::string> words = splitWords(text);
    // A blank or comment line yields neither a step nor an error, and callers skip it while still
    // counting it.
    if (words.empty()) return {};

    const std::string& name = words[0];
    const KindName* found = nullptr;
    for (const auto& k : kKinds)
        if (k.name == name) found = &k;
    if (!found) return fail(lineNumber, "unknown step '" + name + "'");

    Step step;
    step.kind = found->kind;
    step.line = lineNumber;
    const size_t argc = words.size() - 1;
    const std::string stepWord(found->name);

    // Returns a ready error when the count is wrong and nothing when it is right, so each case can
    // return it directly.
    auto wantArgs = [&](size_t n, const char* what) -> std::optional<LineResult> {
        if (argc < n) return fail(lineNumber, "'" + stepWord + "' needs " + what);
        if (argc > n) return fail(lineNumber, "'" + stepWord + "' takes only " + what);
        return std::nullopt;
    };

    switch (step.kind) {
        case StepKind::Wait: {
            if (auto e = wantArgs(1, "a number of seconds")) return *e;
            double s = 0;
            if (!parseNumber(words[1], s) || s < 0)
                return fail(lineNumber,
                            "'wait' needs a number of seconds >= 0, not '" + words[1] + "'");
            step.seconds = s;
            break;
        }
        case StepKind::Frames: {
            if (auto e = wantArgs(1, "a frame count")) return *e;
            long n = 0;
            if (!parseCount(words[1], n))
                return fail(lineNumber,
                            "'frames' needs a whole number >= 0, not '" + words[1] + "'");
            step.frames = n;
            break;
        }
        case StepKind::Down:
        case StepKind::Move:
        case StepKind::Up: {
            if (auto e = wantArgs(2, "two coordinates X Y")) return *e;
            double x = 0, y = 0;
            for (size_t i = 1; i <= 2; ++i) {
                double& v = i == 1 ? x : y;
                if (!parseNumber(words[i], v))
                    return fail(lineNumber, "'" + stepWord + "' needs numeric coordinates, not '" +
                                                words[i] + "'");
            }
            step.path.push_back({static_cast<float>(x), static_cast<float>(y)});
            break;
        }
        case StepKind::Swipe: {
            if (argc < 4) return fail(lineNumber, "'swipe' needs at least two points X1 Y1 X2 Y2");
            // An odd count would leave an X without its Y. The count is checked before any number
            // is parsed.
            if (argc % 2 != 0)
                return fail(lineNumber,
                            "'swipe' needs an even number of coordinates (X Y pairs), got " +
                                std::to_string(argc));
            // Visits the X positions: with four coordinates i is 1, then 3, and words[i + 1] is
            // the matching Y.
            for (size_t i = 1; i + 1 <= argc; i += 2) {
                double x = 0, y = 0;
                for (size_t j = i; j <= i + 1; ++j) {
                    double& v = j == i ? x : y;
                    if (!parseNumber(words[j], v))
                        return fail(lineNumber,
                                    "'swipe' needs numeric coordinates, not '" + words[j] + "'");
                }
                step.path.push_back({static_cast<float>(x), static_cast<float>(y)});
            }
            break;
        }
        case StepKind::Snapshot: {
            if (auto e = wantArgs(1, "a file name")) return *e;
            step.file = words[1];
            break;
        }
        case StepKind::Back:
        case StepKind::Background:
        case StepKind::Foreground:
        case StepKind::State:
        case StepKind::Quit:
            if (argc != 0) return fail(lineNumber, "'" + stepWord + "' takes no arguments");
            break;
    }
    LineResult r;
    r.step = std::move(step);
    return r;
}

ScriptParseResult parseScript(std::string_view text) {
    ScriptParseResult result;
    int line = 0;
    size_t pos = 0;
    // The <= lets an empty text, or the empty piece after a final newline, count as one last blank
    // line. For "quit\n" the second pass starts at 5, the text's size, and finds nothing.
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        ++line;
        LineResult r = parseScriptLine(text.substr(pos, end - pos), line);
        if (r.error) {
            // Drops the steps already parsed, so a script with a mistake anywhere never runs in
            // part.
            result.steps.clear();
            result.error = r.error;
            return result;
        }
        if (r.step) result.steps.push_back(std::move(*r.step));
        // Needed to end the loop: without a further newline, end is the text's size and no line
        // follows.
        if (end == text.size()) break;
        pos = end + 1;
    }
    return result;
}

std::optional<Step> ScriptReader::next() {
    // An error is final: later calls return nothing and read no more of the stream. Callers must
    // check error() to tell this from the end of input.
    if (error_) return std::nullopt;
    std::string text;
    // Loops past blank and comment lines so that an empty result means the end or an error, not a
    // line without a step.
    while (std::getline(in_, text)) {
        ++line_;
        LineResult r = parseScriptLine(text, line_);
        if (r.error) {
            error_ = r.error;
            return std::nullopt;
        }
        if (r.step) return r.step;
    }
    return std::nullopt;
}

}  // namespace lwhost
