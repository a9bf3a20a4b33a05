#pragma once

#include <cstddef>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lw {

/// A sound output the host may plug in. Every call mirrors one state change.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void preloadMusic(const std::string& path) = 0;
    virtual void playMusic(const std::string& path, bool loop) = 0;
    virtual void stopMusic() = 0;
    virtual void pauseMusic() = 0;
    /// Continues from where pauseMusic() stopped.
    virtual void resumeMusic() = 0;
    virtual void preloadEffect(const std::string& path) = 0;
    virtual void playEffect(unsigned int id, const std::string& path, bool loop, float pitch,
                            float pan, float gain) = 0;
    virtual void stopEffect(unsigned int id) = 0;
    virtual void stopAllEffects() = 0;
    virtual void shutdown() = 0;
};

/// The audio service: keeps the music and effect state and forwards each change to the
/// backend, when one is set. Paused music does not count as playing.
class SimpleAudio {
public:
    enum class MusicState { STOPPED, PLAYING, PAUSED };

    static SimpleAudio* getInstance();
    static void destroyInstance();

    /// Not owned; null for silence.
    void setBackend(AudioBackend* backend) { backend_ = backend; }
    AudioBackend* getBackend() const { return backend_; }

    void preloadBackgroundMusic(const char* path);
    void playBackgroundMusic(const char* path, bool loop = false);
    void stopBackgroundMusic(bool releaseData = false);
    /// Only playing music pauses.
    void pauseBackgroundMusic();
    /// Only paused music resumes.
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    bool isBackgroundMusicPlaying() const { return musicState_ == MusicState::PLAYING; }
    MusicState getMusicState() const { return musicState_; }
    const std::string& getBackgroundMusicPath() const { return musicPath_; }
    bool isBackgroundMusicLooping() const { return musicLoop_; }

    void preloadEffect(const char* path);
    void unloadEffect(const char* path);
    /// Returns the effect's id (1, 2, ...).
    unsigned int playEffect(const char* path, bool loop = false, float pitch = 1.0f,
                            float pan = 0.0f, float gain = 1.0f);
    void stopEffect(unsigned int id);
    void stopAllEffects();

    void setBackgroundMusicVolume(float v) { musicVolume_ = v; }
    float getBackgroundMusicVolume() const { return musicVolume_; }
    void setEffectsVolume(float v) { effectsVolume_ = v; }
    float getEffectsVolume() const { return effectsVolume_; }

    /// Stops everything and forgets what was preloaded.
    void end();

    // ---- state, for tests and the host ----
    struct EffectInfo {
        std::string_view path;  ///< kept by the service as long as it lives
        bool loop;
        float pitch, pan, gain;
    };
    /// The effects started and not stopped, by id (ascending). Its room is kept, so that
    /// recording an effect allocates nothing once the record has grown; each path is kept
    /// once.
    class EffectRecord {
    public:
        using value_type = std::pair<unsigned int, EffectInfo>;
        class const_iterator {
        public:
            using iterator_category = std::bidirectional_iterator_tag;
            using value_type = EffectRecord::value_type;
            using difference_type = std::ptrdiff_t;
            using pointer = const value_type*;
            using reference = const value_type&;
            const_iterator() = default;
            reference operator*() const { return rec_->slots_[i_]; }
            pointer operator->() const { return &rec_->slots_[i_]; }
            const_iterator& operator++() {
                i_ = rec_->nextLive(i_ + 1);
                return *this;
            }
            const_iterator operator++(int) {
                const_iterator t = *this;
                ++*this;
                return t;
            }
            const_iterator& operator--() {
                i_ = rec_->previousLive(i_);
                return *this;
            }
            const_iterator operator--(int) {
                const_iterator t = *this;
                --*this;
                return t;
            }
            bool operator==(const const_iterator& o) const { return i_ == o.i_; }
            bool operator!=(const const_iterator& o) const { return i_ != o.i_; }

        private:
            friend class EffectRecord;
            const_iterator(const EffectRecord* r, std::size_t i) : rec_(r), i_(i) {}
            const EffectRecord* rec_ = nullptr;
            std::size_t i_ = 0;
        };
        using const_reverse_iterator = std::reverse_iterator<const_iterator>;

        std::size_t size() const { return live_; }
        bool empty() const { return live_ == 0; }
        std::size_t count(unsigned int id) const { return slotOf(id) != npos ? 1 : 0; }
        /// Throws std::out_of_range for an id that is not recorded.
        const EffectInfo& at(unsigned int id) const;
        const_iterator find(unsigned int id) const;
        const_iterator begin() const { return {this, nextLive(head_)}; }
        const_iterator end() const { return {this, slots_.size()}; }
        const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
        const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    private:
        friend class SimpleAudio;
        static constexpr std::size_t npos = static_cast<std::size_t>(-1);
        /// `id` must be above every recorded id.
        void add(unsigned int id, const EffectInfo& info);
        /// Removes `id`; false when it is not recorded.
        bool erase(unsigned int id);
        /// Removes the lowest-numbered one-shot effect.
        void eraseOldestOneShot();
        void clear();
        std::size_t slotOf(unsigned int id) const;
        std::size_t nextLive(std::size_t i) const;
        std::size_t previousLive(std::size_t i) const;
        void compact();
        std::vector<value_type> slots_;  ///< ascending ids; dead slots stay until compacted
        std::vector<char> alive_;
        std::size_t head_ = 0;  ///< every slot before it is dead
        std::size_t live_ = 0;
    };
    /// How many of the latest one-shot effects the record keeps.
    static constexpr std::size_t kKeptOneShots = 4096;
    /// Effects started and not stopped: every looping one, and the latest kKeptOneShots
    /// one-shot effects (older ones have ended by themselves).
    const EffectRecord& activeEffects() const { return effects_; }
    const std::set<std::string>& preloadedMusic() const { return preloadedMusic_; }
    const std::set<std::string>& preloadedEffects() const { return preloadedEffects_; }
    unsigned int effectsPlayedCount() const { return nextEffectId_ - 1; }

private:
    SimpleAudio() = default;
    void forgetOldOneShots();
    AudioBackend* backend_ = nullptr;
    MusicState musicState_ = MusicState::STOPPED;
    std::string musicPath_;
    bool musicLoop_ = false;
    float musicVolume_ = 1.f, effectsVolume_ = 1.f;
    unsigned int nextEffectId_ = 1;
    EffectRecord effects_;
    std::size_t oneShots_ = 0;  // one-shot entries in effects_
    /// The paths of the effects played so far, each kept once (the record points into it).
    std::set<std::string, std::less<>> effectPaths_;
    std::set<std::string> preloadedMusic_, preloadedEffects_;
};

}  // namespace lw
