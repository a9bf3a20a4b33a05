#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "csvreader/DataSingleRecord.h"
#include "engine/services/Value.h"

// One row of a table as column name -> cell text. A column the row lacks reads as an empty
// value ("" and 0) through the map's inserting subscript.
using CsvRow = lw::ValueMap;

// The converter entry point of the ICU common library (ucnv_convert).
using IcuConvertFunc = int (*)(const char* toName, const char* fromName, char* target,
                               int targetCapacity, const char* source, int sourceLength,
                               int* errorCode);

// Finds the ICU converter, loading the library on first success and keeping it for the life of
// the process. Returns null while the library or the converter is missing; the next call tries
// again.
IcuConvertFunc openIcuuc();

// Forgets the converter found by openIcuuc and unloads its library, so that the next GB2312
// table looks it up again (used when the library path setting changes).
void closeIcuuc();

// Converts GB2312 bytes to UTF-8 through ICU. length is the input length on entry and the
// converted length on return. Null when there is no converter or the conversion fails.
std::unique_ptr<char[]> AnsiConvertToUtf8(const char* data, unsigned long& length);

// One CSV table. Line 1 holds the column names, line 2 the column types (only their count is
// used: every row has exactly that many fields), line 3 a third header line; every later line
// is a row keyed by the integer in its first field.
//
// Text rules: a line ends at CR or LF and a run of them is one line end; a NUL byte ends the
// text; a line is at most kLineBufferSize - 1 bytes, the rest of a longer line reads as the
// next line. Fields are split at every comma without quoting. A row with a different field
// count ends the table (the rows before it stay); a repeated id is ignored.
class HCSVFile {
public:
    static constexpr int kLineBufferSize = 10240;

    // Loads the file at path (resolved through the engine's search paths). Accepts UTF-8 with a
    // byte-order mark, UTF-16 in either byte order, and otherwise GB2312 through ICU. Returns 1
    // when the text was parsed, 0 otherwise.
    int openFile(const char* path);

    // Number of rows kept (distinct ids).
    int getDataSize() const;

    // A new row map for id: the i-th column name holds the i-th field, as far as both exist;
    // of two equal column names the later one wins. An unknown id gives an empty map.
    CsvRow getRowData(int id) const;

    // The stored row of id, or null.
    const DataSingleRecord* getRecord(int id) const;

    // 0-based position of a column name (the later position for a repeated name), or -1.
    int getColumnIndex(const std::string& name) const;

    const std::vector<std::string>& getColumnNames() const { return m_vecColumnNames; }
    const std::vector<std::string>& getColumnTypes() const { return m_vecColumnTypes; }
    const std::vector<std::string>& getThirdHeader() const { return m_vecThirdHeader; }

    // Parses a whole text of the given length (a NUL before its end ends it). Returns 1 or 0.
    int createDBFromMemery(const char* text, unsigned long length);

    // Copies the next line of [src, end) into dst (at most size - 1 bytes, NUL-terminated) and
    // returns the position after its line end, or null at the end of the text.
    static const char* GetLineFromMemory(char* dst, int size, const char* src, const char* end);

    // Splits line at every occurrence of separator into out (cleared first). Returns the field
    // count; an empty line gives 0.
    static int ConvertStringToVector(const char* line, std::vector<std::string>& out,
                                     const char* separator);

    // Encoding steps. Each takes the bytes and their length, returns a new NUL-terminated
    // buffer and updates length to its length, or returns null on failure.
    std::unique_ptr<char[]> ConvertToUtf8(const char* data, unsigned long& length);
    std::unique_ptr<char[]> unicodeConvertToUtf8(const char* data, unsigned long& length);
    std::unique_ptr<char[]> unicodeBigConvertToUtf8(const char* data, unsigned long& length);
    std::unique_ptr<char[]> deleteUtf8Bom(const char* data, unsigned long& length);

private:
    void clearTable();

    std::map<int, DataSingleRecord> m_mapFileData;
    std::vector<std::string> m_vecColumnTypes;
    std::vector<std::string> m_vecColumnNames;
    std::vector<std::string> m_vecThirdHeader;
    std::map<std::string, int> m_mapColumnIndex;
};
