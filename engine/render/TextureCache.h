#pragma once
// Pictures loaded once and shared, by full path.
//
// addImage() decodes on the calling (engine) thread. addImageAsync() reads and decodes on a
// worker thread; the completions run on the engine thread, from the director's per-frame
// work queue, strictly in the order the loads were started: a load that finishes early waits for
// every earlier one. A load that fails completes with nullptr. Completions are posted with
// Director::runOnEngineThread(), so they run in a frame after the start, never inside it. Names are
// resolved through FileUtils' search paths when the load starts.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/Texture.h"

namespace lw {

class Director;

class TextureCache {
public:
    static TextureCache* getInstance();
    /// Drops every texture and stops the workers (pending completions are dropped).
    static void destroyInstance();

    /// The texture of a picture file, loaded now when not cached; null when it cannot be
    /// read or decoded.
    Texture* addImage(const std::string& path);
    /// Keeps an image made elsewhere under `key`; returns the cached texture.
    Texture* addImage(const Image& straightAlpha, const std::string& key);
    void addImageAsync(const std::string& path, std::function<void(Texture*)> callback);

    /// The cached texture by the name it was loaded with or by its full path; null if none.
    Texture* getTextureForKey(const std::string& key) const;
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();
    /// Drops the textures that only the cache still holds.
    void removeUnusedTextures();
    size_t getTextureCount() const { return textures_.size(); }
    /// Async loads started and not yet completed.
    size_t pendingAsyncCount() const;

    ~TextureCache();

private:
    TextureCache();
    struct Job {
        std::string fullPath;
        std::function<void(Texture*)> callback;
        bool done = false;
        bool ok = false;
        Image image;
    };
    void workerMain();
    void deliver();
    /// Asks the director's engine thread to hand out the finished loads.
    static void postDelivery(Director* director);
    Texture* insert(const std::string& fullPath, Texture* tex);

    std::map<std::string, Texture*> textures_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> pending_;  // in start order, delivered from the front
    std::deque<std::shared_ptr<Job>> work_;     // not yet taken by a worker
    std::vector<std::thread> workers_;
    bool stopping_ = false;
    Director* director_ = nullptr;
};

}  // namespace lw
