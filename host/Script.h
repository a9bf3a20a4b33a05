// The host's script language: one step per line, positions in design units.
//
//   wait SECONDS          advance the game by that much time (frames of the frame interval)
//   frames N              run N frames
//   down X Y              finger down (touch id 0)
//   move X Y              finger moves
//   up X Y                finger up
//   swipe X1 Y1 X2 Y2 ... down at the first point, moves along the path, up at the last
//   back                  the back key (released)
//   background            the app leaves the foreground
//   foreground            the app comes back
//   snapshot FILE.png     writes the framebuffer as a PNG picture
//   state                 prints one JSON line of what the game shows
//   quit                  ends the run
//
// A '#' that starts a word begins a comment that runs to the end of the line; blank lines are
// allowed. A line that does not parse yields a ScriptError with its line number.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lwhost {

struct Point {
    float x = 0;
    float y = 0;
    bool operator==(const Point&) const = default;
};

enum class StepKind {
    Wait,
    Frames,
    Down,
    Move,
    Up,
    Swipe,
    Back,
    Background,
    Foreground,
    Snapshot,
    State,
    Quit,
};

/// One parsed step. Only the fields of its kind are meaningful.
struct Step {
    StepKind kind = StepKind::Frames;
    int line = 0;             ///< 1-based line number in the script
    double seconds = 0;       ///< Wait
    long frames = 0;          ///< Frames
    std::vector<Point> path;  ///< Down/Move/Up: one point; Swipe: two or more
    std::string file;         ///< Snapshot
};

struct ScriptError {
    int line = 0;
    std::string message;
    /// "script line N: message"
    std::string describe() const;
};

/// Result of parsing one line: a step, nothing (blank or comment), or an error.
struct LineResult {
    std::optional<Step> step;
    std::optional<ScriptError> error;
};

/// Parses one line of a script. `lineNumber` is reported in steps and errors.
LineResult parseScriptLine(std::string_view text, int lineNumber);

/// Parses a whole script. On the first bad line, returns its error and no steps.
struct ScriptParseResult {
    std::vector<Step> steps;
    std::optional<ScriptError> error;
};
ScriptParseResult parseScript(std::string_view text);

/// Reads steps one line at a time from a stream (standard input), so that each step can run
/// as soon as its line arrives.
class ScriptReader {
public:
    explicit ScriptReader(std::istream& in) : in_(in) {}
    /// The next step, or nothing at the end of the stream or on a bad line (see error()).
    std::optional<Step> next();
    const std::optional<ScriptError>& error() const { return error_; }

private:
    std::istream& in_;
    int line_ = 0;
    std::optional<ScriptError> error_;
};

/// The name of a step kind as written in scripts.
std::string_view stepName(StepKind kind);

}  // namespace lwhost
