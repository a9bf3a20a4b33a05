/*
 * Reads asset files for tests: CSV tables, text sheets and node files, and the headers of images
 * and sounds. Tables are loaded through the engine's CSV reader, while describe() reads the same
 * file again as raw bytes, so that tableFaults() can compare what the reader kept with what the
 * file holds. The text parsers report through ok and error, and the binary ones take a file's
 * bytes and return nothing when they cannot make sense of them. frameIndex() joins these parts: it
 * walks a table, parses the sheets it names and builds the lookup behind frameSize(). Named tables
 * and the index are kept for the life of the process, so later changes on disk go unseen.
 */
#include "tests/assets/asset_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "csvreader/CsvReader.h"
#include "engine/services/FileUtils.h"
#include "engine/services/Value.h"

namespace lwassets {

// Binary mode leaves every byte as it is, which the line splitting and the header parsers depend
// on. Nothing is returned only when the file cannot be opened; an empty file gives an empty
// string.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool fileExists(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts, while a directory does not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string resPath(const std::string& relative) {
    return std::string(LW_RES_DIR) + "/" + relative;
}

// Empty fields are kept, but an empty text has no fields at all: "a,,b" gives "a", "" and "b",
// "a," gives "a" and "", and "" gives an empty list.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    std::string cur;
    for (char c : text) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// Leaves the conversion to the engine's Value, so odd or empty text turns into the same number as
// in code that reads it through Value.
int atoiLike(const std::string& text) {
    return lw::Value(text).asInt();
}

double strtodLike(const std::string& text) {
    return lw::Value(text).asDouble();
}

namespace {

// Points the engine's search path at res/ once, as the game's start-up does.
void useResSearchPath() {
    // The initializer of a local static runs once, so later calls leave the search path alone even
    // if something else has changed it.
    static const bool done = [] {
        lw::FileUtils::getInstance()->setSearchPaths({std::string(LW_RES_DIR) + "/"});
        return true;
    }();
    (void)done;
}

// The first field of every line holding text after the three header lines. A line ends at CR
// or LF and a NUL ends the text, as for the reader.
std::vector<std::string> dataLineIds(std::string text, std::size_t* longest) {
    // Without a NUL, find returns npos and substr keeps the whole text.
    text = text.substr(0, text.find('\0'));
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    std::vector<std::string> ids;
    int lineNo = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", i), text.size());
        *longest = std::max(*longest, end - i);
        // The gap between the CR and LF of one line end is an empty piece, as is a blank line. The
        // test for length comes first, so such pieces do not raise lineNo, and the fourth line
        // with text is the first one listed.
        if (end > i && ++lineNo > 3) {
            const std::string line = text.substr(i, end - i);
            ids.push_back(line.substr(0, line.find(',')));
        }
        i = end + 1;
    }
    return ids;
}

// The returned table only borrows the file pointer, which may be null. If the raw bytes cannot be
// read, the fields drawn from them keep their defaults.
Table describe(const HCSVFile* file, const std::string& path) {
    Table t;
    t.file = file;
    const auto bytes = readFile(path);
    if (bytes) {
        t.hasBom = bytes->starts_with("\xEF\xBB\xBF");
        t.lineIds = dataLineIds(*bytes, &t.longestLine);
    }
    return t;
}

}  // namespace

// Tries the ids from 0 to size() - 1, so a row with a higher id is left out: with a size of 3 and
// rows 0, 1 and 5 the result is 0 and 1.
std::vector<int> Table::ids() const {
    std::vector<int> out;
    for (int id = 0; id < size(); ++id) {
        if (hasRow(id)) out.push_back(id);
    }
    return out;
}

const std::vector<std::string>& Table::names() const {
    // Gives the returned reference something lasting to point at when there is no file.
    static const std::vector<std::string> none;
    return file ? file->getColumnNames() : none;
}

// A missing table and an unknown column both give an empty string, so an empty result does not
// prove that the column exists.
std::string Table::cell(int id, const std::string& name) const {
    if (!file) return "";
    const CsvRow row = file->getRowData(id);
    const auto it = row.find(name);
    return it == row.end() ? "" : it->second.asString();
}

