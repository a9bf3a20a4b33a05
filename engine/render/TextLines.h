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

// Splits the first `count` space-separated tokens off `text`; `rest` gets what follows
// (leading spaces removed, the remainder verbatim). Returns false when fewer are present.
bool splitTokens(const std::string& text, size_t count, std::vector<std::string>& tokens,
                 std::string& rest);

// Every space-separated token of `text`.
std::vector<std::string> tokens(const std::string& text);

bool parseInt(const std::string& s, int& out);
bool parseFloat(const std::string& s, float& out);

}  // namespace lw::textfile
