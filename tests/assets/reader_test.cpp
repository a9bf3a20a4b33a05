// The readers and checks that the shipped-data tests rely on: if they read too kindly, the
// checks on the real files would pass over faults the game's own loaders trip on.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "csvreader/CsvReader.h"
#include "tests/assets/asset_reader.h"
#include "tests/support/TempDir.h"

using namespace lwassets;

namespace {

// The three bytes of a UTF-8 byte-order mark. The sound tables start with it, and one case leaves
// it out to draw a fault.
const std::string kBom = "\xEF\xBB\xBF";

struct FaultCase {
    const char* label;
    std::string text;
    bool sound;          // no fault expected
    const char* needle;  // a word of the expected fault
};

// The load check on the shipped tables has to see what the game's reader passes over
// quietly: a short row ends the table and a repeated id drops a row, yet the reader loads.
TEST(TableFaults, SeeWhatTheReaderDropsQuietly) {
    lwtest::TempDir dir;
    const std::string head = "id,a,b\nint,string,string\nID,x,y\n";
    // Ids must equal the row positions counted from 0. Rows 0, 2 report "holds id '2'" because 1
    // was due there, and rows 1, 0 report '1' on the first row. The needle matters just for the
    // faulty texts, so the sound ones leave it empty.
    const std::vector<FaultCase> cases = {
        {"sound, lf", kBom + head + "0,p,q\n1,r,s\n", true, ""},
        {"sound, crlf and blank lines",
         kBom + "id,a,b\r\nint,string,string\r\nID,x,y\r\n0,p,q\r\n\r\n\r\n1,r,s\r\n", true, ""},
        {"short row ends the table", kBom + head + "0,p,q\n1,r\n2,t,u\n", false, "rows kept"},
        {"trailing comma adds a field", kBom + head + "0,p,q,\n", false, "rows kept"},
        {"repeated id", kBom + head + "0,p,q\n0,r,s\n", false, "rows kept"},
        {"gap in the ids", kBom + head + "0,p,q\n2,r,s\n", false, "holds id '2'"},
        {"ids out of order", kBom + head + "1,p,q\n0,r,s\n", false, "holds id '1'"},
        {"short type line", kBom + "id,a,b\nint,string\nID,x,y\n0,p\n", false, "header"},
        {"repeated column name", kBom + "id,a,a\nint,string,string\nID,x,y\n0,p,q\n", false,
         "repeated column"},
        {"overlong line spills", kBom + head + "0,p," + std::string(12000, 'w') + "\n", false,
         "cuts it"},
        {"no byte-order mark", head + "0,p,q\n", false, "byte-order mark"},
        {"header only", kBom + "id,a,b\n", false, "did not load"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto t = openTable(dir.write("t" + std::to_string(n++) + ".csv", c.text));
        const auto faults = tableFaults(t);
        if (c.sound) {
            EXPECT_EQ(faults, std::vector<std::string>{});
            // The second sound text has blank lines between its rows, so a size of 2 also shows
            // that they neither end the table nor count as rows.
            EXPECT_EQ(t.size(), 2);
            continue;
        }
        ASSERT_FALSE(faults.empty());
        bool named = false;
        for (const auto& f : faults) named = named || f.find(c.needle) != std::string::npos;
        EXPECT_TRUE(named) << "faults: " << ::testing::PrintToString(faults);
    }
}

TEST(TableView, CellsReadThroughGetRowData) {
    lwtest::TempDir dir;
    const auto t = openTable(
        dir.write("cells.csv", kBom + "id,a,b\nint,string,string\nID,x,y\n0,left,12abc\n1,,x\n"));
    ASSERT_TRUE(t.loaded());
    EXPECT_EQ(t.ids(), (std::vector<int>{0, 1}));
    EXPECT_EQ(t.cell(0, "a"), "left");
    EXPECT_EQ(atoiLike(t.cell(0, "b")), 12);
    // An empty cell, an unknown column and an unknown row all read as empty text. Code that must
    // tell them apart has to ask column() or hasRow() first.
    EXPECT_EQ(t.cell(1, "a"), "");
    EXPECT_EQ(t.cell(0, "missing"), "");
    EXPECT_EQ(t.cell(7, "a"), "");
    // The id column counts as 0, which makes a 1 and b 2.
    EXPECT_EQ(t.column("b"), 2);
    EXPECT_EQ(t.column("missing"), -1);
}

TEST(TableView, ShippedTablesComeFromTheGamesCache) {
    const auto& t = loadTable("Stage/NetConfig");
    ASSERT_TRUE(t.loaded());
    EXPECT_EQ(t.file, CsvReader::getInstance()->getCSVFileByName("Stage/NetConfig"));
    EXPECT_FALSE(loadTable("no/SuchTable").loaded());
}

TEST(SheetReader, ReadsFrameNamesWithSpacesVerbatim) {
    // Four numbers come first and the rest of the line is the name, so spaces need no quoting. The
    // last line ends in \r\n, and its name must come back without the \r.
    const auto s = parseSheet(
        "lwsheet 1\n# comment\n\ntexture sheets/T.png\nframe 2 4 30 40 TutorialLayer/how to "
        "piay.png\n"
        "frame 0 0 1 1 A/b.png\r\n");
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(s.texture, "sheets/T.png");
    ASSERT_EQ(s.frames.size(), 2u);
    EXPECT_EQ(s.frames[0].name, "TutorialLayer/how to piay.png");
    EXPECT_EQ(s.frames[0].x, 2);
    EXPECT_EQ(s.frames[0].h, 40);
    EXPECT_EQ(s.frames[1].name, "A/b.png");
}

TEST(SheetReader, RejectsBrokenFiles) {
    const std::vector<std::string> bad = {
        "texture t.png\nframe 0 0 1 1 a\n",         // no header
        "lwsheet 1\nframe 0 0 1 1 a\n",             // no texture
        "lwsheet 1\ntexture t.png\nframe 0 0 1\n",  // short frame
        "lwsheet 1\ntexture t.png\nframe 0 0 1 1\n",
        "lwsheet 1\ntexture t.png\nsprite 0 0 1 1 a\n",
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseSheet(text).ok);
    }
}

TEST(NodeReader, ReadsNodesClipsAndKeys) {
    const auto f = parseNode(
        "lwnode 1\nsize 870 1430\nnode 0 -1 group 0 0 0\nnode 1 0 sprite 10 20 3 Main/a b.png\n"
        "prop 1 anchor 0.5 0.5\ntimeline 100 30\nclip animation 0 94\nkey 1 94 position 1 2\n"
        "key 1 5 opacity 128\n");
    ASSERT_TRUE(f.ok) << f.error;
    ASSERT_EQ(f.nodes.size(), 2u);
    EXPECT_EQ(f.nodes[1].picture, "Main/a b.png");
    EXPECT_EQ(f.clips.at("animation"), std::make_pair(0, 94));
    ASSERT_EQ(f.keys.size(), 2u);
    // Keys stay in file order: the key at frame 94 is written before the one at frame 5 and still
    // comes first.
    EXPECT_EQ(f.keys[0].frame, 94);
    EXPECT_EQ(f.keys[0].values, (std::vector<double>{1, 2}));
}

TEST(NodeReader, RejectsWrongValueCountsAndUnknownLines) {
    // The first text lacks the header line. Position takes two values, as the test above shows, so
    // one is refused. Anchor is accepted above on a prop line but not here on a key line.
    const std::vector<std::string> bad = {
        "size 1 1\n",
        "lwnode 1\nkey 1 0 position 1\n",
        "lwnode 1\nkey 1 0 anchor 0 0\n",
        "lwnode 1\nnode 0 -1 box 0 0 0\n",
        "lwnode 1\nwiggle 1\n",
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseNode(text).ok);
    }
}

