#pragma once
// Line splitting shared by the engine's text file formats: UTF-8, an optional byte-order
// mark, "\n" or "\r\n" line ends, '#' at the start of a line (after spaces) marks a comment,
// blank lines are ignored.
#include <string>
#include <string_view>
#include <vector>

namespace lw::textfile {

struct Line {
    int number;        // 1-based line number in the file
    std::string text;  // without the line end, leading and trailing spaces
};

std::vector<Line> meaningfulLines(std::string_view content);

// Sets *err (when given) to "line <line>: <why>" and returns false.
bool lineError(std::string* err, int line, const std::string& why);

// The meaningful lines of a file whose first one must be `header` exactly ("lwsheet 1"); lines
// keeps it at index 0. An empty file fails with "empty <what>: no "<header>" header", another
// first line with "line N: expected "<header>"".
bool headedLines(std::string_view content, const std::string& header, const std::string& what,
                 std::vector<Line>& lines, std::string* err);

// Splits the first `count` space-separated tokens off `text`; `rest` gets what follows
// (leading spaces removed, the remainder verbatim). Returns false when fewer are present.
bool splitTokens(const std::string& text, size_t count, std::vector<std::string>& tokens,
                 std::string& rest);

// Every space-separated token of `text`.
std::vector<std::string> tokens(const std::string& text);

bool parseInt(const std::string& s, int& out);
bool parseFloat(const std::string& s, float& out);

}  // namespace lw::textfile
