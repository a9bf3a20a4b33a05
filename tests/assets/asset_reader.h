// Small readers for the shipped data: CSV tables, sprite sheets, the node file and the
// sizes of PNG, JPEG and WAVE files. They follow the same rules as the game's loaders so
// that a check on the shipped files means the same thing as a load in the game.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lwassets {

std::optional<std::string> readFile(const std::string& path);
bool fileExists(const std::string& path);
std::string resPath(const std::string& relative);

std::vector<std::string> split(const std::string& text, char sep);
int atoiLike(const std::string& text);
double strtodLike(const std::string& text);

struct CsvTable {
    bool ok = false;
    bool hasBom = false;
    std::vector<std::string> names;
    std::vector<std::string> types;
    std::vector<std::string> notes;
    // Rows kept, in file order, each with the id read from field 1.
    std::vector<std::pair<int, std::vector<std::string>>> rows;
    // Lines after the header that were not kept: a bad field count ends the table,
    // and a repeated id is skipped.
    int linesDropped = 0;
    int duplicateIds = 0;

    int column(const std::string& name) const;  // -1 when absent (the later one wins)
    const std::vector<std::string>* row(int id) const;
    std::string cell(int id, const std::string& name) const;
};

// Parses a table text the way the game's reader does once the text is UTF-8.
CsvTable parseCsv(const std::string& bytes);
CsvTable loadTable(const std::string& name);  // res/config/csv/<name>.csv

struct SheetFrame {
    int x = 0, y = 0, w = 0, h = 0;
    std::string name;
};

struct Sheet {
    bool ok = false;
    std::string error;
    std::string texture;
    std::vector<SheetFrame> frames;
};

Sheet parseSheet(const std::string& text);

struct NodeEntry {
    int id = 0;
    int parent = -1;
    std::string kind;
    double x = 0, y = 0;
    int z = 0;
    std::string picture;
};

struct NodeKey {
    int id = 0;
    int frame = 0;
    std::string property;
    std::vector<double> values;
};

struct NodeFile {
    bool ok = false;
    std::string error;
    int width = 0, height = 0;
    std::vector<NodeEntry> nodes;
    int frameCount = 0;
    int fps = 0;
    std::map<std::string, std::pair<int, int>> clips;
    std::vector<NodeKey> keys;
};

NodeFile parseNode(const std::string& text);

struct ImageSize {
    int width = 0;
    int height = 0;
};

// Width and height from a PNG header or a JPEG frame header; nothing for other data.
std::optional<ImageSize> imageSize(const std::string& bytes);

struct WaveInfo {
    int format = 0;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    std::uint32_t dataBytes = 0;
};

std::optional<WaveInfo> waveInfo(const std::string& bytes);

struct IndexedFrame {
    SheetFrame frame;
    std::string sheet;    // the sheet file, as listed in Loading/LoadingListImage
    std::string texture;  // its texture path
};

// Every frame of every sheet listed in Loading/LoadingListImage, by frame name. A name
// found in two sheets is kept once and reported in duplicates.
struct FrameIndex {
    std::map<std::string, IndexedFrame> frames;
    std::vector<std::string> duplicates;
    std::vector<std::string> errors;
};

const FrameIndex& frameIndex();
std::optional<ImageSize> frameSize(const std::string& frameName);

// True when every letter of word fits into the multiset of letters.
bool spellable(const std::string& word, const std::vector<std::string>& letters);

}  // namespace lwassets
