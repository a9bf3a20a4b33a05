#pragma once
// Image codecs: PNG and JPEG to and from straight-alpha RGBA8 pixels.
//
// An Image is a plain block of pixels, row 0 at the top, 4 bytes per pixel (R, G, B, A),
// with straight (not premultiplied) alpha. Decoding accepts any PNG (palette, grey, 16-bit
// and interlaced images are converted) and any baseline or progressive JPEG (grey or colour).
#include <cstdint>
#include <string>
#include <vector>

namespace lw {

enum class ImageFormat { PNG, JPEG };

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, straight alpha

    bool empty() const { return width <= 0 || height <= 0; }
    uint8_t* pixel(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t* pixel(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
};

// Decodes PNG or JPEG bytes (told apart by their signature). On failure returns false and,
// when err is given, says why.
bool decodeImage(const uint8_t* data, size_t size, Image& out, std::string* err = nullptr);
bool decodeImage(const std::vector<uint8_t>& bytes, Image& out, std::string* err = nullptr);

// Encoders. JPEG drops the alpha channel (pixels are written as they are, i.e. over black
// when the caller hands in premultiplied colour). quality is 1..100.
bool encodePng(const Image& img, std::vector<uint8_t>& out, std::string* err = nullptr);
bool encodeJpeg(const Image& img, int quality, std::vector<uint8_t>& out,
                std::string* err = nullptr);

// Whole-file helpers on plain file system paths.
bool loadImageFile(const std::string& path, Image& out, std::string* err = nullptr);
bool saveImageFile(const std::string& path, const Image& img, ImageFormat format,
                   std::string* err = nullptr);

}  // namespace lw
