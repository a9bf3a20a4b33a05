#include "host/SdlAudio.h"

#include <SDL.h>

#include "engine/services/FileUtils.h"
#include "engine/services/Log.h"

namespace lwhost {

SdlAudioBackend::SdlAudioBackend() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        lw::log("audio: no sound (%s)", SDL_GetError());
        return;
    }
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlAudioBackend::callback;
    want.userdata = this;
    SDL_AudioSpec got{};
    mixer_ = std::make_unique<Mixer>(want.freq);
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (device_ == 0) {
        lw::log("audio: no output device (%s)", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    SDL_PauseAudioDevice(device_, 0);
}

SdlAudioBackend::~SdlAudioBackend() {
    shutdown();
}

void SdlAudioBackend::callback(void* self, unsigned char* stream, int len) {
    auto* me = static_cast<SdlAudioBackend*>(self);
    me->mixer_->mix(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / 4);
}

std::shared_ptr<const PcmSound> SdlAudioBackend::load(const std::string& path) {
    auto it = cache_.find(path);
    if (it != cache_.end()) return it->second;
    std::shared_ptr<const PcmSound> sound;
    lw::Data data = lw::FileUtils::getInstance()->getDataFromFile(path);
    if (data.isNull()) {
        lw::log("audio: cannot read %s", path.c_str());
    } else {
        std::string why;
        auto pcm = decodeWav(data.bytes(), &why);
        if (pcm)
            sound = std::make_shared<const PcmSound>(std::move(*pcm));
        else
            lw::log("audio: %s is not playable (%s)", path.c_str(), why.c_str());
    }
    cache_[path] = sound;  // a failure is remembered too, so it is reported once
    return sound;
}

void SdlAudioBackend::preloadMusic(const std::string& path) {
    if (device_) load(path);
}

void SdlAudioBackend::playMusic(const std::string& path, bool loop) {
    if (device_) mixer_->playMusic(load(path), loop);
}

void SdlAudioBackend::stopMusic() {
    if (device_) mixer_->stopMusic();
}

void SdlAudioBackend::pauseMusic() {
    if (device_) mixer_->pauseMusic();
}

void SdlAudioBackend::resumeMusic() {
    if (device_) mixer_->resumeMusic();
}

void SdlAudioBackend::preloadEffect(const std::string& path) {
    if (device_) load(path);
}

void SdlAudioBackend::playEffect(unsigned int id, const std::string& path, bool loop, float, float,
                                 float gain) {
    if (!device_) return;
    // Forget effects that have ended, so that the table stays small.
    if (voices_.size() >= 64) {
        std::erase_if(voices_, [this](const auto& v) { return !mixer_->effectActive(v.second); });
    }
    voices_[id] = mixer_->playEffect(load(path), loop, gain);
}

void SdlAudioBackend::stopEffect(unsigned int id) {
    if (!device_) return;
    auto it = voices_.find(id);
    if (it == voices_.end()) return;
    mixer_->stopEffect(it->second);
    voices_.erase(it);
}

void SdlAudioBackend::stopAllEffects() {
    if (!device_) return;
    mixer_->stopAllEffects();
    voices_.clear();
}

void SdlAudioBackend::shutdown() {
    if (device_) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    cache_.clear();
    voices_.clear();
}

}  // namespace lwhost
