/*
 * Encodes small generated pictures as PNG and JPEG, reads them back and compares pixels, exactly
 * for PNG and within a tolerance for JPEG. Damaged data, missing files and images that can't be
 * saved must give false, and the failed reads must also give a reason.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/render/Image.h"
#include "tests/render/TestSupport.h"

namespace lw {
namespace {

TEST(ImageCodec, PngRoundTripKeepsEveryPixelAndAlpha) {
    test::TempDir dir;
    Image img = test::quadrantImage(6, 4);
    // A pixel with partial alpha shows that colours aren't scaled by alpha or flattened on the way
    // through the file.
    test::setPixel(img, 1, 1, 10, 20, 30, 40);
    ASSERT_TRUE(test::writePng(dir.file("a.png"), img));
    Image back;
    std::string err;
    ASSERT_TRUE(loadImageFile(dir.file("a.png"), back, &err)) << err;
    EXPECT_EQ(back.width, 6);
    EXPECT_EQ(back.height, 4);
    EXPECT_EQ(back.rgba, img.rgba);
}

TEST(ImageCodec, JpegRoundTripIsCloseAndOpaque) {
    Image img = test::solidImage(16, 16, 200, 40, 90);
    // The lower half gets another colour, so rows stored upside down would be noticed.
    for (int y = 8; y < 16; ++y)
        for (int x = 0; x < 16; ++x) test::setPixel(img, x, y, 10, 200, 10);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(encodeJpeg(img, 95, bytes));
    ASSERT_GE(bytes.size(), 3u);
    // FF D8 is the marker that opens every JPEG stream.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    Image back;
    ASSERT_TRUE(decodeImage(bytes, back));
    ASSERT_EQ(back.width, 16);
    ASSERT_EQ(back.height, 16);
    // Well inside the upper half, away from the colour change at row 8, where lossy compression
    // blurs most. JPEG has no alpha, so the decoder has to supply 255.
    const uint8_t* p = back.pixel(4, 4);
    EXPECT_NEAR(p[0], 200, 6);
    EXPECT_NEAR(p[1], 40, 6);
    EXPECT_NEAR(p[2], 90, 6);
    EXPECT_EQ(p[3], 255);
    EXPECT_GT(back.pixel(4, 13)[1], 150);  // the bottom half stays green: rows are in order
}

TEST(ImageCodec, RejectsGarbageAndTruncatedDataWithAReason) {
    Image img = test::quadrantImage(8, 8);
    std::vector<uint8_t> png, jpg;
    ASSERT_TRUE(encodePng(img, png));
    ASSERT_TRUE(encodeJpeg(img, 80, jpg));
    // The damaged files are prefixes of valid ones, so they start correctly and fail only later.
    // The first 8 bytes of a PNG are just its signature.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', '!'}},
        {"truncated png", std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2)},
        {"png header only", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
        {"truncated jpeg", std::vector<uint8_t>(jpg.begin(), jpg.begin() + 20)},
    };
    for (const auto& c : cases) {
        Image out;
        std::string err;
        EXPECT_FALSE(decodeImage(c.bytes, out, &err)) << c.what;
        EXPECT_FALSE(err.empty()) << c.what;
    }
}

TEST(ImageCodec, MissingFileFailsAndSavingIntoAMissingFolderFails) {
    test::TempDir dir;
    Image out;
    std::string err;
    EXPECT_FALSE(loadImageFile(dir.file("nope.png"), out, &err));
    // The reason has to name the file that couldn't be read.
    EXPECT_NE(err.find("nope.png"), std::string::npos);
    // Saving doesn't create missing folders.
    EXPECT_FALSE(saveImageFile(dir.file("no/such/dir/x.jpg"), test::solidImage(2, 2, 1, 2, 3),
                               ImageFormat::JPEG, &err));
    // An image without pixels is refused, although the folder exists.
    EXPECT_FALSE(saveImageFile(dir.file("empty.png"), Image(), ImageFormat::PNG, &err));
}

}  // namespace
}  // namespace lw
