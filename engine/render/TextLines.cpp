/*
 * Cuts text into trimmed, numbered lines and then into tokens and numbers for the line-based
 * parsers. headedLines is the entry for a format with a header and builds on meaningfulLines; the
 * caller then splits each line with splitTokens or tokens and converts fields with parseInt or
 * parseFloat. Failures come back as false, and the number kept in each Line lets lineError say
 * where.
 */
#include "engine/render/TextLines.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace lw::textfile {

namespace {
bool isSpace(char c) {
    // '\n' is missing because lines are already split on it; '\r' is here so that trimming also
    // removes the rest of a "\r\n" line end.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
}  // namespace

std::vector<Line> meaningfulLines(std::string_view content) {
    std::vector<Line> out;
    // A byte-order mark left in place would become part of the first line and make the header
    // comparison fail. The casts matter where char is signed, as 0xEF would then read as a
    // negative value.
    if (content.size() >= 3 && static_cast<unsigned char>(content[0]) == 0xEF &&
        static_cast<unsigned char>(content[1]) == 0xBB &&
        static_cast<unsigned char>(content[2]) == 0xBF)
        content.remove_prefix(3);
    int number = 0;
    size_t pos = 0;
    while (pos <= content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string_view::npos) end = content.size();
        // Counts blank and comment lines too, so that reported numbers match the file as an editor
        // shows it.
        ++number;
        std::string_view line = content.substr(pos, end - pos);
        size_t a = 0, b = line.size();
        while (a < b && isSpace(line[a])) ++a;
        while (b > a && isSpace(line[b - 1])) --b;
        line = line.substr(a, b - a);
        if (!line.empty() && line[0] != '#') out.push_back({number, std::string(line)});
        if (end == content.size()) break;
        pos = end + 1;
    }
    return out;
}

bool lineError(std::string* err, int line, const std::string& why) {
    if (err) *err = "line " + std::to_string(line) + ": " + why;
    return false;
}

bool headedLines(std::string_view content, const std::string& header, const std::string& what,
                 std::vector<Line>& lines, std::string* err) {
    lines = meaningfulLines(content);
    if (lines.empty()) {
        if (err) *err = "empty " + what + ": no \"" + header + "\" header";
        return false;
    }
    if (lines[0].text != header)
        return lineError(err, lines[0].number, "expected \"" + header + "\"");
    return true;
}

bool splitTokens(const std::string& text, size_t count, std::vector<std::string>& tokens,
                 std::string& rest) {
    tokens.clear();
    size_t i = 0, n = text.size();
    while (tokens.size() < count) {
        while (i < n && isSpace(text[i])) ++i;
        // On this failure tokens holds the ones found so far and rest is left unchanged.
        if (i >= n) return false;
        size_t s = i;
        while (i < n && !isSpace(text[i])) ++i;
        tokens.emplace_back(text.substr(s, i - s));
    }
    while (i < n && isSpace(text[i])) ++i;
    rest = text.substr(i);
    return true;
}

std::vector<std::string> tokens(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0, n = text.size();
    while (true) {
        while (i < n && isSpace(text[i])) ++i;
        if (i >= n) break;
        size_t s = i;
        while (i < n && !isSpace(text[i])) ++i;
        out.emplace_back(text.substr(s, i - s));
    }
    return out;
}

bool parseInt(const std::string& s, int& out) {
    if (s.empty()) return false;
    // strtol sets errno on overflow but never clears it, so an older error would otherwise be
    // taken for one of this call.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // A non-zero *end means leftover characters, so "12px" and "abc" both fail. The explicit
    // limits are needed where long is wider than int; they also turn away -2147483648.
    if (errno != 0 || *end != '\0' || v < -2147483647L || v > 2147483647L) return false;
    out = static_cast<int>(v);
    return true;
}

bool parseFloat(const std::string& s, float& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // strtod accepts "inf" and "nan" without an error, so isfinite has to reject them.
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    out = static_cast<float>(v);
    return true;
}

}  // namespace lw::textfile
