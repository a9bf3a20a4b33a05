/*
 * Plays one music track and many overlapping effects through SDL2_mixer, loading a file on first
 * use and keeping the result, even a failed one, until shutdown(). The constructor sets open_ once
 * a device is open and shutdown() clears it; without it the public calls do nothing or return zero
 * or false. playEffect() notes the engine's id in channelEffect_ at the index of the mixer channel
 * it got, and the calls that take an id search that table.
 */
#include "host/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "engine/services/FileUtils.h"
#include "engine/services/Log.h"

namespace lwhost {

namespace {

constexpr int kRate = 44100;
// playEffect() doubles the channel count when all are busy: 32, 64, 128, then 256, where it stops
// growing.
constexpr int kFirstChannels = 32;
constexpr int kMostChannels = 256;

}  // namespace

SdlAudioBackend::SdlAudioBackend() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        lw::log("audio: no sound (%s)", SDL_GetError());
        return;
    }
    const int want = MIX_INIT_MP3 | MIX_INIT_OGG;
    // Mix_Init() returns the formats it could load. A missing one is only logged, since files in
    // other formats can still play.
    if ((Mix_Init(want) & want) != want) {
        lw::log("audio: some formats will not play (%s)", Mix_GetError());
    }
    if (Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, 1024) != 0) {
        lw::log("audio: no output device (%s)", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    open_ = true;
    // The table is as long as the mixer's channel count, so an index into it is also a channel
    // number.
    channelEffect_.assign(static_cast<size_t>(Mix_AllocateChannels(kFirstChannels)), 0);
}

SdlAudioBackend::~SdlAudioBackend() {
    shutdown();
}

Mix_Music* SdlAudioBackend::music(const std::string& path) {
    auto it = music_.find(path);
    if (it != music_.end()) return it->second ? it->second->music : nullptr;
    std::unique_ptr<Music> m;
    lw::Data data = lw::FileUtils::getInstance()->getDataFromFile(path);
    if (data.isNull()) {
        lw::log("audio: cannot read %s", path.c_str());
    } else {
        m = std::make_unique<Music>();
        // SDL_RWFromConstMem() keeps a pointer and copies nothing, so the bytes go into the
        // heap-allocated Music first. They stay at the same address when m is moved into the map.
        m->bytes = data.bytes();
        SDL_RWops* rw = SDL_RWFromConstMem(m->bytes.data(), static_cast<int>(m->bytes.size()));
        // The 1 hands rw over to SDL2_mixer, which closes it even when loading fails.
        m->music = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr;
        if (!m->music) {
            lw::log("audio: %s is not playable (%s)", path.c_str(), Mix_GetError());
            m.reset();
        }
    }
    Mix_Music* out = m ? m->music : nullptr;
    music_[path] = std::move(m);
    return out;
}

Mix_Chunk* SdlAudioBackend::chunk(const std::string& path) {
    auto it = chunks_.find(path);
    if (it != chunks_.end()) return it->second;
    Mix_Chunk* c = nullptr;
    lw::Data data = lw::FileUtils::getInstance()->getDataFromFile(path);
    if (data.isNull()) {
        lw::log("audio: cannot read %s", path.c_str());
    } else {
        // Unlike music, a chunk holds its own decoded samples, so these bytes are not needed after
        // loading.
        const std::vector<unsigned char>& bytes = data.bytes();
        SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        c = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;  // decodes the whole file now
        if (!c) lw::log("audio: %s is not playable (%s)", path.c_str(), Mix_GetError());
    }
    chunks_[path] = c;
    return c;
}

bool SdlAudioBackend::musicPlaying() const {
    // Mix_PlayingMusic() also counts a paused track, hence the second test.
    return open_ && Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0;
}

int SdlAudioBackend::effectsPlaying() const {
    return open_ ? Mix_Playing(-1) : 0;
}

// An id stays in the table after its sound has ended by itself, so a match must still be checked
// with the mixer.
bool SdlAudioBackend::effectPlaying(unsigned int id) const {
    if (!open_ || id == 0) return false;
    for (size_t ch = 0; ch < channelEffect_.size(); ++ch) {
        if (channelEffect_[ch] == id) return Mix_Playing(static_cast<int>(ch)) != 0;
    }
    return false;
}

double SdlAudioBackend::effectSeconds(const std::string& path) {
    if (!open_) return 0;
    Mix_Chunk* c = chunk(path);
    // Divides by the bytes per second of the format asked for in the constructor: 44100 * 2
    // channels * 2 bytes = 176400, so an alen of 88200 gives 0.5.
    return c ? static_cast<double>(c->alen) / (kRate * 2 * 2) : 0;
}

void SdlAudioBackend::preloadMusic(const std::string& path) {
    if (open_) music(path);
}

void SdlAudioBackend::playMusic(const std::string& path, bool loop) {
    if (!open_) return;
    Mix_Music* m = music(path);
    if (!m) {
        // The previous track must not play on in place of one that cannot be loaded.
        Mix_HaltMusic();
        return;
    }
    if (Mix_PlayMusic(m, loop ? -1 : 1) != 0) {
        lw::log("audio: cannot play %s (%s)", path.c_str(), Mix_GetError());
    }
}

void SdlAudioBackend::stopMusic() {
    if (open_) Mix_HaltMusic();
}

void SdlAudioBackend::pauseMusic() {
    if (open_) Mix_PauseMusic();
}

void SdlAudioBackend::resumeMusic() {
    if (open_) Mix_ResumeMusic();
}

void SdlAudioBackend::preloadEffect(const std::string& path) {
    if (open_) chunk(path);
}

void SdlAudioBackend::playEffect(unsigned int id, const std::string& path, bool loop, float, float,
                                 float gain) {
    if (!open_) return;
    Mix_Chunk* c = chunk(path);
    if (!c) return;
    // Here the count means repeats, so 0 plays once; Mix_PlayMusic() counts plays and gets 1 for
    // that. Channel -1 picks a free one.
    int ch = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    if (ch < 0 && channelEffect_.size() < static_cast<size_t>(kMostChannels)) {
        // Every channel is busy: open more and try once again.
        const int more = Mix_AllocateChannels(static_cast<int>(channelEffect_.size()) * 2);
        channelEffect_.resize(static_cast<size_t>(more), 0);
        ch = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    }
    if (ch < 0) {
        lw::log("audio: no free channel for %s", path.c_str());
        return;
    }
    const float g = gain < 0 ? 0.f : (gain > 1 ? 1.f : gain);
    // A channel keeps its volume for the next sound on it, so it is set on each play. Adding 0.5
    // rounds: with a maximum of 128, a gain of 0.7 is 89.6 and becomes 90.
    Mix_Volume(ch, static_cast<int>(g * MIX_MAX_VOLUME + 0.5f));
    channelEffect_[static_cast<size_t>(ch)] = id;
}

// Goes through the whole table, as nothing stops an id from being on several channels. Id 0 is
// refused because it would match each channel without an effect.
void SdlAudioBackend::stopEffect(unsigned int id) {
    if (!open_ || id == 0) return;
    for (size_t ch = 0; ch < channelEffect_.size(); ++ch) {
        if (channelEffect_[ch] != id) continue;
        Mix_HaltChannel(static_cast<int>(ch));
        channelEffect_[ch] = 0;
    }
}

void SdlAudioBackend::stopAllEffects() {
    if (!open_) return;
    Mix_HaltChannel(-1);
    std::fill(channelEffect_.begin(), channelEffect_.end(), 0u);
}

// Sounds are halted and freed while the device is still open, and each Mix_Music is freed before
// music_.clear() releases the bytes it streams from. A second call, such as the destructor's,
// returns at once.
void SdlAudioBackend::shutdown() {
    if (!open_) return;
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& [path, c] : chunks_) {
        if (c) Mix_FreeChunk(c);
    }
    chunks_.clear();
    for (auto& [path, m] : music_) {
        if (m && m->music) Mix_FreeMusic(m->music);
    }
    music_.clear();
    channelEffect_.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
}

}  // namespace lwhost
