/*
 * Keeps an off-screen framebuffer and a separate texture that a child sprite shows. Drawing
 * through the renderer and clear() change only the framebuffer, so the sprite keeps its old
 * picture until end() copies the pixels across. Saving reads the framebuffer, not the texture.
 */
#include "engine/render/RenderTexture.h"

#include <new>

#include "engine/core/Director.h"
#include "engine/render/DamageRedraw.h"
#include "engine/services/FileUtils.h"
#include "engine/services/Log.h"

namespace lw {

namespace {
constexpr int kMaxSide = 16384;

// The negated test sends NaN to 0 as well, since converting it to an integer would be undefined.
// 0.5 gives 127.5 + 0.5 = 128.
uint8_t unit(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<uint8_t>(v * 255.f + 0.5f);
}
}  // namespace

RenderTexture* RenderTexture::create(int width, int height, Format) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        log("RenderTexture: bad size %dx%d", width, height);
        return nullptr;
    }
    auto* rt = new (std::nothrow) RenderTexture();
    if (!rt) return nullptr;
    try {
        // The nothrow new covers only the object; the pixel vector throws when memory runs out,
        // and catching that here gives the caller null.
        rt->fb_.resize(width, height);
    } catch (const std::bad_alloc&) {
        delete rt;
        log("RenderTexture: out of memory for %dx%d", width, height);
        return nullptr;
    }
    // The renderer points at fb_, which is declared before it and so outlives it; its destructor
    // may still write an owed clear there.
    rt->renderer_ = std::make_unique<Renderer>(rt->fb_);
    rt->setAnchorPoint(Vec2(0.5f, 0.5f));
    rt->setContentSize(Size(static_cast<float>(width), static_cast<float>(height)));
    rt->texture_ = Texture::createWithPremultiplied(rt->fb_.toPremultipliedImage());
    rt->texture_->retain();
    rt->sprite_ = Sprite::createWithTexture(rt->texture_);
    rt->sprite_->setAnchorPoint(Vec2(0.5f, 0.5f));
    rt->sprite_->setPosition(Vec2(width / 2.f, height / 2.f));
    rt->addChild(rt->sprite_);
    rt->autorelease();
    return rt;
}

RenderTexture::~RenderTexture() {
    if (texture_) texture_->release();
}

Renderer& RenderTexture::begin() {
    drawing_ = true;
    return *renderer_;
}

Renderer& RenderTexture::beginWithClear(float r, float g, float b, float a) {
    clear(r, g, b, a);
    return begin();
}

void RenderTexture::clear(float r, float g, float b, float a) {
    fb_.clear(unit(r), unit(g), unit(b), unit(a));
}

void RenderTexture::visitNode(Node* node) {
    if (!node) return;
    // Inside an open capture end() is left to the caller, so several trees share one copy into the
    // texture.
    bool wasDrawing = drawing_;
    if (!wasDrawing) begin();
    node->visit(*renderer_, AffineTransform::IDENTITY, 255);
    if (!wasDrawing) end();
}

void RenderTexture::end() {
    drawing_ = false;
    texture_->setPremultipliedImage(fb_.toPremultipliedImage());
    // New pixels in the same picture: whatever shows it must be drawn again.
    sprite_->markContentChanged();
    DamageRedraw::invalidateAll();
}

bool RenderTexture::saveToFileNow(const std::string& fullPath, ImageFormat format, bool isRGBA) {
    Image img = fb_.toImage();
    // Premultiplied colour is the picture laid over black: once alpha is gone, half-transparent
    // white is stored as mid grey.
    if (format == ImageFormat::JPEG || !isRGBA) img = fb_.toPremultipliedImage();
    if (format == ImageFormat::PNG && !isRGBA)
        for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
    std::string err;
    if (!saveImageFile(fullPath, img, format, &err)) {
        log("RenderTexture: %s", err.c_str());
        return false;
    }
    return true;
}

bool RenderTexture::saveToFile(const std::string& name, ImageFormat format, bool isRGBA,
                               SaveCallback callback) {
    if (name.empty()) return false;
    // The queued work holds the target until it has run, or until it is dropped unrun (the
    // director going away first).
    RefPtr<RenderTexture> self(this);
    Director::getInstance()->runOnEngineThread([self, name, format, isRGBA, callback] {
        // The pixels are read when this runs, so drawing done since the request is saved too.
        std::string full = FileUtils::getInstance()->getWritablePath() + name;
        bool ok = self->saveToFileNow(full, format, isRGBA);
        if (callback) callback(self.get(), ok ? full : std::string());
    });
    return true;
}

}  // namespace lw
