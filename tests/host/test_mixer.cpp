/*
 * Exercises WAVE decoding and the mixing of sounds into interleaved stereo 16-bit output. The
 * decoder tests assemble small files in memory and compare the samples that decodeWav() returns,
 * or check that it refuses the input. The mixer tests bypass the decoder and hand PcmSound objects
 * straight to a Mixer. Each mix() call moves the playing sounds forward, so the expected values
 * depend on the order of calls and on how many frames were requested before.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host/Mixer.h"

using lwhost::decodeWav;
using lwhost::Mixer;
using lwhost::PcmSound;

namespace {

// RIFF numbers are little-endian, so the low byte goes first: 0x4000 is stored as 00 40.
void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(v & 0xff);
    b.push_back(v >> 8);
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xff);
}
// Copies exactly four characters without the terminator, so t must hold at least four.
void tag(std::vector<uint8_t>& b, const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
}

// A WAVE file with the given format and raw sample bytes; `extra` adds a chunk before "data".
std::vector<uint8_t> wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                         const std::vector<uint8_t>& data, bool extra = false) {
    std::vector<uint8_t> b;
    tag(b, "RIFF");
    put32(b, 0);  // patched below
    tag(b, "WAVE");
    tag(b, "fmt ");
    put32(b, 16);
    put16(b, format);
    put16(b, channels);
    put32(b, rate);
    // Multiplying before dividing matters for sample sizes under a byte: 8000 * 1 * 4 / 8 gives
    // 4000, while 4 / 8 on its own would be 0.
    put32(b, rate * channels * bits / 8);
    put16(b, static_cast<uint16_t>(channels * bits / 8));
    put16(b, bits);
    // The decoder has to step over a chunk it does not use, including the pad byte. Advancing by
    // the stated 3 bytes would look for "data" one byte too early.
    if (extra) {
        tag(b, "LIST");
        put32(b, 3);  // odd size: padded to 4
        b.insert(b.end(), {'a', 'b', 'c', 0});
    }
    tag(b, "data");
    put32(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    // The RIFF size leaves out the first 8 bytes, the tag and the size field itself, so it is
    // known only after everything is appended. With 4 data bytes and no extra chunk the file has
    // 48 bytes and the size is 40.
    uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);
    return b;
}

}  // namespace

TEST(WavDecoder, FormatsBecomeStereo16) {
    // 16-bit mono: 0x4000 (half scale) and -0x4000.
    auto m16 = decodeWav(wav(1, 1, 22050, 16, {0x00, 0x40, 0x00, 0xC0}));
    ASSERT_TRUE(m16);
    EXPECT_EQ(m16->rate, 22050);
    ASSERT_EQ(m16->frames(), 2u);
    EXPECT_NEAR(m16->samples[0], 16384, 1);
    EXPECT_EQ(m16->samples[0], m16->samples[1]);  // mono copied to both sides
    EXPECT_NEAR(m16->samples[2], -16384, 1);

    // 8-bit stereo: unsigned, 128 is silence.
    auto s8 = decodeWav(wav(1, 2, 8000, 8, {128, 255, 0, 128}, true));
    ASSERT_TRUE(s8);
    ASSERT_EQ(s8->frames(), 2u);
    // At 256 per step, 255 is 127 steps above silence, or 32512, and 0 is 128 steps below, or
    // -32768. The loose bounds accept slightly different scaling.
    EXPECT_EQ(s8->samples[0], 0);
    EXPECT_GT(s8->samples[1], 32000);
    EXPECT_LT(s8->samples[2], -32000);

    // 24-bit mono, half scale.
    auto m24 = decodeWav(wav(1, 1, 44100, 24, {0x00, 0x00, 0x40}));
    ASSERT_TRUE(m24);
    EXPECT_NEAR(m24->samples[0], 16384, 1);

    // 32-bit float mono, -0.5.
    float f = -0.5f;
    std::vector<uint8_t> fb(4);
    std::memcpy(fb.data(), &f, 4);
    // Format 3 is IEEE float; format 1, used above, is integer PCM.
    auto m32 = decodeWav(wav(3, 1, 48000, 32, fb));
    ASSERT_TRUE(m32);
    EXPECT_NEAR(m32->samples[0], -16384, 1);
}

TEST(WavDecoder, RejectsWhatItCannotPlay) {
    std::string why;
    std::vector<uint8_t> mp3 = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(decodeWav(mp3, &why));
    EXPECT_NE(why.find("RIFF"), std::string::npos);
    EXPECT_FALSE(decodeWav(wav(2, 1, 8000, 4, {1, 2}), &why));  // ADPCM
    EXPECT_FALSE(decodeWav(wav(1, 1, 0, 16, {1, 2}), &why));    // no rate
    EXPECT_FALSE(decodeWav({}, &why));
    // A header cut inside the fmt chunk.
    auto cut = wav(1, 1, 8000, 16, {1, 2});
    // The RIFF header takes 12 bytes and the fmt chunk header 8, so only 4 of the 16 fmt bytes
    // survive and the rate is gone.
    cut.resize(24);
    EXPECT_FALSE(decodeWav(cut, &why));
}

TEST(WavDecoder, TruncatedDataKeepsWholeFrames) {
    auto bytes = wav(1, 2, 8000, 16, {1, 0, 2, 0, 3, 0, 4, 0});
    // A frame is 4 bytes here. Of the 8 data bytes 5 remain, one frame and a stray byte, although
    // the header still announces 8.
    bytes.resize(bytes.size() - 3);  // the last frame is cut
    auto s = decodeWav(bytes);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->frames(), 1u);
}

namespace {
// Fills both sides with one value. The default rate matches Mixer(100), so one source frame
// becomes one output frame.
std::shared_ptr<const PcmSound> constant(int16_t value, size_t frames, int rate = 100) {
    auto s = std::make_shared<PcmSound>();
    s->rate = rate;
    s->samples.assign(frames * 2, value);
    return s;
}
}  // namespace

TEST(Mixer, EffectsAndMusicAddUpAndEnd) {
    Mixer mixer(100);
    mixer.playMusic(constant(1000, 4), /*loop=*/true);
    mixer.playEffect(constant(2000, 2), false, 1.0f);
    std::vector<int16_t> out(2 * 6);
    mixer.mix(out.data(), 6);
    // The effect plays for two frames on top of the looping music.
    EXPECT_NEAR(out[0], 3000, 2);
    // Index 3 is the right side of frame 1, the effect's last frame; index 4 is the left side of
    // frame 2, where only music remains.
    EXPECT_NEAR(out[3], 3000, 2);
    EXPECT_NEAR(out[4], 1000, 2);
    EXPECT_NEAR(out[11], 1000, 2);  // the music loops past its 4 frames
    EXPECT_EQ(mixer.activeEffects(), 0u);
    EXPECT_TRUE(mixer.musicActive());
}

