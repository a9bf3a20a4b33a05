/*
 * Creates textures from decoded pixels, premultiplying straight alpha first, and numbers each new
 * set of pixels with a process-wide id.
 */
#include "engine/render/Texture.h"

#include <atomic>

namespace lw {

uint64_t Texture::nextId() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

Texture* Texture::createWithImage(Image image) {
    raster::premultiply(image.rgba);
    return createWithPremultiplied(std::move(image));
}

Texture* Texture::createWithPremultiplied(Image image) {
    // Four bytes per pixel: a 2x3 image must hold 24. Negative sizes count as 0 rather than
    // wrapping to a huge size_t.
    if (image.rgba.size() != static_cast<size_t>(std::max(0, image.width)) *
                                 static_cast<size_t>(std::max(0, image.height)) * 4)
        return nullptr;
    auto* t = new Texture();
    t->setPremultipliedImage(std::move(image));
    t->autorelease();
    return t;
}

}  // namespace lw
