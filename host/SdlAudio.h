// Real sound through SDL2_mixer: the engine's audio service forwards to this backend, which
// has SDL2_mixer decode the files (MP3, Ogg Vorbis or WAVE, told apart by their content) and
// mix the music track and the effects.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/services/SimpleAudio.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace lwhost {

class SdlAudioBackend : public lw::AudioBackend {
public:
    /// Opens the default output device. Without one the backend stays silent and harmless.
    SdlAudioBackend();
    ~SdlAudioBackend() override;
    SdlAudioBackend(const SdlAudioBackend&) = delete;
    SdlAudioBackend& operator=(const SdlAudioBackend&) = delete;

    bool hasDevice() const { return open_; }
    /// The music track is playing (not paused, not stopped, not ended).
    bool musicPlaying() const;
    /// Effects still sounding.
    int effectsPlaying() const;
    /// The engine's effect `id` still sounds.
    bool effectPlaying(unsigned int id) const;
    /// How long the effect file at `path` sounds once decoded; 0 when it does not decode.
    double effectSeconds(const std::string& path);

    void preloadMusic(const std::string& path) override;
    void playMusic(const std::string& path, bool loop) override;
    void stopMusic() override;
    void pauseMusic() override;
    void resumeMusic() override;
    void preloadEffect(const std::string& path) override;
    void playEffect(unsigned int id, const std::string& path, bool loop, float pitch, float pan,
                    float gain) override;
    void stopEffect(unsigned int id) override;
    void stopAllEffects() override;
    void shutdown() override;

private:
    struct Music {
        std::vector<unsigned char> bytes;  // SDL2_mixer streams the music from these
        Mix_Music* music = nullptr;
    };
    Mix_Music* music(const std::string& path);
    Mix_Chunk* chunk(const std::string& path);

    bool open_ = false;
    // A failure is cached too (as null), so that it is reported once.
    std::map<std::string, std::unique_ptr<Music>> music_;
    std::map<std::string, Mix_Chunk*> chunks_;
    std::vector<unsigned int> channelEffect_;  // the engine effect id on each channel, 0 none
};

}  // namespace lwhost