// A table that failed to load is cached too and is not tried again. Map entries do not move when
// others are added, so the returned reference stays valid.
const Table& loadTable(const std::string& name) {
    static std::map<std::string, Table> cache;
    const auto hit = cache.find(name);
    if (hit != cache.end()) return hit->second;
    // Has to come before fullPathForFilename, which resolves the name through the search path.
    useResSearchPath();
    const HCSVFile* file = CsvReader::getInstance()->getCSVFileByName(name.c_str());
    const std::string path =
        lw::FileUtils::getInstance()->fullPathForFilename("config/csv/" + name + ".csv");
    return cache.emplace(name, describe(file, path)).first->second;
}

Table openTable(const std::string& path) {
    auto file = std::make_shared<HCSVFile>();
    file->openFile(path.c_str());
    Table t = describe(file.get(), path);
    // Moving the shared pointer leaves the HCSVFile where it is, so t.file stays valid for as long
    // as t.owned holds it.
    t.owned = std::move(file);
    return t;
}

// An empty result means that every check passed. The checks that walk lines or rows stop at their
// first fault, since one shifted id would make all the later ones wrong as well.
std::vector<std::string> tableFaults(const Table& t) {
    std::vector<std::string> faults;
    if (!t.hasBom) faults.push_back("no UTF-8 byte-order mark: the reader takes it for GB2312");
    // The checks further down dereference t.file, so a table that did not load has to leave here.
    if (!t.loaded()) {
        faults.push_back("the reader did not load it");
        return faults;
    }
    const auto& f = *t.file;
    if (f.getColumnTypes().size() != f.getColumnNames().size() ||
        f.getThirdHeader().size() != f.getColumnNames().size()) {
        faults.push_back("the three header lines differ in field count");
    }
    // Compares the raw line count with the reader's: lines with the ids 0, 1, 1 and 2 are four
    // lines but three rows kept.
    if (static_cast<std::size_t>(t.size()) != t.lineIds.size()) {
        faults.push_back(std::to_string(t.lineIds.size()) + " lines, " + std::to_string(t.size()) +
                         " rows kept: a wrong field count ends the table, a repeated id is "
                         "skipped");
    }
    if (t.longestLine >= static_cast<std::size_t>(HCSVFile::kLineBufferSize)) {
        faults.push_back("a line of " + std::to_string(t.longestLine) +
                         " bytes: the reader cuts it and reads the rest as the next line");
    }
    for (std::size_t i = 0; i < t.lineIds.size(); ++i) {
        if (t.lineIds[i] != std::to_string(i)) {
            faults.push_back("line " + std::to_string(i + 4) + " holds id '" + t.lineIds[i] +
                             "', not " + std::to_string(i));
            break;
        }
    }
    // Asks the reader this time instead of the raw text, so a gap shows even when the row count
    // looks right.
    for (int id = 0; id < t.size(); ++id) {
        if (!t.hasRow(id)) {
            faults.push_back("no row " + std::to_string(id));
            break;
        }
    }
    const std::set<std::string> unique(t.names().begin(), t.names().end());
    if (unique.size() != t.names().size()) {
        faults.push_back("a repeated column name hides the earlier one");
    }
    return faults;
}

namespace {

// Since blank lines and those starting with # are dropped here, comments may stand above the
// header line the parsers expect first. A # further along a line is ordinary text.
std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        out.push_back(line);
    }
    return out;
}

// The rest of the line after the stream's position, leading blanks skipped.
std::string restOf(std::istringstream& in) {
    std::string rest;
    // At the end of the line getline fails and rest stays empty, which the callers see as no name
    // or picture given.
    std::getline(in, rest);
    const auto start = rest.find_first_not_of(' ');
    return start == std::string::npos ? "" : rest.substr(start);
}

}  // namespace

// Stops at the first bad line with error set; ok is set only at the very end, so a caller must
// check it before using the frames read so far.
Sheet parseSheet(const std::string& text) {
    Sheet s;
    const auto lines = textLines(text);
    if (lines.empty() || lines[0] != "lwsheet 1") {
        s.error = "missing 'lwsheet 1' header";
        return s;
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        std::string word;
        in >> word;
        if (word == "texture") {
            s.texture = restOf(in);
        } else if (word == "frame") {
            // The name comes last so that it may hold blanks: "frame 0 0 64 32 hero idle.png"
            // gives w 64, h 32 and the name "hero idle.png".
            SheetFrame f;
            if (!(in >> f.x >> f.y >> f.w >> f.h)) {
                s.error = "bad frame line: " + lines[i];
                return s;
            }
            f.name = restOf(in);
            if (f.name.empty()) {
                s.error = "frame without a name: " + lines[i];
                return s;
            }
            s.frames.push_back(f);
        } else {
            s.error = "unknown line: " + lines[i];
            return s;
        }
    }
    if (s.texture.empty()) {
        s.error = "no texture line";
        return s;
    }
    s.ok = true;
    return s;
}

