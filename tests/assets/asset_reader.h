// Access to the shipped data: tables through the game's own CSV reader, and small readers for
// sprite sheets, the node file and the sizes of PNG, JPEG and WAVE files that follow the same
// rules as the engine's loaders, so that a check on the shipped files means the same thing as
// a load in the game.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "csvreader/HCSVFile.h"

namespace lwassets {

std::optional<std::string> readFile(const std::string& path);
bool fileExists(const std::string& path);
std::string resPath(const std::string& relative);

std::vector<std::string> split(const std::string& text, char sep);
// Cell conversions as the game does them (lw::Value: atoi-like and strtod-like).
int atoiLike(const std::string& text);
double strtodLike(const std::string& text);

// A shipped table as the game loads it: through CsvReader (res/ on the search path), the same
// cache and the same reader the scenes use. The raw file is looked at too, so that rows the
// reader would silently leave out can be told apart from rows that are not there.
struct Table {
    const HCSVFile* file = nullptr;  // never null once loaded
    bool hasBom = false;
    // The first field of each line that holds text after the three header lines, in file
    // order: what the rows are meant to be.
    std::vector<std::string> lineIds;
    std::size_t longestLine = 0;  // in bytes, without its line end

    // The reader parsed the text: all three header lines are there.
    bool loaded() const {
        return file != nullptr && !file->getColumnNames().empty() &&
               !file->getColumnTypes().empty() && !file->getThirdHeader().empty();
    }
    int size() const { return file ? file->getDataSize() : 0; }
    // The ids 0, 1, ... size() - 1 that have a row.
    std::vector<int> ids() const;
    bool hasRow(int id) const { return file && file->getRecord(id) != nullptr; }
    int column(const std::string& name) const { return file ? file->getColumnIndex(name) : -1; }
    const std::vector<std::string>& names() const;
    // The cell through getRowData, as a scene reads it: "" for an unknown id or column.
    std::string cell(int id, const std::string& name) const;

    // Keeps a file opened outside the cache alive with the view.
    std::shared_ptr<const HCSVFile> owned;
};

// res/config/csv/<name>.csv through the game's CsvReader.
const Table& loadTable(const std::string& name);
// A table file at any path, opened with HCSVFile::openFile outside the cache.
Table openTable(const std::string& path);

// What keeps a table from loading whole and in order: no byte-order mark (the reader then
// takes the text for GB2312), header lines of different lengths, a line too long for the
// reader's buffer, lines the reader did not keep
// (a wrong field count ends the table, a repeated id is skipped), ids that are not 0, 1, 2, ...
// in file order, and repeated column names (the later one hides the earlier). Empty when the
// table is sound.
std::vector<std::string> tableFaults(const Table& table);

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
