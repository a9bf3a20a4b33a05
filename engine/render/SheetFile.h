#pragma once
// The sprite-frame sheet file.
//
// UTF-8 text, one item per line; '#' starts a comment line and blank lines are ignored:
//
//     lwsheet 1
//     texture <image path of the sheet picture, resolved through the search paths>
//     frame <x> <y> <w> <h> <frame name>
//
// x, y is the top-left pixel of the frame in the picture (origin top-left, y down); w and h
// are its size in pixels (both above zero). The frame name is the rest of the line after the
// four integers, taken verbatim (it may contain spaces and slashes; spaces at the end of
// the line are dropped). No rotation, no
// trimming. The header line comes first; "texture" at most once; a frame name at most once.
#include <string>
#include <vector>

namespace lw {

struct SheetFrameDef {
    std::string name;
    int x = 0, y = 0, w = 0, h = 0;
};

struct SheetFile {
    std::string texture;  // empty when the file names none
    std::vector<SheetFrameDef> frames;
};

/// Parses a whole sheet. On a malformed line returns false with "line N: reason" in err and
/// leaves `out` untouched.
bool parseSheetFile(const std::string& content, SheetFile& out, std::string* err);

}  // namespace lw