TEST(ImageSizeReader, ReadsPngAndJpegHeaders) {
    std::string png = "\x89PNG\r\n\x1a\n";
    // The explicit lengths keep the zero bytes, at which a plain literal would end. With the high
    // byte first, the width is 0x0366 = 870 and the height 0x0596 = 1430.
    png += std::string("\0\0\0\x0d", 4) + "IHDR" + std::string("\0\0\x03\x66\0\0\x05\x96", 8);
    const auto p = imageSize(png);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->width, 870);
    EXPECT_EQ(p->height, 1430);

    // SOI, an APP0 segment to skip, then a baseline frame header of 745 x 670.
    std::string jpg = std::string("\xFF\xD8\xFF\xE0\x00\x04\x00\x00", 8);
    // The APP0 length of 4 counts its own two bytes, which leaves two to skip. The frame header
    // stores the height before the width: 0x02E9 = 745, then 0x029E = 670.
    jpg += std::string("\xFF\xC0\x00\x11\x08\x02\xE9\x02\x9E\x03", 10);
    const auto j = imageSize(jpg);
    ASSERT_TRUE(j.has_value());
    EXPECT_EQ(j->width, 670);
    EXPECT_EQ(j->height, 745);

    EXPECT_FALSE(imageSize("GIF89a....").has_value());
}

TEST(WaveReader, ReadsFormatAndRejectsOtherData) {
    auto le = [](std::uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    // Two channels of 16 bits make 4 bytes per sample frame, hence 44100 * 4 bytes per second. The
    // six fields add up to 16 bytes, the chunk length written before them.
    const std::string fmt =
        le(1, 2) + le(2, 2) + le(44100, 4) + le(44100 * 4, 4) + le(4, 2) + le(16, 2);
    const std::string body = "WAVEfmt " + le(16, 4) + fmt + "data" + le(4, 4) + "abcd";
    const auto w = waveInfo("RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body);
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->channels, 2);
    EXPECT_EQ(w->sampleRate, 44100);
    EXPECT_EQ(w->bitsPerSample, 16);
    EXPECT_EQ(w->dataBytes, 4u);

    EXPECT_FALSE(waveInfo("ID3\x03....mp3 frames").has_value());
    // A data chunk that claims more bytes than the file holds.
    const std::string cut = "WAVEfmt " + le(16, 4) + fmt + "data" + le(400, 4) + "abcd";
    // The RIFF length is right here, so what is wrong is the data chunk's claim of 400 bytes
    // against 4 real ones.
    EXPECT_FALSE(
        waveInfo("RIFF" + le(static_cast<std::uint32_t>(cut.size()), 4) + cut).has_value());
}

TEST(Spelling, UsesEachWheelLetterOnce) {
    // With two p's and one e on the wheel, "appple" fails on its third p and "peel" on its second
    // e. A slot holding "ab" does not supply an a.
    const std::vector<std::string> wheel = {"a", "p", "p", "l", "e"};
    EXPECT_TRUE(spellable("apple", wheel));
    EXPECT_TRUE(spellable("pale", wheel));
    EXPECT_FALSE(spellable("appple", wheel));
    EXPECT_FALSE(spellable("peel", wheel));
    EXPECT_FALSE(spellable("a", {"ab"}));
}

}  // namespace
