// Loading CSV tables from files: encodings, byte-order marks, size limits and the cache.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "csvreader/CsvReader.h"
#include "csvreader/HCSVFile.h"
#include "engine/services/FileUtils.h"
#include "platform/IcuLoader.h"
#include "tests/support/TempDir.h"

namespace {

// The same table in UTF-8 (this file's encoding) and as UTF-16 units.
const std::string kText8 =
    "id,word,note\nint,string,string\nID,Word,Note\n0,héllo,中文\n1,€uro,ß#x\n2,plain,last";
// Has to be edited together with kText8, since the tests expect equal tables from both. The
// characters cover UTF-8 lengths of one byte (i), two (é, ß) and three (€, 中), and the last row
// deliberately has no line end.
const std::u16string kText16 =
    u"id,word,note\nint,string,string\nID,Word,Note\n0,héllo,中文\n1,€uro,ß#x\n2,plain,last";

// Writes the byte-order mark and then each unit in the same order. For 中, U+4E2D, big-endian gives
// 4E 2D and little-endian gives 2D 4E.
std::string utf16Bytes(const std::u16string& text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
        const char hi = static_cast<char>(unit >> 8);
        const char lo = static_cast<char>(unit & 0xFF);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

// Everything a table holds, for comparing two loads.
std::vector<std::vector<std::string>> dump(const HCSVFile& table) {
    std::vector<std::vector<std::string>> all = {table.getColumnNames(), table.getColumnTypes(),
                                                 table.getThirdHeader()};
    // Walks ids from 0 up to the row count, so it suits tables numbered 0, 1, 2 without gaps. A
    // table holding just ids 5 and 6 has two rows, but only ids 0 and 1 would be tried and neither
    // row would show up.
    for (int id = 0; id < table.getDataSize(); ++id) {
        if (const DataSingleRecord* record = table.getRecord(id)) all.push_back(record->m_vecData);
    }
    return all;
}

// UTF-8 to GB2312 through the C library's iconv, which is independent of the code under test.
std::string toGb2312(const std::string& utf8) {
    iconv_t cd = iconv_open("GB2312", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
    std::string in = utf8;
    // GB2312 needs at most two bytes for a character, and a character takes at least one byte in
    // UTF-8, so twice the input length is enough.
    std::string out(utf8.size() * 2 + 16, '\0');
    char* src = in.data();
    char* dst = out.data();
    size_t srcLeft = in.size();
    size_t dstLeft = out.size();
    const size_t done = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    // Failure is reported as an empty text, which the caller has to check before loading it.
    if (done == static_cast<size_t>(-1)) return std::string();
    // iconv lowers dstLeft as it writes, so what remains is the unused tail. Left in place, it
    // would add NUL bytes to the file.
    out.resize(out.size() - dstLeft);
    return out;
}

class CsvFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        // Lets the relative "config/csv/" paths used by load and by the cache resolve inside this
        // test's own folder.
        lw::FileUtils::getInstance()->setSearchPaths({dir_.str() + "/"});
        setIcuLibraryPath("");
    }
    void TearDown() override {
        // FileUtils is shared by the whole process, so the path must not stay behind once the
        // temporary folder is gone.
        lw::FileUtils::getInstance()->setSearchPaths({});
        setIcuLibraryPath("");
    }

    // Writes a table file and loads it into table; returns openFile's result.
    int load(HCSVFile& table, const std::string& name, const std::string& bytes) {
        dir_.write("config/csv/" + name + ".csv", bytes);
        return table.openFile(("config/csv/" + name + ".csv").c_str());
    }

    // A table name that no other test of this process uses.
    static std::string uniqueName(const std::string& stem) {
        // The test's name becomes a folder in front of the stem, as in
        // "CacheLoadsEachNameOnce/Missing". CsvReader is a singleton that keeps its tables by
        // name, so a name used twice in one process would get the earlier table.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::string(info->name()) + "/" + stem;
    }

    lwtest::TempDir dir_;
};

// The UTF-8 table is checked cell by cell. The two UTF-16 tables are then compared with it as a
// whole, headers included.
TEST_F(CsvFiles, Utf8AndBothUtf16OrdersGiveTheSameTable) {
    HCSVFile utf8, le, be;
    ASSERT_EQ(load(utf8, "u8", "\xEF\xBB\xBF" + kText8), 1);
    ASSERT_EQ(load(le, "le", utf16Bytes(kText16, false)), 1);
    ASSERT_EQ(load(be, "be", utf16Bytes(kText16, true)), 1);

    ASSERT_EQ(utf8.getDataSize(), 3);
    EXPECT_EQ(utf8.getRowData(0)["word"].asString(), "héllo");
    EXPECT_EQ(utf8.getRowData(0)["note"].asString(), "中文");
    EXPECT_EQ(utf8.getRowData(1)["word"].asString(), "€uro");
    EXPECT_EQ(utf8.getColumnNames().front(), "id");  // the mark is not part of the first name
    // The last row has no line end: the converted length covers it exactly.
    EXPECT_EQ(utf8.getRowData(2)["note"].asString(), "last");

    EXPECT_EQ(dump(le), dump(utf8));
    EXPECT_EQ(dump(be), dump(utf8));
}

// The added "7" is half of a UTF-16 unit. As kText16 has no final line end, anything made from
// that byte would be appended to the last cell, "last", and the dumps would differ.
TEST_F(CsvFiles, Utf16TrailingOddByteIsIgnored) {
    HCSVFile even, odd;
    ASSERT_EQ(load(even, "even", utf16Bytes(kText16, false)), 1);
    ASSERT_EQ(load(odd, "odd", utf16Bytes(kText16, false) + "7"), 1);
    EXPECT_EQ(dump(odd), dump(even));
    HCSVFile oddBe;
    ASSERT_EQ(load(oddBe, "oddbe", utf16Bytes(kText16, true) + "7"), 1);
    EXPECT_EQ(dump(oddBe), dump(even));
}

TEST_F(CsvFiles, Utf16UnitsEncodeAlone) {
    // A surrogate pair is not combined: each unit becomes three bytes of its own.
    HCSVFile table;
    ASSERT_EQ(
        load(table, "sur", utf16Bytes(u"id,v\nint,s\nx\n0,\U0001F600|\u07FF|\u0080|A\n", false)),
        1);
    // U+1F600 is the pair D83D DE00, which gives ED A0 BD and ED B8 80 where standard UTF-8 would
    // use the four bytes F0 9F 98 80. U+07FF and U+0080 are the two ends of the two-byte range.
    EXPECT_EQ(table.getRowData(0)["v"].asString(), "\xED\xA0\xBD\xED\xB8\x80|\xDF\xBF|\xC2\x80|A");
}

TEST_F(CsvFiles, Utf16NulUnitEndsTheText) {
    std::u16string text = u"id,v\nint,s\nx\n0,a\n";
    // The NUL is appended as a character, because a literal containing it would be cut off at that
    // point. The row after it is lost, but the load still succeeds with row 0.
    text += u'\0';
    text += u"1,b\n";
    HCSVFile table;
    ASSERT_EQ(load(table, "nul", utf16Bytes(text, true)), 1);
    EXPECT_EQ(table.getDataSize(), 1);
}

TEST_F(CsvFiles, Gb2312TableLoadsThroughIcu) {
    ASSERT_FALSE(getIcuLibraryPath().empty()) << "the ICU common library is not installed";
    // 中文 is D6 D0 CE C4 in GB2312.
    const std::string handMade = "id,word\nint,string\nID,W\n0,\xD6\xD0\xCE\xC4\n1,abc\n";
    HCSVFile table;
    ASSERT_EQ(load(table, "gb", handMade), 1);
    ASSERT_EQ(table.getDataSize(), 2);
    EXPECT_EQ(table.getRowData(0)["word"].asString(), "中文");
    EXPECT_EQ(table.getRowData(1)["word"].asString(), "abc");

    // The comma is part of the phrase on purpose: it splits the converted text into columns a and
    // b.
    const std::string phrase = "汉字游戏,测试";
    const std::string gb = toGb2312("id,a,b\nint,s,s\nx\n0," + phrase + "\n");
    ASSERT_FALSE(gb.empty()) << "iconv cannot make GB2312";
    // Makes sure iconv really produced GB2312 before the result is used as a test input.
    ASSERT_NE(gb.find("\xBA\xBA"), std::string::npos);  // 汉 as GB2312
    HCSVFile fromIconv;
    ASSERT_EQ(load(fromIconv, "gb2", gb), 1);
    EXPECT_EQ(fromIconv.getRowData(0)["a"].asString(), "汉字游戏");
    EXPECT_EQ(fromIconv.getRowData(0)["b"].asString(), "测试");
}

// ASCII bytes mean the same in GB2312 and in UTF-8, so this text comes out of the conversion
// unchanged.
TEST_F(CsvFiles, Utf8WithoutMarkPassesThroughIcuWhenAscii) {
    ASSERT_FALSE(getIcuLibraryPath().empty()) << "the ICU common library is not installed";
    HCSVFile table;
    ASSERT_EQ(load(table, "plain", "id,ipPhone,port\nint,string,int\nx,y,z\n0,127.0.0.1,7001\n"),
              1);
    EXPECT_EQ(table.getRowData(0)["ipPhone"].asString(), "127.0.0.1");
    EXPECT_EQ(table.getRowData(0)["port"].asInt(), 7001);
}

TEST_F(CsvFiles, WithoutIcuTablesWithoutMarkLoadEmptyAndTheLookupIsRetried) {
    const std::string plain = "id,v\nint,s\nx\n0,a\n";
    // An earlier test may have left the real library open. It is closed first, so that the path
    // set next is the one that counts.
    closeIcuuc();
    setIcuLibraryPath(dir_.str() + "/no-such-libicuuc.so");
    HCSVFile missing;
    EXPECT_EQ(load(missing, "a", plain), 0);
    EXPECT_EQ(missing.getDataSize(), 0);
    EXPECT_TRUE(missing.getRowData(0).empty());

    // Tables with a mark need no converter.
    HCSVFile marked;
    EXPECT_EQ(load(marked, "b", "\xEF\xBB\xBF" + plain), 1);

    // A library without the converter is no converter either.
    dir_.write("fake-libicuuc.so", "not a library");
    setIcuLibraryPath(dir_.str() + "/fake-libicuuc.so");
    EXPECT_EQ(load(missing, "a", plain), 0);

    // Once the library is there, the next table finds it.
    setIcuLibraryPath("");
    ASSERT_FALSE(getIcuLibraryPath().empty()) << "the ICU common library is not installed";
    HCSVFile found;
    // closeIcuuc is not called again before this load, so a failed lookup must not be remembered
    // as final.
    EXPECT_EQ(load(found, "c", plain), 1);
    EXPECT_EQ(found.getRowData(0)["v"].asString(), "a");
}

TEST_F(CsvFiles, SizeAndHeaderFailures) {
    struct Case {
        const char* label;
        std::string bytes;
        int result;
    };
    // In "mark and one byte" the literal is split because a is a hex digit and would be read as
    // part of \xBF. The UTF-16 entry states its length of 4, since otherwise the text would end
    // before its zero byte. The smallest table that loads is three header lines with one column
    // and no rows.
    const std::vector<Case> cases = {
        {"three bytes", "a,b", 0},
        {"mark only", "\xEF\xBB\xBF", 0},
        {"mark and one byte",
         "\xEF\xBB\xBF"
         "a",
         0},
        {"mark and a single line",
         "\xEF\xBB\xBF"
         "id,name,num\n",
         0},
        {"mark and two lines",
         "\xEF\xBB\xBF"
         "id,name\nint,int\n",
         0},
        {"mark and a leading line end", "\xEF\xBB\xBF\nid\nint\nx\n0\n", 0},
        {"UTF-16 mark and one unit",
         std::string("\xFF\xFE"
                     "a\0",
                     4),
         0},
        {"smallest table",
         "\xEF\xBB\xBF"
         "i\nt\nx\n",
         1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        HCSVFile table;
        EXPECT_EQ(load(table, "size" + std::to_string(n++), c.bytes), c.result);
        // The size is 0 in all of these cases, including the one that loads, so only the result of
        // openFile tells a failed load from a valid table without rows.
        EXPECT_EQ(table.getDataSize(), 0);
    }
    HCSVFile none;
    EXPECT_EQ(none.openFile("config/csv/never/written.csv"), 0);
}

TEST_F(CsvFiles, CrlfAndBlankLinesReadLikeLf) {
    HCSVFile lf, crlf;
    ASSERT_EQ(load(lf, "lf",
                   "\xEF\xBB\xBFid,ipPhone,ipPc,port\nint,string,string,int\nx,y,z,w\n"
                   "0,10.0.0.2,10.0.0.3,7001\n1,a,b,2\n"),
              1);
    ASSERT_EQ(load(crlf, "crlf",
                   "\xEF\xBB\xBFid,ipPhone,ipPc,port\r\nint,string,string,int\r\nx,y,z,w\r\n"
                   "0,10.0.0.2,10.0.0.3,7001\r\n\r\n1,a,b,2\r\n\r\n"),
              1);
    EXPECT_EQ(dump(crlf), dump(lf));
    EXPECT_EQ(crlf.getRowData(0)["port"].asInt(), 7001);
    // Port is the last column, so a carriage return left on the line would show up in this text.
    EXPECT_EQ(crlf.getRowData(1)["port"].asString(), "2");
}

TEST_F(CsvFiles, CacheLoadsEachNameOnce) {
    CsvReader* reader = CsvReader::getInstance();
    ASSERT_EQ(reader, CsvReader::getInstance());

    // A missing table stays cached empty, even after the file appears.
    const std::string missing = uniqueName("Missing");
    HCSVFile* empty = reader->getCSVFileByName(missing.c_str());
    // A missing table gives an empty object and not null, so callers can query it without a check.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getDataSize(), 0);
    dir_.write("config/csv/" + missing + ".csv", "\xEF\xBB\xBFid,v\nint,s\nx\n0,a\n");
    EXPECT_EQ(reader->getCSVFileByName(missing.c_str()), empty);
    EXPECT_EQ(empty->getDataSize(), 0);

    // A loaded table is not read again when its file changes.
    const std::string present = uniqueName("Present");
    dir_.write("config/csv/" + present + ".csv", "\xEF\xBB\xBFid,v\nint,s\nx\n0,a\n1,b\n");
    HCSVFile* table = reader->getCSVFileByName(present.c_str());
    ASSERT_EQ(table->getDataSize(), 2);
    dir_.write("config/csv/" + present + ".csv", "\xEF\xBB\xBFid,v\nint,s\nx\n0,changed\n");
    // The same object comes back with its old contents, so a changed file has no effect on a name
    // already loaded in this process.
    EXPECT_EQ(reader->getCSVFileByName(present.c_str()), table);
    EXPECT_EQ(table->getRowData(0)["v"].asString(), "a");
    EXPECT_EQ(table->getDataSize(), 2);

    // Different names are different tables.
    EXPECT_NE(reader->getCSVFileByName(missing.c_str()), table);
}

}  // namespace
