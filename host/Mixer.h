// Sound for the desktop host: RIFF WAVE decoding and a small software mixer.
//
// decodeWav() recognises a file by its content (the "RIFF....WAVE" header), whatever its
// extension, and accepts PCM of 8, 16, 24 or 32 bits and 32-bit float, any channel count (the
// first two channels are kept). The Mixer plays one looped or one-shot music track and any
// number of effects, mixed into interleaved stereo 16-bit samples at the output rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lwhost {

/// Decoded sound: interleaved stereo 16-bit samples at `rate` frames per second.
struct PcmSound {
    int rate = 0;
    std::vector<int16_t> samples;  ///< left, right, left, right, ...
    size_t frames() const { return samples.size() / 2; }
};

/// Decodes a RIFF WAVE file held in memory. Nothing when it is not a WAVE file this decoder
/// understands (`why` then says what is wrong).
std::optional<PcmSound> decodeWav(const std::vector<uint8_t>& bytes, std::string* why = nullptr);

class Mixer {
public:
    explicit Mixer(int outputRate) : rate_(outputRate) {}

    /// Starts the music track (replacing any other), looped or once.
    void playMusic(std::shared_ptr<const PcmSound> sound, bool loop);
    void stopMusic();
    void pauseMusic();
    void resumeMusic();
    bool musicActive() const;

    /// Starts an effect; returns its id (never 0).
    unsigned playEffect(std::shared_ptr<const PcmSound> sound, bool loop, float gain);
    void stopEffect(unsigned id);
    void stopAllEffects();
    size_t activeEffects() const;
    /// True while the effect `id` still plays.
    bool effectActive(unsigned id) const;

    /// Mixes the next `frames` stereo frames into `out` (2 * frames samples), replacing what
    /// is there. Safe to call from the audio thread while others call the methods above.
    void mix(int16_t* out, size_t frames);

private:
    struct Voice {
        std::shared_ptr<const PcmSound> sound;
        double pos = 0;  ///< in source frames
        bool loop = false;
        float gain = 1;
        unsigned id = 0;
        bool paused = false;
    };
    // Adds one voice into the float accumulator; returns false when it has ended.
    bool render(Voice& v, float* acc, size_t frames);

    int rate_;
    mutable std::mutex mutex_;
    std::optional<Voice> music_;
    std::vector<Voice> effects_;
    unsigned nextId_ = 1;
    std::vector<float> acc_;
};

}  // namespace lwhost
