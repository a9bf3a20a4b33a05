// The SDL2_mixer audio backend on SDL's dummy output, and without any output: the shipped
// sounds decode in the formats their names say and play, and files that are no sound, or not
// there, play nothing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/services/FileUtils.h"
#include "host/SdlAudio.h"
#include "tests/support/TempDir.h"

namespace {

// A short 16-bit mono WAVE file of `frames` frames.
void writeWav(const std::filesystem::path& p, int frames) {
    // The 44-byte header is little-endian: 0xAC44 is 44100 frames a second and 0x15888 is 88200
    // bytes a second, at 2 bytes a frame. The two size fields, at offsets 4 and 40, start as zero
    // and are filled in below.
    std::vector<uint8_t> b = {'R', 'I', 'F',  'F',  0,   0,   0,    0,    'W', 'A', 'V',
                              'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                              1,   0,   0x44, 0xAC, 0,   0,   0x88, 0x58, 1,   0,   2,
                              0,   16,  0,    'd',  'a', 't', 'a',  0,    0,   0,   0};
    const uint32_t data = static_cast<uint32_t>(frames * 2);
    for (int i = 0; i < 4; ++i) b[40 + i] = static_cast<uint8_t>(data >> (8 * i));
    // Samples alternate between 0xC000 (-16384) and 0x4000 (16384), low byte first, so the sound
    // is not silent.
    for (int i = 0; i < frames; ++i)
        b.insert(b.end(), {0x00, static_cast<uint8_t>(i % 2 ? 0x40 : 0xC0)});
    // The RIFF size leaves out its own first 8 bytes. For 4410 frames the data is 8820 bytes, the
    // file 8864 and this field 8856.
    const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

class DummyOutput : public ::testing::Test {
protected:
    // SDL reads this variable when audio is opened, so it must be set before a backend is
    // constructed. The final 1 overwrites a value left by another test in the same process.
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

TEST_F(DummyOutput, PlaysPausesAndStopsMusicAndEffects) {
    // The root is set on the shared FileUtils, not on the backend, so each test that loads files
    // sets it first instead of relying on what an earlier test left.
    lw::FileUtils::getInstance()->setResourceRoot(LW_RES_DIR);
    lwhost::SdlAudioBackend audio;
    ASSERT_TRUE(audio.hasDevice());
    audio.preloadMusic("Audio/backgroundMusic.mp3");
    audio.playMusic("Audio/backgroundMusic.mp3", true);
    EXPECT_TRUE(audio.musicPlaying());
    // Paused music reports as not playing, yet it must stay loaded for resumeMusic to bring it
    // back.
    audio.pauseMusic();
    EXPECT_FALSE(audio.musicPlaying());
    audio.resumeMusic();
    EXPECT_TRUE(audio.musicPlaying());

    // The caller chooses the ids, and stopping one must leave the others sounding.
    audio.playEffect(1, "Audio/addCoinSound.mp3", true, 1, 0, 1);
    audio.playEffect(2, "Audio/btnClick.wav", true, 1, 0, 0.5f);
    EXPECT_TRUE(audio.effectPlaying(1));
    EXPECT_TRUE(audio.effectPlaying(2));
    EXPECT_EQ(audio.effectsPlaying(), 2);
    audio.stopEffect(1);
    EXPECT_FALSE(audio.effectPlaying(1));
    EXPECT_TRUE(audio.effectPlaying(2));
    audio.stopAllEffects();
    EXPECT_EQ(audio.effectsPlaying(), 0);
    audio.stopMusic();
    EXPECT_FALSE(audio.musicPlaying());
}

// More effects at once than the first channels: every one of them sounds.
TEST_F(DummyOutput, ManyEffectsAtOnceAllSound) {
    lw::FileUtils::getInstance()->setResourceRoot(LW_RES_DIR);
    lwhost::SdlAudioBackend audio;
    ASSERT_TRUE(audio.hasDevice());
    // SDL_mixer starts with 8 mixing channels, so 40 effects fit only if more are allocated. The
    // check of each id below catches a sound that lost its channel to a later one, which a total
    // alone might miss.
    for (unsigned id = 1; id <= 40; ++id)
        audio.playEffect(id, "Audio/linkLetterSound.mp3", true, 1, 0, 1);
    EXPECT_EQ(audio.effectsPlaying(), 40);
    for (unsigned id = 1; id <= 40; ++id) EXPECT_TRUE(audio.effectPlaying(id)) << id;
    audio.stopEffect(7);
    EXPECT_EQ(audio.effectsPlaying(), 39);
}

TEST_F(DummyOutput, DecodesByContentAndSkipsWhatIsNoSound) {
    lwtest::TempDir dir;
    // A WAVE body under an .mp3 name decodes only if the content decides the format. 4410 frames
    // at 44100 a second last the 0.1 s expected below.
    writeWav(dir.path() / "wave-named.mp3", 4410);
    std::ofstream(dir.path() / "noise.wav") << "not a sound at all";
    std::ofstream(dir.path() / "noise.mp3") << "not a sound either";
    lw::FileUtils::getInstance()->setResourceRoot(dir.path().string());

    lwhost::SdlAudioBackend audio;
    ASSERT_TRUE(audio.hasDevice());
    EXPECT_NEAR(audio.effectSeconds("wave-named.mp3"), 0.1, 0.01);
    // This effect starts first, so the two failing calls after it also show that a failure leaves
    // a running sound alone.
    audio.playEffect(1, "wave-named.mp3", true, 1, 0, 1);
    audio.playEffect(2, "noise.wav", false, 1, 0, 1);    // undecodable: nothing plays
    audio.playEffect(3, "missing.wav", false, 1, 0, 1);  // absent: nothing plays
    EXPECT_TRUE(audio.effectPlaying(1));
    EXPECT_FALSE(audio.effectPlaying(2));
    EXPECT_FALSE(audio.effectPlaying(3));
    EXPECT_EQ(audio.effectsPlaying(), 1);
    audio.playMusic("noise.mp3", true);
    EXPECT_FALSE(audio.musicPlaying());
    audio.playMusic("missing.mp3", true);
    EXPECT_FALSE(audio.musicPlaying());
}

// Each shipped sound decodes to about as long a sound as the generator made.
struct ShippedSound {
    // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores, and it must be unique in the list.
    const char* name;
    const char* path;
    double seconds;
};

// GoogleTest finds this by argument lookup, so it has to stay in the struct's namespace. Without
// it a failing parameter would be printed as raw bytes.
void PrintTo(const ShippedSound& s, std::ostream* os) {
    *os << s.path;
}

// The fixture supplies the SetUp that selects the dummy driver, and the interface adds GetParam to
// it.
class ShippedSounds : public DummyOutput, public ::testing::WithParamInterface<ShippedSound> {};

TEST_P(ShippedSounds, DecodeToTheirLength) {
    lw::FileUtils::getInstance()->setResourceRoot(LW_RES_DIR);
    lwhost::SdlAudioBackend audio;
    ASSERT_TRUE(audio.hasDevice());
    const double s = audio.effectSeconds(GetParam().path);
    // An MP3 carries up to a frame or two of encoder delay and padding.
    EXPECT_GE(s, GetParam().seconds - 0.005) << GetParam().path;
    // For the 0.4 s sound the accepted range is 0.395 to 0.48 s. An MP3 frame of 1152 samples
    // lasts about 26 ms at 44100 Hz, so two of them fit in the margin.
    EXPECT_LE(s, GetParam().seconds + 0.08) << GetParam().path;
    audio.playEffect(1, GetParam().path, true, 1, 0, 1);
    EXPECT_TRUE(audio.effectPlaying(1));
}

INSTANTIATE_TEST_SUITE_P(Res, ShippedSounds,
                         ::testing::Values(ShippedSound{"Music", "Audio/backgroundMusic.mp3",
                                                        5.333},
                                           ShippedSound{"Click", "Audio/btnClick.wav", 0.05},
                                           ShippedSound{"AddCoin", "Audio/addCoinSound.mp3", 0.4}),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain TEST, because the DummyOutput fixture would select a driver that works.
TEST(SdlAudio, WithoutADeviceEveryCallIsHarmless) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    lwhost::SdlAudioBackend audio;
    EXPECT_FALSE(audio.hasDevice());
    EXPECT_FALSE(audio.musicPlaying());
    EXPECT_EQ(audio.effectsPlaying(), 0);
    audio.preloadMusic("a.wav");
    audio.playMusic("a.wav", true);
    audio.pauseMusic();
    audio.resumeMusic();
    audio.playEffect(1, "b.wav", false, 1, 0, 1);
    EXPECT_FALSE(audio.effectPlaying(1));
    audio.stopEffect(1);
    audio.stopAllEffects();
    // The destructor still runs after this, so shutting down and then destroying the backend has
    // to work.
    audio.shutdown();
}

}  // namespace