NodeFile parseNode(const std::string& text) {
    NodeFile f;
    const auto lines = textLines(text);
    if (lines.empty() || lines[0] != "lwnode 1") {
        f.error = "missing 'lwnode 1' header";
        return f;
    }
    // Serves both as the list of known properties and as the number of values each one must have.
    const std::map<std::string, std::size_t> arity = {{"position", 2}, {"scale", 2},
                                                      {"rotation", 1}, {"opacity", 1},
                                                      {"visible", 1},  {"anchor", 2}};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        std::string word;
        in >> word;
        // Records the reason with the offending line and returns a copy of f, so that "return
        // fail(...)" ends the parse with ok not set.
        auto fail = [&](const std::string& why) {
            f.error = why + ": " + lines[i];
            return f;
        };
        if (word == "size") {
            if (!(in >> f.width >> f.height)) return fail("bad size");
        } else if (word == "node") {
            NodeEntry n;
            if (!(in >> n.id >> n.parent >> n.kind >> n.x >> n.y >> n.z)) return fail("bad node");
            if (n.kind != "group" && n.kind != "sprite") return fail("bad node kind");
            // Unlike a frame's name, the picture may be missing; it is then empty and no error.
            n.picture = restOf(in);
            f.nodes.push_back(n);
        } else if (word == "prop" || word == "key") {
            // Both kinds of line share this path, but only key carries a frame number and only
            // prop may name an anchor. "key 3 10 position 5 8" reads as id 3, frame 10 and two
            // values, the count that position asks for.
            NodeKey k;
            if (!(in >> k.id)) return fail("bad id");
            if (word == "key" && !(in >> k.frame)) return fail("bad frame");
            if (!(in >> k.property)) return fail("no property");
            const auto a = arity.find(k.property);
            if (a == arity.end() || (word == "key" && k.property == "anchor"))
                return fail("bad property");
            double v = 0;
            while (in >> v) k.values.push_back(v);
            if (k.values.size() != a->second) return fail("bad value count");
            // A prop line is checked just as strictly, but its values are not kept in the result.
            if (word == "key") f.keys.push_back(k);
        } else if (word == "timeline") {
            if (!(in >> f.frameCount >> f.fps)) return fail("bad timeline");
        } else if (word == "clip") {
            std::string name;
            int a = 0, b = 0;
            if (!(in >> name >> a >> b)) return fail("bad clip");
            // A later clip line with the same name replaces the earlier one.
            f.clips[name] = {a, b};
        } else {
            return fail("unknown line");
        }
    }
    f.ok = true;
    return f;
}

