#pragma once
// Named sprite frames from sheet files (format: engine/render/SheetFile.h).
#include <map>
#include <string>

#include "engine/render/SpriteFrame.h"

namespace lw {

class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();
    static void destroyInstance();

    /// Adds the frames of a sheet file on the given, already loaded texture. Returns false
    /// (and logs why) when the file is missing or malformed; then nothing is added. Frames
    /// that do not fit inside the texture are skipped with a log line. A name already in the
    /// cache is replaced.
    bool addSpriteFramesWithFile(const std::string& sheetFile, Texture* texture);
    /// The same with the texture named by the sheet's "texture" line (through the texture
    /// cache and the search paths).
    bool addSpriteFramesWithFile(const std::string& sheetFile);
    /// Adds the frames of sheet text already in memory.
    bool addSpriteFramesWithContent(const std::string& content, Texture* texture,
                                    const std::string& sourceName = "<memory>");

    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    /// Null (and a log line) when there is no frame of that name.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    bool hasSpriteFrame(const std::string& name) const { return frames_.count(name) != 0; }
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFrames();
    size_t size() const { return frames_.size(); }

    ~SpriteFrameCache();

private:
    SpriteFrameCache() = default;
    std::map<std::string, SpriteFrame*> frames_;
};

}  // namespace lw
