#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>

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
        std::string path;
        bool loop;
        float pitch, pan, gain;
    };
    /// How many of the latest one-shot effects the record keeps.
    static constexpr std::size_t kKeptOneShots = 4096;
    /// Effects started and not stopped: every looping one, and the latest kKeptOneShots
    /// one-shot effects (older ones have ended by themselves).
    const std::map<unsigned int, EffectInfo>& activeEffects() const { return effects_; }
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
    std::map<unsigned int, EffectInfo> effects_;
    std::size_t oneShots_ = 0;  // one-shot entries in effects_
    std::set<std::string> preloadedMusic_, preloadedEffects_;
};

}  // namespace lw
