#include "asset_reader.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lwassets {

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string resPath(const std::string& relative) {
    return std::string(LW_RES_DIR) + "/" + relative;
}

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

int atoiLike(const std::string& text) {
    return std::atoi(text.c_str());
}

double strtodLike(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

namespace {

constexpr std::size_t kLineBuffer = 10240;

// Cuts the text into lines: a run of CR/LF is one line end, a NUL ends the text and a line
// longer than the reader's buffer spills into the next line.
std::vector<std::string> csvLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] != '\0') {
        std::string line;
        while (i < n && text[i] != '\0' && text[i] != '\r' && text[i] != '\n' &&
               line.size() < kLineBuffer - 1) {
            line += text[i++];
        }
        while (i < n && (text[i] == '\r' || text[i] == '\n')) ++i;
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

int CsvTable::column(const std::string& name) const {
    int found = -1;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) found = static_cast<int>(i);
    }
    return found;
}

const std::vector<std::string>* CsvTable::row(int id) const {
    for (const auto& r : rows) {
        if (r.first == id) return &r.second;
    }
    return nullptr;
}

std::string CsvTable::cell(int id, const std::string& name) const {
    const auto* r = row(id);
    const int c = column(name);
    if (r == nullptr || c < 0 || static_cast<std::size_t>(c) >= r->size()) return "";
    return (*r)[static_cast<std::size_t>(c)];
}

CsvTable parseCsv(const std::string& bytes) {
    CsvTable t;
    if (bytes.size() < 4) return t;
    std::string text = bytes;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        t.hasBom = true;
        text.erase(0, 3);
    }
    if (text.empty() || text[0] == '\r' || text[0] == '\n') return t;
    const auto lines = csvLines(text);
    if (lines.size() < 3) return t;
    t.names = split(lines[0], ',');
    t.types = split(lines[1], ',');
    t.notes = split(lines[2], ',');
    if (t.names.empty() || t.types.empty() || t.notes.empty()) return t;
    std::set<int> seen;
    for (std::size_t i = 3; i < lines.size(); ++i) {
        auto fields = split(lines[i], ',');
        if (fields.size() != t.types.size()) {
            t.linesDropped = static_cast<int>(lines.size() - i);
            break;
        }
        const int id = atoiLike(fields[0]);
        if (!seen.insert(id).second) {
            ++t.duplicateIds;
            continue;
        }
        t.rows.emplace_back(id, std::move(fields));
    }
    t.ok = true;
    return t;
}

CsvTable loadTable(const std::string& name) {
    auto bytes = readFile(resPath("config/csv/" + name + ".csv"));
    if (!bytes) return CsvTable{};
    return parseCsv(*bytes);
}

namespace {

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
    std::getline(in, rest);
    const auto start = rest.find_first_not_of(' ');
    return start == std::string::npos ? "" : rest.substr(start);
}

}  // namespace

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
    const std::map<std::string, std::size_t> arity = {{"position", 2}, {"scale", 2},
                                                      {"rotation", 1}, {"opacity", 1},
                                                      {"visible", 1},  {"anchor", 2}};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::istringstream in(lines[i]);
        std::string word;
        in >> word;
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
            n.picture = restOf(in);
            f.nodes.push_back(n);
        } else if (word == "prop" || word == "key") {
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
            if (word == "key") f.keys.push_back(k);
        } else if (word == "timeline") {
            if (!(in >> f.frameCount >> f.fps)) return fail("bad timeline");
        } else if (word == "clip") {
            std::string name;
            int a = 0, b = 0;
            if (!(in >> name >> a >> b)) return fail("bad clip");
            f.clips[name] = {a, b};
        } else {
            return fail("unknown line");
        }
    }
    f.ok = true;
    return f;
}

namespace {

std::uint32_t be32(const std::string& b, std::size_t at) {
    return (std::uint32_t(std::uint8_t(b[at])) << 24) |
           (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

std::uint32_t be16(const std::string& b, std::size_t at) {
    return (std::uint32_t(std::uint8_t(b[at])) << 8) | std::uint32_t(std::uint8_t(b[at + 1]));
}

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
    if (b.size() >= 24 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 &&
        b.compare(12, 4, "IHDR") == 0) {
        return ImageSize{static_cast<int>(be32(b, 16)), static_cast<int>(be32(b, 20))};
    }
    if (b.size() >= 4 && std::uint8_t(b[0]) == 0xFF && std::uint8_t(b[1]) == 0xD8) {
        std::size_t i = 2;
        while (i + 4 <= b.size()) {
            if (std::uint8_t(b[i]) != 0xFF) return std::nullopt;
            const std::uint8_t marker = std::uint8_t(b[i + 1]);
            if (marker == 0xFF) {
                ++i;
                continue;
            }
            const std::uint32_t len = be16(b, i + 2);
            const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                             marker != 0xCC;
            if (sof && i + 9 <= b.size()) {
                return ImageSize{static_cast<int>(be16(b, i + 7)),
                                 static_cast<int>(be16(b, i + 5))};
            }
            i += 2 + len;
        }
    }
    return std::nullopt;
}

std::optional<WaveInfo> waveInfo(const std::string& b) {
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
        return std::nullopt;
    WaveInfo w;
    bool haveFmt = false, haveData = false;
    std::size_t i = 12;
    while (i + 8 <= b.size()) {
        const std::string id = b.substr(i, 4);
        const std::uint32_t len = le32(b, i + 4);
        if (id == "fmt " && len >= 16 && i + 8 + 16 <= b.size()) {
            w.format = static_cast<int>(le16(b, i + 8));
            w.channels = static_cast<int>(le16(b, i + 10));
            w.sampleRate = static_cast<int>(le32(b, i + 12));
            w.bitsPerSample = static_cast<int>(le16(b, i + 22));
            haveFmt = true;
        } else if (id == "data") {
            if (i + 8 + len > b.size()) return std::nullopt;
            w.dataBytes = len;
            haveData = true;
        }
        i += 8 + len + (len & 1u);
    }
    if (!haveFmt || !haveData) return std::nullopt;
    return w;
}

const FrameIndex& frameIndex() {
    static const FrameIndex index = [] {
        FrameIndex idx;
        const auto lists = loadTable("Loading/LoadingListImage");
        for (const auto& row : lists.rows) {
            const std::string sheetPath = lists.cell(row.first, "plistname");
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