TEST(Mixer, PausedMusicIsSilentAndResumesWhereItStopped) {
    Mixer mixer(100);
    auto s = std::make_shared<PcmSound>();
    s->rate = 100;
    // Every frame has its own value, so the output shows the playing position.
    for (int16_t v : {100, 200, 300, 400}) s->samples.insert(s->samples.end(), {v, v});
    mixer.playMusic(s, false);
    std::vector<int16_t> out(4);
    mixer.mix(out.data(), 2);
    EXPECT_NEAR(out[2], 200, 1);
    mixer.pauseMusic();
    EXPECT_FALSE(mixer.musicActive());
    mixer.mix(out.data(), 2);
    // The buffer still held samples from the first call, so zeros also prove that mix() overwrites
    // its output instead of adding to it.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 0);
    mixer.resumeMusic();
    mixer.mix(out.data(), 2);
    EXPECT_NEAR(out[0], 300, 1);
    EXPECT_NEAR(out[2], 400, 1);
    mixer.mix(out.data(), 2);  // played once: it has ended
    EXPECT_EQ(out[0], 0);
    EXPECT_FALSE(mixer.musicActive());
}

TEST(Mixer, LoudSumsClipAndEffectsStop) {
    Mixer mixer(100);
    mixer.playEffect(constant(30000, 10), false, 1.0f);
    unsigned loop = mixer.playEffect(constant(30000, 10), true, 1.0f);
    std::vector<int16_t> out(2);
    mixer.mix(out.data(), 1);
    // The sum of 60000 must stop at the 16-bit maximum; wrapped around it would come out as -5536.
    EXPECT_EQ(out[0], 32767);
    EXPECT_TRUE(mixer.effectActive(loop));
    mixer.stopEffect(loop);
    EXPECT_FALSE(mixer.effectActive(loop));
    // The one-shot effect has played only 1 of its 10 frames, so it still counts.
    EXPECT_EQ(mixer.activeEffects(), 1u);
    mixer.stopAllEffects();
    mixer.mix(out.data(), 1);
    EXPECT_EQ(out[0], 0);
}

TEST(Mixer, ResamplesToTheOutputRate) {
    Mixer mixer(200);  // twice the sound's rate: each source frame lasts two output frames
    auto s = std::make_shared<PcmSound>();
    s->rate = 100;
    for (int16_t v : {100, 200}) s->samples.insert(s->samples.end(), {v, v});
    mixer.playEffect(s, false, 1.0f);
    std::vector<int16_t> out(2 * 5);
    mixer.mix(out.data(), 5);
    EXPECT_NEAR(out[0], 100, 1);
    // Source frames are repeated, not blended: linear interpolation would give 150 here.
    EXPECT_NEAR(out[2], 100, 1);
    EXPECT_NEAR(out[4], 200, 1);
    EXPECT_NEAR(out[6], 200, 1);
    EXPECT_EQ(out[8], 0);
}
