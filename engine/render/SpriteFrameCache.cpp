/*
 * Keeps a map from frame names to sprite frames and fills it from sheet text. Both file loaders
 * read the sheet and end in addSpriteFramesWithContent, which parses it, checks each frame against
 * the texture and stores it through addSpriteFrame. The map owns one reference to each frame,
 * taken on adding and given back on replacement, removal or destruction.
 */
#include "engine/render/SpriteFrameCache.h"

#include <cstdint>

#include "engine/render/SheetFile.h"
#include "engine/render/TextureCache.h"
#include "engine/services/FileUtils.h"
#include "engine/services/Log.h"

namespace lw {

namespace {
SpriteFrameCache* gInstance = nullptr;
}

SpriteFrameCache* SpriteFrameCache::getInstance() {
    if (!gInstance) gInstance = new SpriteFrameCache();
    return gInstance;
}

void SpriteFrameCache::destroyInstance() {
    delete gInstance;
    gInstance = nullptr;
}

SpriteFrameCache::~SpriteFrameCache() {
    removeSpriteFrames();
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& sheetFile, Texture* texture) {
    if (!texture) {
        log("SpriteFrameCache: no texture for \"%s\"", sheetFile.c_str());
        return false;
    }
    std::string content = FileUtils::getInstance()->getStringFromFile(sheetFile);
    // An empty file is treated like one that cannot be read.
    if (content.empty()) {
        log("SpriteFrameCache: cannot read \"%s\"", sheetFile.c_str());
        return false;
    }
    return addSpriteFramesWithContent(content, texture, sheetFile);
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& sheetFile) {
    std::string content = FileUtils::getInstance()->getStringFromFile(sheetFile);
    if (content.empty()) {
        log("SpriteFrameCache: cannot read \"%s\"", sheetFile.c_str());
        return false;
    }
    // This first parse serves only to learn the texture's path; addSpriteFramesWithContent parses
    // the same text again for the frames.
    SheetFile sheet;
    std::string err;
    if (!parseSheetFile(content, sheet, &err)) {
        log("SpriteFrameCache: \"%s\" %s", sheetFile.c_str(), err.c_str());
        return false;
    }
    if (sheet.texture.empty()) {
        log("SpriteFrameCache: \"%s\" names no texture", sheetFile.c_str());
        return false;
    }
    Texture* tex = TextureCache::getInstance()->addImage(sheet.texture);
    // addImage has its own log lines for a picture that is missing or cannot be decoded.
    if (!tex) return false;
    return addSpriteFramesWithContent(content, tex, sheetFile);
}

bool SpriteFrameCache::addSpriteFramesWithContent(const std::string& content, Texture* texture,
                                                  const std::string& sourceName) {
    if (!texture) return false;
    SheetFile sheet;
    std::string err;
    // The whole text is parsed before the first frame is added, so a malformed last line adds
    // nothing.
    if (!parseSheetFile(content, sheet, &err)) {
        log("SpriteFrameCache: \"%s\" %s", sourceName.c_str(), err.c_str());
        return false;
    }
    for (const auto& f : sheet.frames) {
        // The sums are made in 64 bits because the parser accepts values up to 2147483647, where x
        // + w would overflow an int. Touching the edge is allowed: x 96 with w 32 fits a texture
        // 128 wide.
        if (static_cast<int64_t>(f.x) + f.w > texture->getPixelsWide() ||
            static_cast<int64_t>(f.y) + f.h > texture->getPixelsHigh()) {
            log("SpriteFrameCache: \"%s\" frame \"%s\" lies outside its texture",
                sourceName.c_str(), f.name.c_str());
            continue;
        }
        SpriteFrame* frame =
            SpriteFrame::create(texture, Rect(static_cast<float>(f.x), static_cast<float>(f.y),
                                              static_cast<float>(f.w), static_cast<float>(f.h)));
        // The frame is autoreleased; the reference taken by addSpriteFrame is what keeps it in the
        // cache.
        addSpriteFrame(frame, f.name);
    }
    return true;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame) return;
    // Retaining comes before the release below, so adding a frame again under its own name cannot
    // destroy it in between.
    frame->retain();
    auto it = frames_.find(name);
    if (it != frames_.end()) {
        it->second->release();
        it->second = frame;
    } else {
        frames_[name] = frame;
    }
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto it = frames_.find(name);
    if (it == frames_.end()) {
        log("SpriteFrameCache: no frame \"%s\"", name.c_str());
        return nullptr;
    }
    // The pointer is borrowed: a caller that keeps it past a removal or replacement of this name
    // must retain it.
    return it->second;
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    auto it = frames_.find(name);
    if (it == frames_.end()) return;
    // Sprites already showing this frame are unaffected, since they copied its rectangle and
    // retain its texture themselves.
    it->second->release();
    frames_.erase(it);
}

void SpriteFrameCache::removeSpriteFrames() {
    for (auto& kv : frames_) kv.second->release();
    frames_.clear();
}

}  // namespace lw
