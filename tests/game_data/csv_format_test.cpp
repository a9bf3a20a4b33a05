// The text rules of CSV tables: lines, fields, the field-count cut-off, ids and row lookup.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "csvreader/HCSVFile.h"

namespace {

// Feeds CSV text from memory to HCSVFile and checks how it is cut into lines, fields and rows, and
// how cells are then found and converted. A table starts with three header lines, of which the
// first names the columns and the second sets the field count for the rows. Reading stops at the
// first row with a different count, and accepted rows are stored under the number in their first
// field. Whole tables go through parse(), while the line reader, the field splitter and the single
// record are also tested directly. This shared header makes three-column tables.
const std::string kHeader = "id,name,num\nint,string,int\nID,Name,Num\n";

// Parses text from a heap block of exactly its length (no terminating NUL), so that a read
// past the end shows under AddressSanitizer.
int parse(HCSVFile& table, const std::string& text) {
    std::vector<char> exact(text.begin(), text.end());
    // data() of an empty vector may or may not be null, so null is passed explicitly together with
    // length 0.
    return table.createDBFromMemery(exact.empty() ? nullptr : exact.data(), exact.size());
}

struct LineCase {
    const char* label;
    std::string text;
    int result;
    std::vector<std::pair<int, std::string>> rows;  // id -> "name" cell, in id order
};

// Looks only at ids -5 to 19, so expected rows must stay in that range, in rising order.
std::vector<std::pair<int, std::string>> rowsOf(const HCSVFile& table) {
    std::vector<std::pair<int, std::string>> rows;
    for (int id = -5; id < 20; ++id) {
        if (const DataSingleRecord* record = table.getRecord(id)) {
            rows.emplace_back(id, record->getData(1));
        }
    }
    return rows;
}

// Runs of line ends count as one between lines, but a line end at the very start gives an empty
// first line and the load fails. A NUL ends the text wherever it stands: after three header lines
// the table is still valid, before that it fails.
TEST(CsvLines, TableOfLineRules) {
    // The header asks for three fields. "x,y" has two and "1,b,2,3" has four, so either one ends
    // the table and the good rows behind it are not read, yet the result stays 1. "0,a," has three
    // fields, the last one empty, while "1,b,2," has four. The NUL inside a row leaves "1,b",
    // which is too short. Ids are read up to the first character that does not fit: " 7x" gives 7,
    // and "abc" gives 0, which loses to an earlier row 0.
    const std::vector<LineCase> cases = {
        {"LF ends", kHeader + "0,a,1\n1,b,2\n", 1, {{0, "a"}, {1, "b"}}},
        {"CRLF ends",
         "id,name,num\r\nint,string,int\r\nID,Name,Num\r\n0,a,1\r\n1,b,2\r\n",
         1,
         {{0, "a"}, {1, "b"}}},
        {"CR ends",
         "id,name,num\rint,string,int\rID,Name,Num\r0,a,1\r1,b,2\r",
         1,
         {{0, "a"}, {1, "b"}}},
        {"runs of line ends are one end",
         kHeader + "\r\n\r\n0,a,1\r\n\n\r\r1,b,2\n\n\n",
         1,
         {{0, "a"}, {1, "b"}}},
        {"last line without an end", kHeader + "0,a,1\n1,b,2", 1, {{0, "a"}, {1, "b"}}},
        {"NUL ends the text",
         kHeader + "0,a,1\n" + std::string(1, '\0') + "1,b,2\n",
         1,
         {{0, "a"}}},
        {"NUL inside a row cuts it",
         kHeader + "0,a,1\n1,b" + std::string(1, '\0') + ",2\n",
         1,
         {{0, "a"}}},
        {"header only", kHeader, 1, {}},
        {"leading line end fails", "\n" + kHeader + "0,a,1\n", 0, {}},
        {"two header lines fail", "id,name,num\nint,string,int\n", 0, {}},
        {"empty text fails", "", 0, {}},
        {"NUL before line 3 fails", "id,name,num\nint,string,int\n" + std::string(1, '\0'), 0, {}},
        {"short row ends the table",
         kHeader + "0,a,1\n1,b,2\nx,y\n2,c,3\n",
         1,
         {{0, "a"}, {1, "b"}}},
        {"long row ends the table", kHeader + "0,a,1\n1,b,2,3\n2,c,3\n", 1, {{0, "a"}}},
        {"trailing comma adds a field", kHeader + "0,a,\n1,b,2,\n2,c,3\n", 1, {{0, "a"}}},
        {"first row of an id wins",
         kHeader + "5,first,1\n5,second,2\n6,f,3\n",
         1,
         {{5, "first"}, {6, "f"}}},
        {"id without digits reads 0", kHeader + "abc,a,1\n", 1, {{0, "a"}}},
        {"id without digits loses to an earlier 0", kHeader + "0,a,1\nzz,b,2\n", 1, {{0, "a"}}},
        {"id read like atoi",
         kHeader + " 7x,a,1\n-3,b,2\n+4,c,3\n",
         1,
         {{-3, "b"}, {4, "c"}, {7, "a"}}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.label);
        HCSVFile table;
        EXPECT_EQ(parse(table, c.text), c.result);
        EXPECT_EQ(rowsOf(table), c.rows);
        // Catches rows whose ids lie outside the range that rowsOf scans.
        EXPECT_EQ(table.getDataSize(), static_cast<int>(c.rows.size()));
    }
}

TEST(CsvLines, HeaderLinesAreKept) {
    HCSVFile table;
    ASSERT_EQ(parse(table, "id,name,name\r\nint,string\r\nx,y,z,w\r\n0,a\r\n"), 1);
    EXPECT_EQ(table.getColumnNames(), (std::vector<std::string>{"id", "name", "name"}));
    EXPECT_EQ(table.getColumnTypes(), (std::vector<std::string>{"int", "string"}));
    EXPECT_EQ(table.getThirdHeader(), (std::vector<std::string>{"x", "y", "z", "w"}));
    EXPECT_EQ(table.getColumnIndex("id"), 0);
    EXPECT_EQ(table.getColumnIndex("name"), 2);  // the later position of a repeated name
    EXPECT_EQ(table.getColumnIndex("missing"), -1);
    EXPECT_EQ(table.getDataSize(), 1);  // rows follow line 2's count, not line 1's
}

TEST(CsvLines, OverlongLineSpillsIntoTheNextLineWithinTheBuffer) {
    const int size = HCSVFile::kLineBufferSize;
    // The first line has to be longer than one buffer and shorter than two. With a buffer of 10240
    // bytes, its 12000 letters come out as 10239 and then 1761.
    const std::string text =
        std::string(12000, 'a') + "\n" + std::string(size - 1, 'b') + "\r\n" + "c";
    std::vector<char> src(text.begin(), text.end());  // no terminating NUL
    const char* end = src.data() + src.size();

    // The destination is followed by guard bytes that must stay untouched.
    std::vector<char> dst(size + 64, '\x5A');
    auto guardIntact = [&] {
        for (std::size_t i = size; i < dst.size(); ++i) {
            if (dst[i] != '\x5A') return false;
        }
        return true;
    };

    // The returned pointer is where the next read starts, so each call is given the result of the
    // one before.
    const char* p = HCSVFile::GetLineFromMemory(dst.data(), size, src.data(), end);
    ASSERT_NE(p, nullptr);
    // Full use of the buffer: size - 1 characters and the terminating NUL in the last byte.
    EXPECT_EQ(std::strlen(dst.data()), static_cast<std::size_t>(size - 1));
    EXPECT_TRUE(guardIntact());

    p = HCSVFile::GetLineFromMemory(dst.data(), size, p, end);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(dst.data()), std::string(12000 - (size - 1), 'a'));

