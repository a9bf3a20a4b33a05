/*
 * Loads a CSV file into records keyed by row id and looks them up. openFile passes the bytes
 * through ConvertToUtf8, which picks a converter by the leading byte order mark, then
 * deleteUtf8Bom, then createDBFromMemery, which reads three header lines and the rows. The length
 * travels by reference through these steps, each updating it to match the buffer it returns. A
 * null buffer ends the load with no records. Text without a mark is converted from GB2312 by an
 * ICU library opened at run time.
 */
#include "csvreader/HCSVFile.h"

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/services/FileUtils.h"
#include "platform/IcuLoader.h"

namespace {

// Reads a row id the way atoi does (leading blanks, a sign, the leading digits; no digits give
// 0), but saturates at the int range instead of overflowing.
int parseRowId(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping after each digit keeps the product within long long. The cap is one above
        // INT_MAX so that "-2147483648" still reaches INT_MIN, while "99999999999" ends as
        // INT_MAX.
        if (value > static_cast<long long>(INT_MAX) + 1) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Allocates one byte more than length for the closing NUL, which the length does not count.
std::unique_ptr<char[]> copyBytes(const char* data, unsigned long length) {
    std::unique_ptr<char[]> out(new char[length + 1]);
    // With no bytes to copy, data might be null, which memcpy does not allow even for a size of
    // zero.
    if (length > 0) std::memcpy(out.get(), data, length);
    out[length] = '\0';
    return out;
}

// Appends one UTF-16 unit as UTF-8 (one to three bytes; surrogates are encoded on their own).
std::size_t encodeUnit(unsigned unit, unsigned char* out) {
    // The caller must leave room for three bytes. For example, 0x41 stays one byte, 0xE9 becomes
    // C3 A9 and 0x4E2D becomes E4 B8 AD.
    if (unit < 0x80) {
        out[0] = static_cast<unsigned char>(unit);
        return 1;
    }
    if (unit < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (unit >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
        return 2;
    }
    out[0] = static_cast<unsigned char>(0xE0 | (unit >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
    return 3;
}

// library and convert are set together; cleanup may stay null if the library does not export it.
struct IcuState {
    void* library = nullptr;
    IcuConvertFunc convert = nullptr;
    void (*cleanup)() = nullptr;  // u_cleanup of the same library: frees ICU's caches
};

IcuState& icuState() {
    static IcuState state;
    return state;
}

}  // namespace

// A converter once found is reused until closeIcuuc. A failure is not remembered, so the next call
// searches again.
IcuConvertFunc openIcuuc() {
    IcuState& state = icuState();
    if (state.convert) return state.convert;

    const std::string path = getIcuLibraryPath();
    if (path.empty()) return nullptr;
    void* library = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!library) return nullptr;

    // The library exports the converter under a version suffix: ucnv_convert_4_8 in some
    // builds, ucnv_convert_72 in others.
    char name[32];
    // Each pair of digits is tried in both spellings: 4 and 8 give "_4_8" and then "_48", so
    // versions 10 to 99 are reached by the second form.
    for (int i = 0; i <= 9; ++i) {
        for (int j = 0; j <= 9; ++j) {
            std::snprintf(name, sizeof name, "ucnv_convert_%d_%d", i, j);
            void* symbol = dlsym(library, name);
            if (!symbol) {
                std::snprintf(name, sizeof name, "ucnv_convert_%d%d", i, j);
                symbol = dlsym(library, name);
            }
            if (symbol) {
                state.library = library;
                state.convert = reinterpret_cast<IcuConvertFunc>(symbol);
                char cleanupName[48];
                // The suffix that matched is reused, so "ucnv_convert_72" leads to "u_cleanup_72".
                std::snprintf(cleanupName, sizeof cleanupName, "u_cleanup%s",
                              name + std::strlen("ucnv_convert"));
                state.cleanup = reinterpret_cast<void (*)()>(dlsym(library, cleanupName));
                return state.convert;
            }
        }
    }
    dlclose(library);
    return nullptr;
}

// The cleanup runs first because its code lives in the library that dlclose may unload. A
// converter pointer obtained earlier must not be used afterwards. With the fields reset, a second
// call does nothing and openIcuuc can load again.
void closeIcuuc() {
    IcuState& state = icuState();
    if (state.cleanup) state.cleanup();
    if (state.library) dlclose(state.library);
    state.library = nullptr;
    state.convert = nullptr;
    state.cleanup = nullptr;
}

// On success length becomes the size of the UTF-8 text; on failure it keeps its old value and the
// result is null.
std::unique_ptr<char[]> AnsiConvertToUtf8(const char* data, unsigned long& length) {
    IcuConvertFunc convert = openIcuuc();
    if (!convert || !data) return nullptr;
    // The converter takes 32-bit sizes; the target holds 2 x (n + 5) bytes.
    if (length > static_cast<unsigned long>(INT_MAX / 2 - 5)) return nullptr;
    // A two-byte GB2312 character takes at most three bytes in UTF-8, so twice the input is enough
    // for valid text: 10 bytes get a capacity of 30.
    const int capacity = static_cast<int>(2 * (length + 5));
    std::unique_ptr<char[]> target(new char[static_cast<std::size_t>(capacity) + 1]());
    int error = 0;
    convert("utf-8", "gb2312", target.get(), capacity, data, static_cast<int>(length), &error);
    // Anything but zero is refused, which includes ICU's warnings, as those are negative codes.
    if (error != 0) return nullptr;
    // The text ends at its first NUL; the extra byte past the capacity keeps this in bounds.
    length = std::strlen(target.get());
    return target;
}

// Copies one line without its line break and returns where the next begins, or null at the end of
// the text.
const char* HCSVFile::GetLineFromMemory(char* dst, int size, const char* src, const char* end) {
    if (!dst || size < 2) return nullptr;
    dst[0] = '\0';
    if (!src || !end || src >= end || *src == '\0') return nullptr;
    // One byte is kept for the NUL. A longer line is cut, and the next call goes on with its rest:
    // with size 5, "abcdef" comes out as "abcd" and then "ef".
    const std::size_t room = static_cast<std::size_t>(size - 1);
    std::size_t copied = 0;
    const char* p = src;
    while (p < end && copied < room && *p != '\r' && *p != '\n' && *p != '\0') {
        dst[copied++] = *p++;
    }
    dst[copied] = '\0';
    while (p < end && (*p == '\r' || *p == '\n')) ++p;
    // The whole run of line breaks has been skipped, so CR LF counts as one break and blank lines
    // between rows vanish.
    return p;
}

// Splits at every separator with no regard for quotes. Empty fields are kept, so "a,,b" gives
// three and "a," gives two; an empty line gives none.
int HCSVFile::ConvertStringToVector(const char* line, std::vector<std::string>& out,
                                    const char* separator) {
    out.clear();
    if (!line || *line == '\0') return 0;
    const std::size_t sepLength = separator ? std::strlen(separator) : 0;
    // strstr finds an empty separator at once without moving on, so the line is kept whole
    // instead.
    if (sepLength == 0) {
        out.emplace_back(line);
        return 1;
    }
    const char* start = line;
    while (const char* hit = std::strstr(start, separator)) {
        out.emplace_back(start, static_cast<std::size_t>(hit - start));
        start = hit + sepLength;
    }
    out.emplace_back(start);
    return static_cast<int>(out.size());
}

// Empties rows and headers together, so a new load never mixes with the previous table. Pointers
// obtained from getRecord are invalid afterwards.
void HCSVFile::clearTable() {
    m_mapFileData.clear();
    m_vecColumnTypes.clear();
    m_vecColumnNames.clear();
    m_vecThirdHeader.clear();
    m_mapColumnIndex.clear();
}

// Returns 1 once three header lines are read, even if no row follows, and 0 otherwise.
int HCSVFile::createDBFromMemery(const char* text, unsigned long length) {
    clearTable();
    if (!text || length == 0) return 0;
    const char* end = text + length;
    std::unique_ptr<char[]> line(new char[kLineBufferSize]);

    const char* pos = GetLineFromMemory(line.get(), kLineBufferSize, text, end);
    if (!pos || ConvertStringToVector(line.get(), m_vecColumnNames, ",") == 0) return 0;
    for (std::size_t i = 0; i < m_vecColumnNames.size(); ++i) {
        // If a column name occurs twice, the later position wins.
        m_mapColumnIndex[m_vecColumnNames[i]] = static_cast<int>(i);
    }

    pos = GetLineFromMemory(line.get(), kLineBufferSize, pos, end);
    if (!pos || ConvertStringToVector(line.get(), m_vecColumnTypes, ",") == 0) return 0;
    pos = GetLineFromMemory(line.get(), kLineBufferSize, pos, end);
    if (!pos || ConvertStringToVector(line.get(), m_vecThirdHeader, ",") == 0) return 0;

    DataSingleRecord record;
    while ((pos = GetLineFromMemory(line.get(), kLineBufferSize, pos, end)) != nullptr) {
        ConvertStringToVector(line.get(), record.m_vecData, ",");
        // Rows must have as many fields as the second header line. The first that does not ends
        // the reading: earlier rows stay, later ones are not looked at.
        if (record.m_vecData.size() != m_vecColumnTypes.size()) break;
        // The field exists, because the second header has at least one entry and the counts were
        // just found equal.
        const int id = parseRowId(record.m_vecData[0]);
        // emplace does not overwrite, so the first row with a given id is kept and later
        // duplicates are ignored.
        m_mapFileData.emplace(id, record);
    }
    return 1;
}

int HCSVFile::getDataSize() const {
    return static_cast<int>(m_mapFileData.size());
}

// The pointer refers into the table and is valid only until the table is cleared or loaded again.
const DataSingleRecord* HCSVFile::getRecord(int id) const {
    auto it = m_mapFileData.find(id);
    return it == m_mapFileData.end() ? nullptr : &it->second;
}

int HCSVFile::getColumnIndex(const std::string& name) const {
    auto it = m_mapColumnIndex.find(name);
    // Passing this -1 on to DataSingleRecord::getData yields an empty text.
    return it == m_mapColumnIndex.end() ? -1 : it->second;
}

CsvRow HCSVFile::getRowData(int id) const {
    CsvRow row;
    const DataSingleRecord* record = getRecord(id);
    if (!record) return row;
    // Row length was checked against the second header line, not the names, so the two can differ;
    // surplus fields or names are left out.
    const std::size_t count = std::min(record->m_vecData.size(), m_vecColumnNames.size());
    for (std::size_t i = 0; i < count; ++i) {
        row[m_vecColumnNames[i]] = lw::Value(record->m_vecData[i]);
    }
    return row;
}

// Expects little-endian UTF-16 whose first unit is the mark. The six bytes FF FE 41 00 2D 4E
// become a UTF-8 mark, one byte and three bytes, so length ends as 7.
std::unique_ptr<char[]> HCSVFile::unicodeConvertToUtf8(const char* data, unsigned long& length) {
    if (!data || length < 2) return nullptr;
    const unsigned long units = length / 2;  // a trailing odd byte is ignored
    // Mark (3 bytes) + at most 3 bytes per unit after the first + NUL.
    std::unique_ptr<char[]> out(new char[3 + 3 * units + 1]);
    auto* o = reinterpret_cast<unsigned char*>(out.get());
    std::size_t n = 0;
    o[n++] = 0xEF;
    o[n++] = 0xBB;
    o[n++] = 0xBF;
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    // Starts at 1 because unit 0 is the mark, already replaced by the UTF-8 one above.
    for (unsigned long u = 1; u < units; ++u) {
        // The low byte comes first: 2D 4E is read as 0x4E2D.
        const unsigned unit = in[2 * u] | (static_cast<unsigned>(in[2 * u + 1]) << 8);
        n += encodeUnit(unit, o + n);
    }
    o[n] = 0;
    length = n;
    return out;
}

std::unique_ptr<char[]> HCSVFile::unicodeBigConvertToUtf8(const char* data, unsigned long& length) {
    if (!data || length < 2) return nullptr;
    std::unique_ptr<char[]> swapped(new char[length]);
    // Clears the lowest bit so that only whole pairs are swapped: of 7 bytes, 6 are. The swap also
    // turns the mark FE FF into FF FE.
    const unsigned long even = length & ~1UL;
    for (unsigned long i = 0; i < even; i += 2) {
        swapped[i] = data[i + 1];
        swapped[i + 1] = data[i];
    }
    if (even < length) swapped[even] = data[even];
    return unicodeConvertToUtf8(swapped.get(), length);
}

std::unique_ptr<char[]> HCSVFile::deleteUtf8Bom(const char* data, unsigned long& length) {
    // Three bytes or fewer are refused, so a file holding nothing but a mark does not load.
    if (!data || length <= 3) return nullptr;
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        length -= 3;
        return copyBytes(data + 3, length);
    }
    return copyBytes(data, length);
}

std::unique_ptr<char[]> HCSVFile::ConvertToUtf8(const char* data, unsigned long& length) {
    // The minimum of four bytes also makes reading the three mark bytes below valid.
    if (!data || length < 4) return nullptr;
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return copyBytes(data, length);
    if (b[0] == 0xFF && b[1] == 0xFE) return unicodeConvertToUtf8(data, length);
    if (b[0] == 0xFE && b[1] == 0xFF) return unicodeBigConvertToUtf8(data, length);
    // UTF-8 text without a mark ends up here too and is read as GB2312; plain ASCII comes through
    // unchanged.
    return AnsiConvertToUtf8(data, length);
}

int HCSVFile::openFile(const char* path) {
    // Clearing comes before the early returns, so a failed reopening does not leave the old rows
    // in place.
    clearTable();
    if (!path) return 0;
    lw::FileUtils* files = lw::FileUtils::getInstance();
    const std::string fullPath = files->fullPathForFilename(path);
    lw::Data bytes = files->getDataFromFile(fullPath);
    if (bytes.isNull()) return 0;
    unsigned long length = static_cast<unsigned long>(bytes.getSize());
    std::unique_ptr<char[]> utf8 =
        ConvertToUtf8(reinterpret_cast<const char*>(bytes.getBytes()), length);
    if (!utf8) return 0;
    std::unique_ptr<char[]> text = deleteUtf8Bom(utf8.get(), length);
    if (!text) return 0;
    return createDBFromMemery(text.get(), length);
}
