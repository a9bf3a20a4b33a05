/*
 * Turns the text of a sprite sheet into a texture path and a list of pixel frames. headedLines
 * checks the header and drops comments and blank lines, then one loop picks a branch by the first
 * token of each remaining line. Results gather in a local SheetFile that is moved to the caller
 * only after the last line has passed. Whether a frame fits its picture is not checked here, since
 * the picture's size is unknown; SpriteFrameCache does that.
 */
#include "engine/render/SheetFile.h"

#include <set>

#include "engine/render/TextLines.h"

namespace lw {

bool parseSheetFile(const std::string& content, SheetFile& out, std::string* err) {
    auto fail = [&](int line, const std::string& why) {
        return textfile::lineError(err, line, why);
    };
    std::vector<textfile::Line> lines;
    if (!textfile::headedLines(content, "lwsheet 1", "sheet", lines, err)) return false;
    SheetFile sheet;
    bool haveTexture = false;
    std::set<std::string> names;
    std::vector<std::string> tok;
    std::string rest;
    // Starts at 1 because headedLines leaves the header at index 0.
    for (size_t i = 1; i < lines.size(); ++i) {
        const auto& ln = lines[i];
        if (!textfile::splitTokens(ln.text, 1, tok, rest))
            return fail(ln.number, "empty line");  // unreachable: lines are trimmed
        if (tok[0] == "texture") {
            if (haveTexture) return fail(ln.number, "second \"texture\" line");
            if (rest.empty()) return fail(ln.number, "\"texture\" without a path");
            sheet.texture = rest;
            haveTexture = true;
        } else if (tok[0] == "frame") {
            // Splits the same line again with five tokens, so that rest becomes the name: "frame 0
            // 8 32 16 hero/walk 1" gives x 0, y 8, w 32, h 16 and the name "hero/walk 1".
            if (!textfile::splitTokens(ln.text, 5, tok, rest) || rest.empty())
                return fail(ln.number, "expected \"frame <x> <y> <w> <h> <name>\"");
            SheetFrameDef f;
            if (!textfile::parseInt(tok[1], f.x) || !textfile::parseInt(tok[2], f.y) ||
                !textfile::parseInt(tok[3], f.w) || !textfile::parseInt(tok[4], f.h))
                return fail(ln.number, "frame position and size must be integers");
            if (f.x < 0 || f.y < 0) return fail(ln.number, "negative frame position");
            if (f.w <= 0 || f.h <= 0) return fail(ln.number, "frame size must be above zero");
            f.name = rest;
            if (!names.insert(f.name).second)
                return fail(ln.number, "frame \"" + f.name + "\" named twice");
            sheet.frames.push_back(std::move(f));
        } else if (tok[0] == "lwsheet") {
            return fail(ln.number, "second header");
        } else {
            return fail(ln.number, "unknown item \"" + tok[0] + "\"");
        }
    }
    out = std::move(sheet);
    return true;
}

}  // namespace lw