    // Exactly size - 1 bytes followed by a line end is one line, not a line and an empty one.
    p = HCSVFile::GetLineFromMemory(dst.data(), size, p, end);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(dst.data()), std::string(size - 1, 'b'));
    EXPECT_TRUE(guardIntact());

    p = HCSVFile::GetLineFromMemory(dst.data(), size, p, end);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(dst.data()), "c");
    // Reaching the end together with the last line is still a success; null comes only from the
    // next call, when nothing is left to read.
    EXPECT_EQ(p, end);
    EXPECT_EQ(HCSVFile::GetLineFromMemory(dst.data(), size, p, end), nullptr);
}

TEST(CsvLines, OverlongRowIsReadAsTwoRows) {
    // Row 5's line is cut after 10239 bytes; its remainder "7,q" happens to be a valid row.
    const std::string filler(HCSVFile::kLineBufferSize - 3, 'x');
    HCSVFile table;
    // "5," and the filler make 2 + (size - 3) = size - 1 bytes, so the cut falls exactly in front
    // of "7,q".
    ASSERT_EQ(parse(table, "id,v\nint,string\nID,V\n5," + filler + "7,q\n8,z\n"), 1);
    EXPECT_EQ(table.getDataSize(), 3);
    EXPECT_EQ(table.getRowData(5)["v"].asString(), filler);
    EXPECT_EQ(table.getRowData(7)["v"].asString(), "q");
    EXPECT_EQ(table.getRowData(8)["v"].asString(), "z");

    // The usual case: the remainder has another field count and ends the table.
    HCSVFile cut;
    // The first piece is "1," followed by 10237 letters. That is two fields where the header asks
    // for three, so the table ends there and row 2 is not reached.
    ASSERT_EQ(parse(cut, kHeader + "0,a,1\n1," + std::string(12000, 'y') + ",2\n2,c,3\n"), 1);
    EXPECT_EQ(rowsOf(cut), (std::vector<std::pair<int, std::string>>{{0, "a"}}));
}

// As with UiManager::split, n commas give n + 1 fields and an empty line gives none. Quotes and
// hashes are ordinary characters.
TEST(CsvFields, SplitAtEveryComma) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a,b", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {",", {"", ""}},
        {"\"x,y\"", {"\"x", "y\""}},  // no quoting
        {"a#b,c", {"a#b", "c"}},
    };
    for (const auto& [line, fields] : cases) {
        SCOPED_TRACE(line);
        // The old entry shows that the output vector is emptied first and not appended to.
        std::vector<std::string> out = {"stale"};
        EXPECT_EQ(HCSVFile::ConvertStringToVector(line.c_str(), out, ","),
                  static_cast<int>(fields.size()));
        EXPECT_EQ(out, fields);
    }
}

