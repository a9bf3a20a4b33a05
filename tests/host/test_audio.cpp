// The SDL audio backend on SDL's dummy output, and without any output.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "engine/services/FileUtils.h"
#include "host/SdlAudio.h"
#include "tests/host/TempDir.h"

namespace {

// A short 16-bit mono WAVE file.
void writeWav(const std::filesystem::path& p) {
    std::vector<uint8_t> b = {'R', 'I', 'F',  'F',  0,   0,   0,    0,    'W', 'A', 'V',
                              'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                              1,   0,   0x44, 0xAC, 0,   0,   0x88, 0x58, 1,   0,   2,
                              0,   16,  0,    'd',  'a', 't', 'a',  8,    0,   0,   0};
    for (int i = 0; i < 4; ++i) b.insert(b.end(), {0x00, 0x40});
    uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

TEST(SdlAudio, PlaysWaveContentWhateverTheName) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    lwtest::TempDir dir;
    writeWav(dir.path() / "music.mp3");
    std::ofstream(dir.path() / "noise.wav") << "not a sound at all";
    lw::FileUtils::getInstance()->setResourceRoot(dir.path().string());

    lwhost::SdlAudioBackend audio;
    ASSERT_TRUE(audio.hasDevice());
    audio.playMusic("music.mp3", true);
    EXPECT_TRUE(audio.mixer()->musicActive());
    audio.pauseMusic();
    EXPECT_FALSE(audio.mixer()->musicActive());
    audio.resumeMusic();
    EXPECT_TRUE(audio.mixer()->musicActive());

    audio.playEffect(1, "music.mp3", true, 1, 0, 1);
    audio.playEffect(2, "noise.wav", false, 1, 0, 1);    // undecodable: nothing plays
    audio.playEffect(3, "missing.wav", false, 1, 0, 1);  // absent: nothing plays
    EXPECT_EQ(audio.mixer()->activeEffects(), 1u);
    audio.stopEffect(1);
    EXPECT_EQ(audio.mixer()->activeEffects(), 0u);
    audio.stopMusic();
    EXPECT_FALSE(audio.mixer()->musicActive());
}

TEST(SdlAudio, WithoutADeviceEveryCallIsHarmless) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    lwhost::SdlAudioBackend audio;
    EXPECT_FALSE(audio.hasDevice());
    EXPECT_EQ(audio.mixer(), nullptr);
    audio.preloadMusic("a.wav");
    audio.playMusic("a.wav", true);
    audio.pauseMusic();
    audio.resumeMusic();
    audio.playEffect(1, "b.wav", false, 1, 0, 1);
    audio.stopEffect(1);
    audio.stopAllEffects();
    audio.shutdown();
}

}  // namespace
