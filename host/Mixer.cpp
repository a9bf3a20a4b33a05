/*
 * Turns WAVE bytes held in memory into stereo 16-bit sound and mixes such sounds into one output
 * stream. decodeWav walks the chunks, checks the format, then converts frame by frame through
 * sampleAt and toS16. The control methods change the music voice and the effect voices under
 * mutex_. mix takes the same mutex, has render add the voices into the float buffer acc_, drops
 * those that ended and clamps the sums to 16 bits.
 */
#include "host/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lwhost {
namespace {

uint32_t le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

bool fail(std::string* why, const char* msg) {
    if (why) *why = msg;
    return false;
}

// One sample of the given format at p, as a float in [-1, 1].
float sampleAt(const uint8_t* p, int bits, bool isFloat) {
    if (isFloat) {
        float f;
        uint32_t u = le32(p);
        std::memcpy(&f, &u, 4);
        // NaN and infinity become silence, so no such value reaches the clamp or the rounding in
        // toS16.
        if (!std::isfinite(f)) return 0;
        return std::clamp(f, -1.0f, 1.0f);
    }
    switch (bits) {
        case 8:
            // 8-bit samples are unsigned around 128: 0 gives -1, 128 gives 0 and 255 gives about
            // 0.992.
            return (static_cast<int>(p[0]) - 128) / 128.0f;
        case 16:
            return static_cast<int16_t>(le16(p)) / 32768.0f;
        case 24: {
            // The three bytes go into the top of a 32-bit word so that their sign bit becomes its
            // sign bit: 00 00 40 is 0x40000000, which gives 0.5.
            int32_t v = (p[0] << 8) | (p[1] << 16) | (uint32_t(p[2]) << 24);
            return static_cast<float>(v / 2147483648.0);
        }
        default:
            return static_cast<float>(static_cast<int32_t>(le32(p)) / 2147483648.0);
    }
}

int16_t toS16(float v) {
    // Clamping comes before the cast because a mixed sum may lie far outside the 16-bit range.
    v = std::clamp(v, -1.0f, 1.0f);
    return static_cast<int16_t>(std::lrint(v * 32767.0f));
}

}  // namespace

std::optional<PcmSound> decodeWav(const std::vector<uint8_t>& bytes, std::string* why) {
    const uint8_t* d = bytes.data();
    const size_t n = bytes.size();
    if (n < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0) {
        fail(why, "not a RIFF WAVE file");
        return std::nullopt;
    }
    int format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    size_t pos = 12;
    while (pos + 8 <= n) {
        const uint8_t* chunk = d + pos;
        size_t size = le32(chunk + 4);
        size_t body = pos + 8;
        size_t avail = n - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16 || avail < 16) {
                fail(why, "short fmt chunk");
                return std::nullopt;
            }
            format = le16(d + body);
            channels = le16(d + body + 2);
            rate = le32(d + body + 4);
            bits = le16(d + body + 14);
            // With this tag the format code is taken from offset 24 if the chunk declares and
            // holds 40 bytes; otherwise the tag stays and is refused below as not PCM.
            if (format == 0xFFFE && size >= 40 && avail >= 40) format = le16(d + body + 24);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = d + body;
            dataSize = std::min(size, avail);  // a truncated file keeps what it has
            break;
        }
        if (size > avail) break;
        // Chunks are padded to an even length, so a body of 5 bytes takes 6. As size is at most
        // avail here, pos passes n by one at most.
        pos = body + size + (size & 1);
    }
    // Also true when fmt comes after data, as the walk stops at data. A zero count must not get
    // further, because frameBytes is a divisor.
    if (channels == 0) {
        fail(why, "no fmt chunk");
        return std::nullopt;
    }
    const bool isFloat = format == 3;
    if (!(format == 1 || (isFloat && bits == 32))) {
        fail(why, "not PCM");
        return std::nullopt;
    }
    // These widths are the cases sampleAt handles. A rate of 0 would give render a step of 0, and
    // the voice would never advance.
    if (!(bits == 8 || bits == 16 || bits == 24 || bits == 32) || rate == 0 || rate > 384000) {
        fail(why, "unsupported sample format");
        return std::nullopt;
    }
    if (!data) {
        fail(why, "no data chunk");
        return std::nullopt;
    }
    const size_t bytesPerSample = static_cast<size_t>(bits / 8);
    const size_t frameBytes = bytesPerSample * static_cast<size_t>(channels);
    // A partial frame at the end is dropped: 10 bytes of 16-bit stereo make 2 frames. Empty data
    // still decodes, to a sound of 0 frames.
    const size_t frames = dataSize / frameBytes;
    PcmSound s;
    s.rate = static_cast<int>(rate);
    s.samples.resize(frames * 2);
    for (size_t f = 0; f < frames; ++f) {
        const uint8_t* p = data + f * frameBytes;
        float l = sampleAt(p, bits, isFloat);
        float r = channels > 1 ? sampleAt(p + bytesPerSample, bits, isFloat) : l;
        s.samples[2 * f] = toS16(l);
        s.samples[2 * f + 1] = toS16(r);
    }
    return s;
}

