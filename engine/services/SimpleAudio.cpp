#include "engine/services/SimpleAudio.h"

namespace lw {

namespace {
SimpleAudio* g_audio = nullptr;
std::string text(const char* p) {
    return p ? std::string(p) : std::string();
}
}  // namespace

SimpleAudio* SimpleAudio::getInstance() {
    if (!g_audio) g_audio = new SimpleAudio();
    return g_audio;
}

void SimpleAudio::destroyInstance() {
    delete g_audio;
    g_audio = nullptr;
}

void SimpleAudio::preloadBackgroundMusic(const char* path) {
    preloadedMusic_.insert(text(path));
    if (backend_) backend_->preloadMusic(text(path));
}

void SimpleAudio::playBackgroundMusic(const char* path, bool loop) {
    musicPath_ = text(path);
    musicLoop_ = loop;
    musicState_ = MusicState::PLAYING;
    if (backend_) backend_->playMusic(musicPath_, loop);
}

void SimpleAudio::stopBackgroundMusic(bool) {
    if (musicState_ == MusicState::STOPPED) return;
    musicState_ = MusicState::STOPPED;
    if (backend_) backend_->stopMusic();
}

void SimpleAudio::pauseBackgroundMusic() {
    if (musicState_ != MusicState::PLAYING) return;
    musicState_ = MusicState::PAUSED;
    if (backend_) backend_->pauseMusic();
}

void SimpleAudio::resumeBackgroundMusic() {
    if (musicState_ != MusicState::PAUSED) return;
    musicState_ = MusicState::PLAYING;
    if (backend_) backend_->resumeMusic();
}

void SimpleAudio::rewindBackgroundMusic() {
    if (musicState_ == MusicState::STOPPED || musicPath_.empty()) return;
    musicState_ = MusicState::PLAYING;
    if (backend_) backend_->playMusic(musicPath_, musicLoop_);
}

void SimpleAudio::preloadEffect(const char* path) {
    preloadedEffects_.insert(text(path));
    if (backend_) backend_->preloadEffect(text(path));
}

void SimpleAudio::unloadEffect(const char* path) {
    preloadedEffects_.erase(text(path));
}

unsigned int SimpleAudio::playEffect(const char* path, bool loop, float pitch, float pan,
                                     float gain) {
    const unsigned int id = nextEffectId_++;
    const EffectInfo& info = effects_[id] = EffectInfo{text(path), loop, pitch, pan, gain};
    if (!loop) ++oneShots_;
    if (backend_) backend_->playEffect(id, info.path, loop, pitch, pan, gain);
    forgetOldOneShots();
    return id;
}

void SimpleAudio::forgetOldOneShots() {
    // One-shot effects end by themselves and are never stopped by the game, so only the most
    // recent ones are kept; without this the record would grow with every click of a session.
    for (auto it = effects_.begin(); it != effects_.end() && oneShots_ > kKeptOneShots;) {
        if (it->second.loop) {
            ++it;
            continue;
        }
        it = effects_.erase(it);
        --oneShots_;
    }
}

void SimpleAudio::stopEffect(unsigned int id) {
    auto it = effects_.find(id);
    if (it == effects_.end()) return;
    if (!it->second.loop) --oneShots_;
    effects_.erase(it);
    if (backend_) backend_->stopEffect(id);
}

void SimpleAudio::stopAllEffects() {
    effects_.clear();
    oneShots_ = 0;
    if (backend_) backend_->stopAllEffects();
}

void SimpleAudio::end() {
    stopBackgroundMusic();
    stopAllEffects();
    preloadedMusic_.clear();
    preloadedEffects_.clear();
    musicPath_.clear();
    if (backend_) backend_->shutdown();
}

}  // namespace lw
