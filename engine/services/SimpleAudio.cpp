/*
 * Tracks music and effect state and mirrors changes to a backend when one is set, so the state
 * stays usable in silence. An effect gets a rising id, has its path stored once in effectPaths_,
 * enters the record, goes to the backend, and then old one-shots are trimmed. The record is a
 * vector sorted by id in which erased entries are marked dead and squeezed out later. oneShots_
 * must match the number of live non-looping entries, so code that adds or removes entries has to
 * adjust it too.
 */
#include "engine/services/SimpleAudio.h"

#include <algorithm>
#include <stdexcept>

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
    // Stopping twice reaches the backend once. musicPath_ is kept, so the last path can still be
    // read after a stop.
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
    // Restarts through playMusic(), so paused music also ends up playing; stopped music stays
    // stopped.
    if (musicState_ == MusicState::STOPPED || musicPath_.empty()) return;
    musicState_ = MusicState::PLAYING;
    if (backend_) backend_->playMusic(musicPath_, musicLoop_);
}

void SimpleAudio::preloadEffect(const char* path) {
    preloadedEffects_.insert(text(path));
    if (backend_) backend_->preloadEffect(text(path));
}

void SimpleAudio::unloadEffect(const char* path) {
    // Changes the service's own list only, as AudioBackend has no call for unloading.
    preloadedEffects_.erase(text(path));
}

unsigned int SimpleAudio::playEffect(const char* path, bool loop, float pitch, float pan,
                                     float gain) {
    const unsigned int id = nextEffectId_++;
    const std::string_view wanted = path ? std::string_view(path) : std::string_view();
    // The set compares string_views directly, so a known path builds no std::string. Set nodes do
    // not move, so the view stored in EffectInfo stays valid as more paths are added.
    auto known = effectPaths_.find(wanted);
    if (known == effectPaths_.end()) known = effectPaths_.emplace(wanted).first;
    effects_.add(id, EffectInfo{*known, loop, pitch, pan, gain});
    if (!loop) ++oneShots_;
    if (backend_) backend_->playEffect(id, *known, loop, pitch, pan, gain);
    // Runs after the add, so the 4097th live one-shot pushes out the oldest. The backend is not
    // told.
    forgetOldOneShots();
    return id;
}

void SimpleAudio::forgetOldOneShots() {
    // One-shot effects end by themselves and are never stopped by the game, so only the most
    // recent ones are kept; without this the record would grow with every click of a session.
    while (oneShots_ > kKeptOneShots) {
        effects_.eraseOldestOneShot();
        --oneShots_;
    }
}

void SimpleAudio::stopEffect(unsigned int id) {
    auto it = effects_.find(id);
    if (it == effects_.end()) return;
    // Read the flag before erase(), which may clear the slots and leave the iterator dangling.
    if (!it->second.loop) --oneShots_;
    effects_.erase(id);
    if (backend_) backend_->stopEffect(id);
}

void SimpleAudio::stopAllEffects() {
    effects_.clear();
    oneShots_ = 0;
    if (backend_) backend_->stopAllEffects();
}

void SimpleAudio::end() {
    // The volumes, the backend pointer and the id counter survive, so ids are not reused after
    // end().
    stopBackgroundMusic();
    stopAllEffects();
    preloadedMusic_.clear();
    preloadedEffects_.clear();
    musicPath_.clear();
    if (backend_) backend_->shutdown();
}

}  // namespace lw

namespace lw {

// ---------------------------------------------------------------- the effect record

const SimpleAudio::EffectInfo& SimpleAudio::EffectRecord::at(unsigned int id) const {
    const std::size_t i = slotOf(id);
    if (i == npos) throw std::out_of_range("no effect with that id");
    return slots_[i].second;
}

SimpleAudio::EffectRecord::const_iterator SimpleAudio::EffectRecord::find(unsigned int id) const {
    const std::size_t i = slotOf(id);
    return i == npos ? end() : const_iterator(this, i);
}

std::size_t SimpleAudio::EffectRecord::slotOf(unsigned int id) const {
    // Dead slots keep their ids, so the order needed by the binary search holds. With ids 3, 4, 5
    // and 4 dead, looking for 4 finds its slot, but alive_ turns the answer into npos.
    auto first = slots_.begin() + static_cast<std::ptrdiff_t>(head_);
    auto it = std::lower_bound(first, slots_.end(), id,
                               [](const value_type& e, unsigned int v) { return e.first < v; });
    if (it == slots_.end() || it->first != id) return npos;
    const auto i = static_cast<std::size_t>(it - slots_.begin());
    return alive_[i] ? i : npos;
}

std::size_t SimpleAudio::EffectRecord::nextLive(std::size_t i) const {
    while (i < slots_.size() && !alive_[i]) ++i;
    // Gives slots_.size() when nothing live is left, which is the index end() uses.
    return i;
}

std::size_t SimpleAudio::EffectRecord::previousLive(std::size_t i) const {
    while (i > head_) {
        --i;
        if (alive_[i]) return i;
    }
    return i;
}

// Slides live entries down in id order and keeps the capacity. With alive_ 0, 1, 0, 1 and head_ 1,
// slots 1 and 3 move to 0 and 1. Indexes change, so iterators held across an add() may point at
// other entries.
void SimpleAudio::EffectRecord::compact() {
    std::size_t out = 0;
    for (std::size_t i = head_; i < slots_.size(); ++i) {
        if (!alive_[i]) continue;
        if (out != i) slots_[out] = slots_[i];
        alive_[out] = 1;
        ++out;
    }
    slots_.resize(out);
    alive_.resize(out);
    head_ = 0;
}

void SimpleAudio::EffectRecord::add(unsigned int id, const EffectInfo& info) {
    if (slots_.capacity() == 0) {
        // Room for the kept one-shots and a quarter more, so that compacting is rare.
        slots_.reserve(kKeptOneShots + kKeptOneShots / 4);
        alive_.reserve(kKeptOneShots + kKeptOneShots / 4);
    }
    // Squeezes only when the room is full and something is dead; otherwise the vector grows. With
    // 5120 slots and 4096 live one-shots, this frees 1024 slots, enough for the next 1024 plays.
    if (slots_.size() == slots_.capacity() && live_ < slots_.size()) compact();
    slots_.emplace_back(id, info);
    alive_.push_back(1);
    ++live_;
}

bool SimpleAudio::EffectRecord::erase(unsigned int id) {
    const std::size_t i = slotOf(id);
    if (i == npos) return false;
    alive_[i] = 0;
    --live_;
    // Keeps head_ on the first live slot, so searches and begin() skip the dead run in front.
    head_ = nextLive(head_);
    if (live_ == 0) clear();
    return true;
}

void SimpleAudio::EffectRecord::eraseOldestOneShot() {
    // Long-running loops may sit at the front and are stepped over. The caller lowers oneShots_,
    // as this does not.
    for (std::size_t i = nextLive(head_); i < slots_.size(); i = nextLive(i + 1)) {
        if (slots_[i].second.loop) continue;
        erase(slots_[i].first);
        return;
    }
}

void SimpleAudio::EffectRecord::clear() {
    slots_.clear();
    alive_.clear();
    head_ = 0;
    live_ = 0;
}

}  // namespace lw