TEST(CsvRows, CellsReadAsTextIntAndFloat) {
    HCSVFile table;
    ASSERT_EQ(parse(table, kHeader + "0,,5\n1,hello,2.75\n"), 1);
    CsvRow row = table.getRowData(0);
    EXPECT_EQ(row["id"].asString(), "0");
    EXPECT_EQ(row["name"].asString(), "");
    EXPECT_EQ(row["name"].asInt(), 0);
    EXPECT_EQ(row["num"].asInt(), 5);

    row = table.getRowData(1);
    EXPECT_EQ(row["name"].asString(), "hello");
    // The cell holds "2.75" in a column whose type line says int. The type line does not limit how
    // a cell can be read: asInt drops the fraction and asFloat keeps it.
    EXPECT_EQ(row["num"].asInt(), 2);
    EXPECT_FLOAT_EQ(row["num"].asFloat(), 2.75f);
    // A column the row lacks reads empty.
    EXPECT_EQ(row["nothere"].asString(), "");
    EXPECT_EQ(row["nothere"].asInt(), 0);
}

// Cells of a missing row read as an empty text and 0, just like blank cells, so empty() is the way
// to tell the two apart. A table that was never parsed behaves the same.
TEST(CsvRows, MissingRowIsEmpty) {
    HCSVFile table;
    ASSERT_EQ(parse(table, kHeader + "0,a,1\n"), 1);
    CsvRow row = table.getRowData(1);
    EXPECT_TRUE(row.empty());
    EXPECT_EQ(row["name"].asString(), "");
    EXPECT_EQ(row["num"].asInt(), 0);
    EXPECT_TRUE(HCSVFile().getRowData(0).empty());
}

TEST(CsvRows, FieldsPairWithNamesOnlyAsFarAsBothExist) {
    // More fields than names: the extra field is not returned.
    HCSVFile wide;
    ASSERT_EQ(parse(wide, "id,a\nint,int,int\nx\n0,x,y\n"), 1);
    CsvRow row = wide.getRowData(0);
    EXPECT_EQ(row.size(), 2u);
    EXPECT_EQ(row["a"].asString(), "x");

    // More names than fields: the names without a field read empty.
    HCSVFile narrow;
    ASSERT_EQ(parse(narrow, "id,a,b,c\nint,int\nx\n0,x\n"), 1);
    row = narrow.getRowData(0);
    // The size is checked before the absent name is looked up, so the check holds even if a lookup
    // were to add an entry.
    EXPECT_EQ(row.size(), 2u);
    EXPECT_EQ(row["a"].asString(), "x");
    EXPECT_EQ(row["c"].asString(), "");

    // A repeated name keeps the later column's value.
    HCSVFile twice;
    ASSERT_EQ(parse(twice, "id,a,a\nint,int,int\nx\n0,first,second\n"), 1);
    EXPECT_EQ(twice.getRowData(0)["a"].asString(), "second");
}

TEST(CsvRows, RecordFieldOutsideTheRowReadsEmpty) {
    DataSingleRecord record;
    record.m_vecData = {"3", "x"};
    EXPECT_EQ(record.getData(0), "3");
    EXPECT_EQ(record.getData(1), "x");
    EXPECT_EQ(record.getData(2), "");
    // A negative index is covered as well as one past the end, so callers need no range check of
    // their own.
    EXPECT_EQ(record.getData(-1), "");
    EXPECT_EQ(DataSingleRecord().getData(0), "");
}

// Both numbers have 20 digits and would not fit in 64 bits either. They are stored under INT_MAX
// and INT_MIN, so two different ids beyond the same limit would share one key, and the first row
// would win.
TEST(CsvRows, HugeIdsSaturateInsteadOfOverflowing) {
    HCSVFile table;
    ASSERT_EQ(parse(table, kHeader + "99999999999999999999,big,1\n-99999999999999999999,small,2\n"),
              1);
    EXPECT_EQ(table.getRowData(INT_MAX)["name"].asString(), "big");
    EXPECT_EQ(table.getRowData(INT_MIN)["name"].asString(), "small");
}

TEST(CsvRows, ParsingAgainReplacesTheTable) {
    HCSVFile table;
    ASSERT_EQ(parse(table, kHeader + "0,a,1\n1,b,2\n"), 1);
    // The second text has other column names and another field count, so the header has to be
    // replaced together with the rows.
    ASSERT_EQ(parse(table, "k,v\nint,int\nx\n9,z\n"), 1);
    EXPECT_EQ(table.getDataSize(), 1);
    EXPECT_TRUE(table.getRowData(0).empty());
    EXPECT_EQ(table.getRowData(9)["v"].asString(), "z");
    // A failed parse empties the table too. The rows of the earlier load do not stay available.
    EXPECT_EQ(parse(table, "\n"), 0);
    EXPECT_EQ(table.getDataSize(), 0);
}

}  // namespace
