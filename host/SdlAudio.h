// Real sound on SDL2 audio: the engine's audio service forwards to this backend, which decodes
// RIFF WAVE files (by content, whatever their extension) and mixes music and effects.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/services/SimpleAudio.h"
#include "host/Mixer.h"

namespace lwhost {

class SdlAudioBackend : public lw::AudioBackend {
public:
    /// Opens the default output device. Without one the backend stays silent and harmless.
    SdlAudioBackend();
    ~SdlAudioBackend() override;

    bool hasDevice() const { return device_ != 0; }
    /// The mixer behind the device (null without one).
    const Mixer* mixer() const { return device_ ? mixer_.get() : nullptr; }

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
    std::shared_ptr<const PcmSound> load(const std::string& path);
    static void callback(void* self, unsigned char* stream, int len);

    unsigned device_ = 0;
    std::unique_ptr<Mixer> mixer_;
    std::map<std::string, std::shared_ptr<const PcmSound>> cache_;
    std::map<unsigned, unsigned> voices_;  // engine effect id -> mixer voice id
};

}  // namespace lwhost
