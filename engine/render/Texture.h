#pragma once
// A picture in memory: premultiplied RGBA8 pixels and their size.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"
#include "engine/render/Image.h"
#include "engine/render/Raster.h"

namespace lw {

class Texture : public Ref {
public:
    /// Takes a straight-alpha image (as decoded) and keeps it premultiplied.
    static Texture* createWithImage(Image image);
    /// Takes pixels that are premultiplied already.
    static Texture* createWithPremultiplied(Image image);

    int getPixelsWide() const { return image_.width; }
    int getPixelsHigh() const { return image_.height; }
    /// The size in points (one point per pixel).
    Size getContentSize() const {
        return Size(static_cast<float>(image_.width), static_cast<float>(image_.height));
    }
    const Image& premultipliedImage() const { return image_; }
    raster::PixelSource source() const {
        return {image_.rgba.data(), image_.width, image_.height, opaque_, solid_, solidPixel_, id_};
    }

    /// Replaces the pixels (premultiplied), e.g. after drawing into a render target.
    void setPremultipliedImage(Image image) {
        image_ = std::move(image);
        opaque_ = raster::allOpaque(image_.rgba);
        solid_ = raster::allOnePixel(image_.rgba, solidPixel_);
        id_ = nextId();
    }

    /// The key it is cached under (its full path), empty when not cached.
    const std::string& getKey() const { return key_; }
    void setKey(const std::string& key) { key_ = key; }

protected:
    Texture() = default;

private:
    Image image_;
    bool opaque_ = false;
    bool solid_ = false;  // one colour throughout (the dialogs' grey mask): drawn as a fill
    uint32_t solidPixel_ = 0;
    uint64_t id_ = 0;  // new for every set of pixels (see raster::PixelSource::id)
    static uint64_t nextId();
    std::string key_;
};

}  // namespace lw
