// The packet buffers: growth, the cursor rules, byte-order round trips and reads past the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "net/msgPocket.h"
#include "net/msgReader.h"
#include "net/msgWriter.h"

namespace {

// Takes the bytes from the start of the block up to the length, wherever the cursor stands; a
// buffer without a block gives an empty vector.
std::vector<unsigned char> bytesOf(const msg::msgReader& r) {
    const auto* p = r.getMemoryPtr<unsigned char>();
    return p ? std::vector<unsigned char>(p, p + r.getLength()) : std::vector<unsigned char>();
}

// A pocket starts with a block of 512 bytes, a plain writer with none, so the capacities expected
// further down depend on which of the two a test creates.
TEST(MsgBuffers, NewBuffers) {
    msg::msgPocket pocket;
    EXPECT_EQ(pocket.getCapacity(), 512u);
    EXPECT_EQ(pocket.getLength(), 0u);
    EXPECT_EQ(pocket.getPosition(), 0u);
    EXPECT_EQ(pocket.getAvaliableLength(), 0u);

    msg::msgWriter writer;
    EXPECT_EQ(writer.getCapacity(), 0u);
    EXPECT_EQ(writer.getMemoryPtr<void>(), nullptr);
    EXPECT_EQ(writer.getOffsetPtr<char>(), nullptr);
}

TEST(MsgBuffers, GrowthRoundsToTheNextMultipleOf256) {
    // The expected capacity is (request / 256 + 1) * 256, strictly above the request: 255 gives
    // 256, but 256 already gives 512, and 0 still gets one step.
    const std::pair<unsigned, unsigned> sizes[] = {{0, 256},   {1, 256},   {255, 256},  {256, 512},
                                                   {511, 512}, {512, 768}, {4096, 4352}};
    for (auto [request, capacity] : sizes) {
        SCOPED_TRACE(request);
        // A new writer each round, because capacity never shrinks and an earlier request would
        // hide a smaller one.
        msg::msgWriter w;
        w.setSize(request);
        EXPECT_EQ(w.getCapacity(), capacity);
    }
}

TEST(MsgBuffers, GrowingOperations) {
    // The lambdas capture nothing, so they convert to the plain function pointer in run.
    struct Case {
        const char* label;
        void (*run)(msg::msgWriter&);
        unsigned capacity, length, position;
    };
    const Case cases[] = {
        {"600 bytes into a new pocket",
         [](msg::msgWriter& w) {
             // The 1280 is the rounding rule applied to 512 + 600 = 1112; the 600 bytes alone
             // would give 768.
             const std::vector<char> b(600, 'x');
             w.writeBuf(b.data(), 600);
         },
         1280, 600, 600},
        {"clear then reserve 4096",
         [](msg::msgWriter& w) {
             // Clearing gives up the 512-byte block, so reserve reports 0 as the capacity before.
             w.clear();
             EXPECT_EQ(w.reserve(4096), 0u);
         },
         4352, 0, 0},
        {"reserve below the capacity changes nothing",
         [](msg::msgWriter& w) { EXPECT_EQ(w.reserve(100), 512u); }, 512, 0, 0},
        {"reserve returns the capacity before",
         [](msg::msgWriter& w) { EXPECT_EQ(w.reserve(1000), 512u); }, 1024, 0, 0},
        {"writes that fit do not grow",
         [](msg::msgWriter& w) {
             // Filling the block to its last byte is no growth; rounding up applies only once a
             // request exceeds the capacity.
             const std::vector<char> b(512, 'x');
             w.writeBuf(b.data(), 512);
         },
         512, 512, 512},
        {"setPosition past the capacity", [](msg::msgWriter& w) { w.setPosition(700); }, 768, 700,
         700},
        {"setPosition inside keeps a longer length",
         [](msg::msgWriter& w) {
             w.setLength(300);
             // Moving the cursor back leaves the length alone, while moving it past the length, as
             // in the case before, raises the length with it.
             w.setPosition(10);
         },
         512, 300, 10},
        {"setLength grows", [](msg::msgWriter& w) { w.setLength(1000); }, 1024, 1000, 0},
        {"setLength pulls the cursor back",
         [](msg::msgWriter& w) {
             // This raises the length to 100 as well, so setLength(0) has a cursor beyond the new
             // end to pull back.
             w.setPosition(100);
             w.setLength(0);
         },
         512, 0, 0},
        {"adjustOffset past the capacity",
         [](msg::msgWriter& w) {
             // 500 + 100 = 600 passes the 512-byte block, which grows to 768 while the length
             // follows the cursor.
             w.setPosition(500);
             EXPECT_EQ(w.adjustOffset(100), 600u);
         },
         768, 600, 600},
        {"capacity never shrinks",
         [](msg::msgWriter& w) {
             w.setLength(2000);
             w.setLength(1);
         },
         2048, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own pocket, so each starts from capacity 512 with length and cursor
        // at 0.
        msg::msgPocket pocket;
        c.run(pocket);
        EXPECT_EQ(pocket.getCapacity(), c.capacity);
        EXPECT_EQ(pocket.getLength(), c.length);
        EXPECT_EQ(pocket.getPosition(), c.position);
    }
}

TEST(MsgBuffers, ContentSurvivesGrowth) {
    msg::msgWriter w;
    std::string expected;
    // Chunks run from 37 to 466 bytes, 10060 in all, so the writer must grow repeatedly;
    // neighbouring chunks use different letters, so lost or shifted bytes show.
    for (int i = 0; i < 40; ++i) {
        const std::string chunk(static_cast<std::size_t>(37 + i * 11),
                                static_cast<char>('a' + i % 26));
        w.writeBuf(chunk.data(), static_cast<unsigned>(chunk.size()));
        expected += chunk;
    }
    ASSERT_EQ(w.getLength(), expected.size());
    EXPECT_EQ(std::string(w.getMemoryPtr<char>(), w.getLength()), expected);
    EXPECT_EQ(w.getCapacity() % 256, 0u);

    w.clear();
    EXPECT_EQ(w.getCapacity(), 0u);
    EXPECT_EQ(w.getMemoryPtr<void>(), nullptr);
    w.writeAtom<short>(7);  // a cleared writer grows again
    EXPECT_EQ(w.getLength(), 2u);
    EXPECT_EQ(w.getCapacity(), 256u);
}

TEST(MsgBuffers, BigEndianLayoutAndRoundTrip) {
    msg::msgPocket frame;
    const char body[] = {'\x08', '\x01'};
    // The length is 4: two bytes of id and two of body, without the length field itself.
    frame.writeBigEndian<uint32_t>(sizeof body + 2);
    frame.writeBigEndian<int16_t>(257);
    frame.writeBuf(body, sizeof body);
    frame.writeBigEndian<int32_t>(-2);
    // As 16 bits, -300 is 0xFED4. Its two bytes differ, so it shows the byte order, which 257
    // (0x0101) cannot.
    frame.writeBigEndian<int16_t>(-300);
    EXPECT_EQ(bytesOf(frame), (std::vector<unsigned char>{0, 0, 0, 4, 0x01, 0x01, 0x08, 0x01, 0xFF,
                                                          0xFF, 0xFF, 0xFE, 0xFE, 0xD4}));

    // Writing left the cursor at the end, so it must go back before anything can be read.
    frame.setPosition(0);
    uint32_t length = 0;
    int16_t id = 0;
    ASSERT_TRUE(frame.peekBigEndian(length));
    EXPECT_EQ(frame.getPosition(), 0u);  // a peek does not move
    ASSERT_TRUE(frame.readBigEndian(length));
    ASSERT_TRUE(frame.readBigEndian(id));
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(id, 257);
    EXPECT_EQ(frame.getOffsetPtr<char>()[0], '\x08');
    // Steps over the body, from 6 to 8, to reach the two negative numbers.
    frame.adjustOffset(2u);
    int32_t negative = 0;
    int16_t small = 0;
    ASSERT_TRUE(frame.readBigEndian(negative));
    ASSERT_TRUE(frame.readBigEndian(small));
    EXPECT_EQ(negative, -2);
    EXPECT_EQ(small, -300);
    EXPECT_EQ(frame.getAvaliableLength(), 0u);
}

TEST(MsgBuffers, HostOrderAtomsRoundTrip) {
    msg::msgWriter w;
    w.writeAtom<int>(0x01020304);
    w.writeAtom<short>(static_cast<short>(0xA0B0));
    ASSERT_EQ(w.getLength(), sizeof(int) + sizeof(short));
    int i = 0;
    std::memcpy(&i, w.getMemoryPtr<unsigned char>(), sizeof i);
    EXPECT_EQ(i, 0x01020304);  // stored as the host stores it

    // The base reference shares the writer's block and cursor, so the cursor has to be rewound
    // here too.
    msg::msgReader& r = w;
    r.setPosition(0);
    short s = 0;
    ASSERT_TRUE(r.readAtom(i));
    ASSERT_TRUE(r.readAtom(s));
    EXPECT_EQ(i, 0x01020304);
    EXPECT_EQ(s, static_cast<short>(0xA0B0));
}

TEST(MsgBuffers, ReadsPastTheEndYieldZeroAndStay) {
    const unsigned char bytes[] = {0x12, 0x34, 0x56};
    msg::msgReader r(bytes, sizeof bytes);
    // Starts at 99 so that the 0 after the failed read proves the output was overwritten.
    uint32_t wide = 99;
    EXPECT_FALSE(r.readBigEndian(wide));
    EXPECT_EQ(wide, 0u);
    EXPECT_EQ(r.getPosition(), 0u);
    int big = 99;
    EXPECT_FALSE(r.readAtom(big));
    EXPECT_EQ(big, 0);

    uint16_t pair = 0;
    ASSERT_TRUE(r.readBigEndian(pair));
    EXPECT_EQ(pair, 0x1234);
    EXPECT_FALSE(r.readBigEndian(pair));
    EXPECT_EQ(pair, 0);
    EXPECT_EQ(r.getPosition(), 2u);

    unsigned char out[4] = {0, 0, 0, 0};
    // Two bytes are asked for and one is left: nothing is copied, and the one-byte read that
    // follows still finds 0x56.
    EXPECT_FALSE(r.readBuf(out, 2));
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(r.readBuf(out, 1));
    EXPECT_EQ(out[0], 0x56);
    EXPECT_FALSE(r.peekBigEndian(pair));

    msg::msgReader empty;
    EXPECT_FALSE(empty.readBigEndian(wide));
    EXPECT_EQ(empty.getAvaliableLength(), 0u);
}

TEST(MsgBuffers, ReaderPositionsAreClamped) {
    const unsigned char bytes[16] = {};
    msg::msgReader r(bytes, sizeof bytes);
    r.setPosition(4);
    EXPECT_EQ(r.adjustOffset(-10), 0u);
    EXPECT_EQ(r.getOffsetPtr<const unsigned char>(), bytes);
    EXPECT_EQ(r.setPosition(1000), 16u);
    EXPECT_EQ(r.adjustOffset(5), 16u);
    // A step cut to 32 bits would fail here: INT64_MIN would become 0 and leave the cursor at 16,
    // and INT64_MAX would become -1 and end at 0.
    EXPECT_EQ(r.adjustOffset(INT64_MIN), 0u);
    EXPECT_EQ(r.adjustOffset(INT64_MAX), 16u);

    // A writer's block has room beyond its data: a reader cursor there has nothing to read.
    msg::msgPocket pocket;
    pocket.writeBigEndian<uint32_t>(1);
    msg::msgReader& asReader = pocket;
    // Through the reader type the cursor stops at the capacity of 512 instead of growing the
    // block, and the length stays 4. The available length must then be 0, not 4 - 512 wrapped
    // round.
    EXPECT_EQ(asReader.setPosition(100000), 512u);
    EXPECT_EQ(asReader.getAvaliableLength(), 0u);
    uint32_t value = 7;
    EXPECT_FALSE(asReader.readBigEndian(value));
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(asReader.getLength(), 4u);
}

}  // namespace
