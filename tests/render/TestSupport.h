#pragma once
// Helpers of the render tests: a temporary folder and small pictures made on the spot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/render/Image.h"
#include "tests/support/TempDir.h"

namespace lw::test {

using TempDir = lwtest::TempDir;

inline Image solidImage(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        img.rgba[i] = r;
        img.rgba[i + 1] = g;
        img.rgba[i + 2] = b;
        img.rgba[i + 3] = a;
    }
    return img;
}

inline void setPixel(Image& img, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    uint8_t* p = img.pixel(x, y);
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

// A picture whose four quadrants have four colours: top-left red, top-right green,
// bottom-left blue, bottom-right white.
inline Image quadrantImage(int w, int h) {
    Image img = solidImage(w, h, 0, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool right = x >= w / 2, bottom = y >= h / 2;
            if (!right && !bottom) setPixel(img, x, y, 255, 0, 0);
            if (right && !bottom) setPixel(img, x, y, 0, 255, 0);
            if (!right && bottom) setPixel(img, x, y, 0, 0, 255);
            if (right && bottom) setPixel(img, x, y, 255, 255, 255);
        }
    return img;
}

inline bool writePng(const std::string& path, const Image& img) {
    return saveImageFile(path, img, ImageFormat::PNG);
}

}  // namespace lw::test