void Mixer::playMusic(std::shared_ptr<const PcmSound> sound, bool loop) {
    std::lock_guard lock(mutex_);
    // An empty sound must not become a voice: render would take its position modulo 0. Here it
    // stops the current track instead.
    if (!sound || sound->frames() == 0) {
        music_.reset();
        return;
    }
    Voice v;
    v.sound = std::move(sound);
    v.loop = loop;
    music_ = std::move(v);
}

void Mixer::stopMusic() {
    std::lock_guard lock(mutex_);
    music_.reset();
}

void Mixer::pauseMusic() {
    std::lock_guard lock(mutex_);
    if (music_) music_->paused = true;
}

void Mixer::resumeMusic() {
    std::lock_guard lock(mutex_);
    if (music_) music_->paused = false;
}

bool Mixer::musicActive() const {
    std::lock_guard lock(mutex_);
    // Also false once a one-shot track has ended, since mix resets music_ then.
    return music_ && !music_->paused;
}

unsigned Mixer::playEffect(std::shared_ptr<const PcmSound> sound, bool loop, float gain) {
    std::lock_guard lock(mutex_);
    // An id is used up even when there is nothing to play; effectActive is then false for it. The
    // counter skips 0 when it wraps.
    unsigned id = nextId_++;
    if (nextId_ == 0) nextId_ = 1;
    if (!sound || sound->frames() == 0) return id;
    Voice v;
    v.sound = std::move(sound);
    v.loop = loop;
    v.gain = std::isfinite(gain) ? std::clamp(gain, 0.0f, 1.0f) : 1.0f;
    v.id = id;
    effects_.push_back(std::move(v));
    return id;
}

void Mixer::stopEffect(unsigned id) {
    std::lock_guard lock(mutex_);
    std::erase_if(effects_, [id](const Voice& v) { return v.id == id; });
}

void Mixer::stopAllEffects() {
    std::lock_guard lock(mutex_);
    effects_.clear();
}

size_t Mixer::activeEffects() const {
    std::lock_guard lock(mutex_);
    return effects_.size();
}

bool Mixer::effectActive(unsigned id) const {
    std::lock_guard lock(mutex_);
    for (const Voice& v : effects_)
        if (v.id == id) return true;
    return false;
}

bool Mixer::render(Voice& v, float* acc, size_t frames) {
    const PcmSound& s = *v.sound;
    const size_t total = s.frames();
    // Source frames per output frame: a 22050 sound at an output rate of 44100 steps by 0.5, so
    // each source frame is heard twice. There is no interpolation.
    const double step = static_cast<double>(s.rate) / rate_;
    for (size_t i = 0; i < frames; ++i) {
        if (v.pos >= static_cast<double>(total)) {
            if (!v.loop) return false;
            // The fraction survives the wrap, which keeps a loop in time: position 100.5 of 100
            // frames becomes 0.5.
            v.pos = std::fmod(v.pos, static_cast<double>(total));
        }
        size_t idx = static_cast<size_t>(v.pos);
        acc[2 * i] += v.gain * s.samples[2 * idx] / 32768.0f;
        acc[2 * i + 1] += v.gain * s.samples[2 * idx + 1] / 32768.0f;
        v.pos += step;
    }
    // A one-shot voice that used its last frame in this block is reported as ended now, not at the
    // next mix.
    return v.loop || v.pos < static_cast<double>(total);
}

void Mixer::mix(int16_t* out, size_t frames) {
    std::lock_guard lock(mutex_);
    acc_.assign(frames * 2, 0.0f);
    // A paused track is not rendered, so it keeps its position and resumes there.
    if (music_ && !music_->paused) {
        if (!render(*music_, acc_.data(), frames)) music_.reset();
    }
    for (auto it = effects_.begin(); it != effects_.end();) {
        if (render(*it, acc_.data(), frames))
            ++it;
        else
            it = effects_.erase(it);
    }
    // Clamping waits until all voices are summed: two voices at 0.75 make 1.5, written as 32767.
    for (size_t i = 0; i < frames * 2; ++i) out[i] = toS16(acc_[i]);
}

}  // namespace lwhost
