/*
 * Loads each picture once per full path and shares the texture, holding one reference to it.
 * addImage decodes on the calling thread; addImageAsync queues a job that a worker reads and
 * decodes, after which deliver makes the texture on the engine thread and runs the callback.
 * mutex_ guards the two queues, the jobs' results, director_ and stopping_. textures_ has no lock
 * and workers never touch it, so the methods that use it belong on the engine thread, where
 * deliver runs.
 */
#include "engine/render/TextureCache.h"

#include "engine/core/Director.h"
#include "engine/services/FileUtils.h"
#include "engine/services/Log.h"

namespace lw {

namespace {
TextureCache* gInstance = nullptr;
constexpr int kWorkers = 2;

std::string resolve(const std::string& path) {
    if (path.empty()) return {};
    std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    return full;
}
}  // namespace

TextureCache* TextureCache::getInstance() {
    if (!gInstance) gInstance = new TextureCache();
    return gInstance;
}

void TextureCache::destroyInstance() {
    delete gInstance;
    gInstance = nullptr;
}

TextureCache::TextureCache() = default;

// Workers use this object's members, so they are stopped and joined before anything else is torn
// down. Setting stopping_ under the mutex keeps a worker from missing the wake-up between its test
// and its wait. Jobs still pending are dropped without running their callbacks.
TextureCache::~TextureCache() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        work_.clear();
    }
    wake_.notify_all();
    for (auto& t : workers_)
        if (t.joinable()) t.join();
    pending_.clear();
    for (auto& kv : textures_) kv.second->release();
    textures_.clear();
}

Texture* TextureCache::insert(const std::string& fullPath, Texture* tex) {
    auto it = textures_.find(fullPath);
    // An entry already there wins; the texture passed in gets no reference from the cache and goes
    // with its autorelease pool.
    if (it != textures_.end()) return it->second;
    tex->retain();
    tex->setKey(fullPath);
    textures_[fullPath] = tex;
    return tex;
}

Texture* TextureCache::addImage(const std::string& path) {
    std::string full = resolve(path);
    if (full.empty()) {
        log("TextureCache: cannot find \"%s\"", path.c_str());
        return nullptr;
    }
    auto it = textures_.find(full);
    if (it != textures_.end()) return it->second;
    std::vector<uint8_t> bytes;
    Image img;
    std::string err;
    // When the read fails, decodeImage is not run and err stays empty in the log line.
    if (!FileUtils::readWholeFile(full, bytes) || !decodeImage(bytes, img, &err)) {
        log("TextureCache: cannot load \"%s\" %s", path.c_str(), err.c_str());
        return nullptr;
    }
    Texture* tex = Texture::createWithImage(std::move(img));
    if (!tex) return nullptr;
    return insert(full, tex);
}

Texture* TextureCache::addImage(const Image& straightAlpha, const std::string& key) {
    auto it = textures_.find(key);
    if (it != textures_.end()) return it->second;
    // createWithImage takes its image by value, so premultiplying works on a copy and the caller's
    // pixels stay as they were.
    Texture* tex = Texture::createWithImage(straightAlpha);
    if (!tex) return nullptr;
    return insert(key, tex);
}

void TextureCache::addImageAsync(const std::string& path, std::function<void(Texture*)> callback) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        director_ = Director::getInstance();
    }
    auto job = std::make_shared<Job>();
    job->fullPath = resolve(path);
    job->callback = std::move(callback);
    // A path that is already cached or cannot be resolved needs no worker. Its job still joins
    // pending_, so its callback waits its turn behind earlier requests.
    bool needsDecode = !job->fullPath.empty() && !textures_.count(job->fullPath);
    if (!needsDecode) {
        job->done = true;
        job->ok = !job->fullPath.empty();
        if (!job->ok) log("TextureCache: cannot find \"%s\"", path.c_str());
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back(job);
        // The job sits in both queues: work_ hands it to whichever worker is free, while pending_
        // keeps the order of requests. The threads are started by the first job that needs
        // decoding.
        if (needsDecode) work_.push_back(job);
        if (needsDecode && workers_.empty())
            for (int i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { workerMain(); });
    }
    if (needsDecode)
        wake_.notify_one();
    else
        postDelivery(director_);
}

void TextureCache::postDelivery(Director* director) {
    if (director)
        director->runOnEngineThread([] {
            // The instance is looked up when the task runs instead of being captured, because the
            // cache may have been destroyed since it was posted.
            if (gInstance) gInstance->deliver();
        });
}

void TextureCache::workerMain() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !work_.empty(); });
            if (stopping_) return;
            job = work_.front();
            work_.pop_front();
        }
        // Reading and decoding run without the lock, so the other worker and new requests are not
        // held up.
        std::vector<uint8_t> bytes;
        Image img;
        std::string err;
        bool ok = FileUtils::readWholeFile(job->fullPath, bytes) && decodeImage(bytes, img, &err);
        Director* director;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The results are written under the mutex that deliver takes to test done. Once it has
            // seen done set, it can use the image without the lock, as the worker no longer
            // touches the job.
            job->image = std::move(img);
            job->ok = ok;
            job->done = true;
            director = director_;
        }
        postDelivery(director);
    }
}

void TextureCache::deliver() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Stops at the first unfinished job to keep callbacks in request order. If B finishes
            // before an earlier A, B's delivery ends here, and A's delivery then hands out A and
            // B.
            if (pending_.empty() || !pending_.front()->done) break;
            job = pending_.front();
            pending_.pop_front();
        }
        Texture* tex = nullptr;
        if (job->ok) {
            // Looks again because the same path may have been loaded meanwhile: two requests made
            // before the first is delivered both decode, and the second then gets the first one's
            // texture.
            auto it = textures_.find(job->fullPath);
            if (it != textures_.end()) {
                tex = it->second;
            } else if (Texture* made = Texture::createWithImage(std::move(job->image))) {
                tex = insert(job->fullPath, made);
            }
        }
        if (!tex && !job->fullPath.empty())
            log("TextureCache: cannot load \"%s\"", job->fullPath.c_str());
        // The lock is free by now, so a callback may call addImageAsync itself. It receives null
        // when loading failed.
        if (job->callback) job->callback(tex);
    }
}

size_t TextureCache::pendingAsyncCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counts finished jobs that still await delivery; a job whose callback is running has already
    // left the queue.
    return pending_.size();
}

Texture* TextureCache::getTextureForKey(const std::string& key) const {
    // The exact key is tried first, because pictures added from memory may have keys that are not
    // file paths.
    auto it = textures_.find(key);
    if (it != textures_.end()) return it->second;
    std::string full = resolve(key);
    if (full.empty()) return nullptr;
    it = textures_.find(full);
    return it == textures_.end() ? nullptr : it->second;
}

void TextureCache::removeTextureForKey(const std::string& key) {
    auto it = textures_.find(key);
    if (it == textures_.end()) {
        std::string full = resolve(key);
        it = textures_.find(full);
    }
    if (it == textures_.end()) return;
    // Only the cache's reference goes. A sprite holding the texture keeps it, and a later addImage
    // of that path loads a separate one.
    it->second->release();
    textures_.erase(it);
}

void TextureCache::removeAllTextures() {
    for (auto& kv : textures_) kv.second->release();
    textures_.clear();
}

void TextureCache::removeUnusedTextures() {
    for (auto it = textures_.begin(); it != textures_.end();) {
        // A count of 1 means that the cache is the only owner. A texture just created also counts
        // its autorelease pool's reference, so it survives until that pool is drained.
        if (it->second->getReferenceCount() == 1) {
            it->second->release();
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace lw