namespace {

// Most significant byte first: 00 00 01 40 gives 320. Each byte passes through uint8_t because a
// signed char of 0x80 or more would spread its sign over the higher bits. The caller makes sure
// that four bytes exist at this position.
std::uint32_t be32(const std::string& b, std::size_t at) {
    return (std::uint32_t(std::uint8_t(b[at])) << 24) |
           (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

std::uint32_t be16(const std::string& b, std::size_t at) {
    return (std::uint32_t(std::uint8_t(b[at])) << 8) | std::uint32_t(std::uint8_t(b[at + 1]));
}

// Least significant byte first, so here 40 01 00 00 gives 320.
std::uint32_t le32(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 16) |
           (std::uint32_t(std::uint8_t(b[at + 3])) << 24);
}

std::uint32_t le16(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | (std::uint32_t(std::uint8_t(b[at + 1])) << 8);
}

}  // namespace

std::optional<ImageSize> imageSize(const std::string& b) {
    // A PNG starts with its 8-byte signature, then the IHDR chunk's length and type; width and
    // height follow at 16 and 20, so 24 bytes are enough.
    if (b.size() >= 24 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 &&
        b.compare(12, 4, "IHDR") == 0) {
        return ImageSize{static_cast<int>(be32(b, 16)), static_cast<int>(be32(b, 20))};
    }
    if (b.size() >= 4 && std::uint8_t(b[0]) == 0xFF && std::uint8_t(b[1]) == 0xD8) {
        // Walks the JPEG segments after the two-byte start marker. A segment's length counts its
        // own two bytes but not the marker, hence the step of 2 + len: one at 2 with length 16
        // leads to 20.
        std::size_t i = 2;
        while (i + 4 <= b.size()) {
            if (std::uint8_t(b[i]) != 0xFF) return std::nullopt;
            const std::uint8_t marker = std::uint8_t(b[i + 1]);
            // Extra FF bytes may pad the space before a marker; moving one byte at a time lets the
            // last of them begin it.
            if (marker == 0xFF) {
                ++i;
                continue;
            }
            const std::uint32_t len = be16(b, i + 2);
            // C0 to CF mark a frame header that holds the size, except C4, C8 and CC, which have
            // other uses.
            const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                             marker != 0xCC;
            // Marker, length and one precision byte take up the first five bytes; then comes the
            // height at 5, before the width at 7.
            if (sof && i + 9 <= b.size()) {
                return ImageSize{static_cast<int>(be16(b, i + 7)),
                                 static_cast<int>(be16(b, i + 5))};
            }
            i += 2 + len;
        }
    }
    return std::nullopt;
}

// Chunks may come in any order and unknown ones are skipped, but both "fmt " and "data" must be
// found.
std::optional<WaveInfo> waveInfo(const std::string& b) {
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    WaveInfo w;
    bool haveFmt = false, haveData = false;
    std::size_t i = 12;
    while (i + 8 <= b.size()) {
        const std::string id = b.substr(i, 4);
        const std::uint32_t len = le32(b, i + 4);
        // Only the 16 bytes common to all formats are needed. The byte rate at 16 and block size
        // at 20 are passed over, so the bits per sample are read at 22.
        if (id == "fmt " && len >= 16 && i + 8 + 16 <= b.size()) {
            w.format = static_cast<int>(le16(b, i + 8));
            w.channels = static_cast<int>(le16(b, i + 10));
            w.sampleRate = static_cast<int>(le32(b, i + 12));
            w.bitsPerSample = static_cast<int>(le16(b, i + 22));
            haveFmt = true;
        } else if (id == "data") {
            // A data chunk that claims more bytes than the file holds means a cut-off file, which
            // is refused.
            if (i + 8 + len > b.size()) return std::nullopt;
            w.dataBytes = len;
            haveData = true;
        }
        // Chunks are padded to an even length, and the pad byte is not part of len: a chunk of 5
        // bytes is followed by the next one at i + 14.
        i += 8 + len + (len & 1u);
    }
    if (!haveFmt || !haveData) return std::nullopt;
    return w;
}

// Built on the first call. A missing or bad sheet is noted in errors and skipped, so the others
// are still indexed.
const FrameIndex& frameIndex() {
    static const FrameIndex index = [] {
        FrameIndex idx;
        const auto& lists = loadTable("Loading/LoadingListImage");
        for (const int id : lists.ids()) {
            const std::string sheetPath = lists.cell(id, "plistname");
            const auto text = readFile(resPath(sheetPath));
            if (!text) {
                idx.errors.push_back("missing sheet " + sheetPath);
                continue;
            }
            const auto sheet = parseSheet(*text);
            if (!sheet.ok) {
                idx.errors.push_back(sheetPath + ": " + sheet.error);
                continue;
            }
            for (const auto& f : sheet.frames) {
                // emplace leaves an existing entry alone, so the first sheet in id order keeps the
                // name, and each later use of it is added to duplicates.
                if (!idx.frames.emplace(f.name, IndexedFrame{f, sheetPath, sheet.texture}).second) {
                    idx.duplicates.push_back(f.name);
                }
            }
        }
        return idx;
    }();
    return index;
}

std::optional<ImageSize> frameSize(const std::string& frameName) {
    const auto& idx = frameIndex();
    const auto it = idx.frames.find(frameName);
    if (it == idx.frames.end()) return std::nullopt;
    return ImageSize{it->second.frame.w, it->second.frame.h};
}

// Each letter can be used as often as it occurs in the list: "noon" fails with n, o, o because the
// second n takes its count to -1. A letter of more than one byte, such as an accented one in
// UTF-8, makes the answer false whatever the word.
bool spellable(const std::string& word, const std::vector<std::string>& letters) {
    std::map<char, int> have;
    for (const auto& l : letters) {
        if (l.size() != 1) return false;
        ++have[l[0]];
    }
    for (char c : word) {
        if (--have[c] < 0) return false;
    }
    return true;
}

}  // namespace lwassets
